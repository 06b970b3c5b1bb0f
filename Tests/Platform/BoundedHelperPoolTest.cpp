#include "Platform/BoundedHelperPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A gate the test opens: jobs hold their helper until then.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool waitOpen(std::chrono::milliseconds within)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, within, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// One byte there and back through cat: the helper is alive and answering.
bool echo(int socket, BoundedHelperPool::Clock::time_point deadline)
{
    char byte = 'x';
    return BoundedHelperPool::send(socket, &byte, 1, deadline) && BoundedHelperPool::receive(socket, &byte, 1, deadline)
        && byte == 'x';
}

} // namespace

// The job a user waits for does not wait behind a queue of others: with every helper busy and jobs waiting, it
// starts at once on the helper kept for it, and the waiting jobs still run after.
TEST(BoundedHelperPoolTest, AnUrgentJobJumpsTheQueue)
{
    BoundedHelperPool::Bounds bounds;
    bounds.processes = 1;
    bounds.keptIdle = 1;
    bounds.wallMilliseconds = 60000;
    BoundedHelperPool pool([] { return QStringLiteral("/bin/cat"); }, bounds);

    Gate release;
    std::atomic<int> running {0};
    std::atomic<int> finished {0};
    const auto holding = [&](int socket, BoundedHelperPool::Clock::time_point deadline) {
        ++running;
        const bool ok = echo(socket, deadline) && release.waitOpen(30s);
        ++finished;
        return ok;
    };
    std::vector<std::thread> jobs;
    jobs.emplace_back([&] { EXPECT_EQ(pool.run(holding), BoundedHelperPool::Outcome::done); });
    for (int tries = 0; running < 1 && tries < 3000; ++tries)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(running, 1);
    for (int i = 0; i < 3; ++i)
        jobs.emplace_back([&] { EXPECT_EQ(pool.run(holding), BoundedHelperPool::Outcome::done); });

    BoundedHelperPool::Job urgent;
    urgent.urgent = true;
    EXPECT_EQ(pool.run(echo, urgent), BoundedHelperPool::Outcome::done);
    EXPECT_EQ(running, 1) << "the waiting jobs stayed waiting";

    release.open();
    for (std::thread &job : jobs)
        job.join();
    EXPECT_EQ(finished, 4);
}

// Only our bounds are the job's fault: a helper killed from outside is a failure the caller may try again, one past
// its processor time is over its bound.
TEST(BoundedHelperPoolTest, TellsAHelperKilledFromOutsideFromOnePastItsBound)
{
    BoundedHelperPool::Bounds bounds;
    bounds.processorMilliseconds = 1000;
    bounds.wallMilliseconds = 30000;
    BoundedHelperPool shell([] { return QStringLiteral("/bin/sh"); }, bounds);
    const auto run = [&](const QByteArray &script) {
        return shell.run([&](int socket, BoundedHelperPool::Clock::time_point deadline) {
            char byte = 0;
            return BoundedHelperPool::send(socket, script.constData(), size_t(script.size()), deadline)
                && BoundedHelperPool::receive(socket, &byte, 1, deadline);
        });
    };
    EXPECT_EQ(run("kill -9 $$\n"), BoundedHelperPool::Outcome::failed);
    EXPECT_EQ(run("while :; do :; done\n"), BoundedHelperPool::Outcome::overBound);
    EXPECT_EQ(run("echo x\n"), BoundedHelperPool::Outcome::done);
}
