#include "Platform/Dispatch.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

TEST(Dispatch, MainRunsWorkOnTheMainThreadFromAnyThread)
{
    std::atomic_bool ranOnMain{false};
    std::atomic_bool done{false};
    Dispatch::background([&] {
        Dispatch::main([&] {
            ranOnMain = Dispatch::isMainThread();
            done = true;
        });
    });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return done.load(); }));
    EXPECT_TRUE(ranOnMain);
}

TEST(Dispatch, DelayedCallWaitsAndCanBeCancelled)
{
    bool fired = false;
    bool cancelledFired = false;
    QElapsedTimer clock;
    clock.start();
    qint64 firedAt = 0;
    Dispatch::mainAfter(0.15, [&] {
        fired = true;
        firedAt = clock.elapsed();
    });
    auto cancelled = Dispatch::mainAfter(0.05, [&] { cancelledFired = true; });
    EXPECT_TRUE(cancelled.isPending());
    cancelled.cancel();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return fired; }));
    EXPECT_GE(firedAt, 140);
    EXPECT_FALSE(cancelledFired);
}

TEST(Dispatch, WorkWithAGoneContextIsDropped)
{
    auto context = std::make_unique<QObject>();
    bool ran = false;
    Dispatch::mainAfter(0.02, context.get(), [&] { ran = true; });
    context.reset();
    TestEnvironment::waitFor([] { return false; }, 100);
    EXPECT_FALSE(ran);
}

TEST(Dispatch, BlockingPoolRunsManySlowTasksAtOnce)
{
    // Sixteen tasks that each block must all be in flight together, whatever the core count.
    std::atomic_int running{0};
    std::atomic_int peak{0};
    std::atomic_int finished{0};
    for (int i = 0; i < 16; ++i) {
        Dispatch::background([&] {
            const int now = ++running;
            int seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            QThread::msleep(150);
            --running;
            ++finished;
        });
    }
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return finished.load() == 16; }));
    EXPECT_EQ(peak.load(), 16);
}

// Searches run ten steps below the caller's priority (capped at the lowest), every one of them, many at once; the
// caller's own priority is left as it was.
TEST(Dispatch, LowPriorityWorkRunsBelowTheProgramManyAtOnce)
{
    const int mine = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
    std::atomic_int running{0};
    std::atomic_int peak{0};
    std::atomic_int finished{0};
    std::atomic_int lowest{-100};
    std::atomic_int highest{100};
    for (int i = 0; i < 16; ++i) {
        Dispatch::backgroundLowPriority([&] {
            const int niceness = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
            int seen = lowest.load();
            while (niceness > seen && !lowest.compare_exchange_weak(seen, niceness)) {
            }
            seen = highest.load();
            while (niceness < seen && !highest.compare_exchange_weak(seen, niceness)) {
            }
            const int now = ++running;
            seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            QThread::msleep(150);
            --running;
            ++finished;
        });
    }
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return finished.load() == 16; }));
    EXPECT_EQ(peak.load(), 16);
    EXPECT_EQ(highest.load(), qMin(19, mine + 10));
    EXPECT_EQ(lowest.load(), qMin(19, mine + 10));
    EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid))), mine);
}

TEST(SerialQueue, RunsItemsInOrderOneAtATime)
{
    SerialQueue queue(QStringLiteral("test.serial"));
    std::vector<int> order;
    std::atomic_int concurrent{0};
    bool overlapped = false;
    for (int i = 0; i < 50; ++i) {
        queue.async([&, i] {
            if (++concurrent > 1)
                overlapped = true;
            order.push_back(i);
            --concurrent;
        });
    }
    queue.waitUntilIdle();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_FALSE(overlapped);
    int value = 0;
    queue.sync([&] { value = 7; });
    EXPECT_EQ(value, 7);
}
