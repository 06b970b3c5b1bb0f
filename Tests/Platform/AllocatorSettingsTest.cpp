#include "Platform/AllocatorSettings.h"
#include "Support/InstanceSocketChurn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

using InstanceSocketChurn::residentMiB;

#ifndef TOBREL_SANITIZE // the sanitizers bring an allocator of their own
// Pool threads at work at once each fill a heap of their own with blocks under the mmap threshold and free them:
// what they freed sits at their heaps' tops, which malloc_trim alone never gives back. With no window left, all of
// it goes back.
TEST(AllocatorSettingsTest, TheThreadsHeapTopsGoBackWhenNoWindowIsLeft)
{
    AllocatorSettings::apply();
    constexpr int threadCount = AllocatorSettings::maxArenas;
    constexpr int blocks = 20; // 20 MiB a heap, under the 32 MiB the allocator keeps by itself
    const double before = residentMiB();
    std::latch working(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&working] {
            working.arrive_and_wait();
            std::vector<void *> held;
            for (int b = 0; b < blocks; ++b) {
                held.push_back(std::malloc(1024 * 1024));
                std::memset(held.back(), 1, 1024 * 1024);
            }
            for (void *block : held)
                std::free(block);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const double freed = residentMiB();
    ASSERT_GT(freed - before, blocks * (threadCount - 1)) << "the blocks were given back before the test could see them";

    AllocatorSettings::giveBackFreeMemory(0);
    EXPECT_LT(residentMiB() - before, blocks) << "before " << before << ", freed " << freed;
}
#endif
