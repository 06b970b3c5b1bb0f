#include "Platform/AllocatorSettings.h"

#include <malloc.h>

void AllocatorSettings::apply()
{
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, int(keptHeapTop));
    mallopt(M_ARENA_MAX, maxArenas);
}

void AllocatorSettings::giveBackFreeMemory()
{
    ::malloc_trim(keptHeapTop);
}
