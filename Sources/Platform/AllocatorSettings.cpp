#include "Platform/AllocatorSettings.h"

#include <malloc.h>

void AllocatorSettings::apply()
{
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, int(keptHeapTop));
    mallopt(M_ARENA_MAX, maxArenas);
}

void AllocatorSettings::giveBackFreeMemory(std::size_t keptTop)
{
    ::malloc_trim(keptTop);
}
