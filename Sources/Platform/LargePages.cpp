#include "Platform/LargePages.h"

#include <cstdint>

#include <sys/mman.h>

void LargePages::advise(void *data, qsizetype bytes)
{
    if (!data || bytes < minimumBytes)
        return;
    constexpr std::uintptr_t largePage = 2 * 1024 * 1024;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + largePage - 1) & ~(largePage - 1);
    const std::uintptr_t end = (start + std::uintptr_t(bytes)) & ~(largePage - 1);
    if (end <= first)
        return;
    // Advice only: a kernel without it (or with it switched off) answers EINVAL and the buffer is used as it is.
    ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}
