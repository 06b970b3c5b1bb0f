#include "Platform/Dispatch.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Keeps the largest (or, with `smaller`, the smallest) value any thread offered.
void keepExtreme(std::atomic_int &kept, int value, bool smaller = false)
{
    int seen = kept.load();
    while ((smaller ? value < seen : value > seen) && !kept.compare_exchange_weak(seen, value)) {
    }
}

// Sixteen tasks that each block until all sixteen are in flight (or ten seconds have passed: a pool that runs fewer
// at once), posted through `post` from this thread: how many were in flight at once, and the niceness range they
// ran with.
struct PoolRun {
    int peak = 0;
    int leastNice = 0;
    int mostNice = 0;
};

PoolRun runSixteenBlockingTasks(const std::function<void(std::function<void()>)> &post)
{
    std::atomic_int running{0};
    std::atomic_int peak{0};
    std::atomic_int finished{0};
    std::atomic_int leastNice{100};
    std::atomic_int mostNice{-100};
    for (int i = 0; i < 16; ++i) {
        post([&] {
            const int niceness = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
            keepExtreme(leastNice, niceness, true);
            keepExtreme(mostNice, niceness);
            keepExtreme(peak, ++running);
            for (int waited = 0; waited < 10000 && peak.load() < 16; waited += 5)
                QThread::msleep(5);
            --running;
            ++finished;
        });
    }
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return finished.load() == 16; }, 30000));
    return {peak.load(), leastNice.load(), mostNice.load()};
}

} // namespace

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

// Blocking work is all in flight together, whatever the core count, at the program's priority. The caller's own
// priority is left as it was.
TEST(Dispatch, BlockingPoolRunsManySlowTasksAtOnceAtTheProgramsPriority)
{
    const int mine = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
    const PoolRun blocking = runSixteenBlockingTasks([](std::function<void()> work) { Dispatch::background(work); });
    EXPECT_EQ(blocking.peak, 16);
    EXPECT_EQ(blocking.leastNice, mine);
    EXPECT_EQ(blocking.mostNice, mine);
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
