#include "Platform/AllocatorSettings.h"

#include <malloc.h>

#include <cstdlib>
#include <latch>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A block the heaps serve themselves (under the mmap threshold) and large enough that freeing it makes the
// allocator look at its heap's top (64 KiB and more).
constexpr std::size_t trimmingBlock = 128 * 1024;

// malloc_trim gives back the free pages inside every heap, and the main heap's top, but never the top of a thread's
// heap: that shrinks only when one of its blocks is freed while the top is over the trim threshold. The pool threads
// that decode and read leave up to that threshold (32 MiB) at the top of each heap they used. So, for a moment, no
// top is kept and short threads free a block each. Heaps cannot be named: a new thread is handed one no thread is
// attached to, else the next in turn. Threads all alive at once, twice as many as there are heaps, reach each heap.
void trimThreadHeapTops()
{
    constexpr int threadCount = 2 * AllocatorSettings::maxArenas;
    mallopt(M_TRIM_THRESHOLD, 0);
    std::latch attached(threadCount);
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (int i = 0; i < threadCount; ++i) {
        try {
            threads.emplace_back([&attached] {
                // Through a volatile, else the compiler sees a block nobody uses and drops both calls: the thread
                // would then touch its heap only by chance.
                void *volatile block = std::malloc(trimmingBlock);
                attached.arrive_and_wait();
                std::free(block);
            });
        } catch (const std::system_error &) {
            // No thread to be had (the process's limit): those already started must not wait for it.
            attached.count_down(threadCount - i);
            break;
        }
    }
    for (std::thread &thread : threads)
        thread.join();
    mallopt(M_TRIM_THRESHOLD, int(AllocatorSettings::keptHeapTop));
}

} // namespace

void AllocatorSettings::apply()
{
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, int(keptHeapTop));
    mallopt(M_ARENA_MAX, maxArenas);
}

void AllocatorSettings::giveBackFreeMemory(std::size_t keptTop)
{
    ::malloc_trim(keptTop);
    // While a window draws, a thread handed the main heap would give its top back too.
    if (keptTop == 0)
        trimThreadHeapTops();
}
