#include "Video/StepBound.h"

#include "Platform/SpawnedCommand.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTimer>

#include <memory>
#include <optional>

#include <signal.h>

namespace {

// A process that computes without end, ended with the test.
struct Spinner {
    Spinner()
    {
        process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        process.waitForStarted(10000);
    }
    ~Spinner()
    {
        process.kill();
        process.waitForFinished(10000);
    }
    qint64 pid() const { return process.processId(); }
    QProcess process;
};

// Watches `pid`'s processor time as the step's work; what the bound said, if it was spent within `watchMs`.
std::optional<StepBound::Reason> boundOfProcess(qint64 pid, const StepBound::Limits &limits, int watchMs)
{
    StepBound bound;
    std::optional<StepBound::Reason> spent;
    bound.start(limits, [pid] { return SpawnedCommand::processorTimeMs(pid); },
                [pid] { return SpawnedCommand::processorWaitMs(pid); },
                [&spent](StepBound::Reason reason) { spent = reason; });
    TestEnvironment::waitFor([&] { return spent.has_value(); }, watchMs);
    EXPECT_EQ(bound.isRunning(), !spent.has_value());
    return spent;
}

} // namespace

// A process that gains processor time is working, however slowly a busy machine lets it; one stopped gains none
// and is spent once it has been quiet for its limit, load or not.
TEST(StepBoundTest, ProcessorTimeIsTheWorkOfAProcess)
{
    Spinner working;
    Spinner stopped;
    ASSERT_GT(working.pid(), 0);
    ASSERT_GT(stopped.pid(), 0);
    ::kill(pid_t(stopped.pid()), SIGSTOP);
    StepBound::Limits limits;
    limits.quietMs = 600;
    limits.wallGuardMs = 600000;
    EXPECT_EQ(boundOfProcess(stopped.pid(), limits, 30000), StepBound::Reason::quiet);
    // Past the longest a quiet step is allowed.
    EXPECT_EQ(boundOfProcess(working.pid(), limits, int(limits.quietMs * StepBound::loadAllowance) + 1000),
              std::nullopt);
    limits.workLimit = SpawnedCommand::processorTimeMs(working.pid()) + 300;
    EXPECT_EQ(boundOfProcess(working.pid(), limits, 60000), StepBound::Reason::workLimit);
    ::kill(pid_t(stopped.pid()), SIGCONT);
}

TEST(StepBoundTest, TheWallGuardEndsAStepThatWorksWithoutEnd)
{
    StepBound bound;
    qint64 work = 0;
    std::optional<StepBound::Reason> spent;
    StepBound::Limits limits;
    limits.quietMs = 60000;
    limits.wallGuardMs = 500;
    bound.start(limits, [&work] { return ++work; }, {}, [&spent](StepBound::Reason reason) { spent = reason; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return spent.has_value(); }, 30000));
    EXPECT_EQ(spent, StepBound::Reason::wallGuard);
}

// A failure seen at one look only may be a state passed through; at two in a row it spends the step. Progress the
// owner reports keeps a quiet step alive.
TEST(StepBoundTest, AFailureSeenTwiceInARowSpendsTheStep)
{
    StepBound::Limits limits;
    limits.quietMs = 400;
    limits.wallGuardMs = 600000;
    {
        StepBound bound;
        std::optional<StepBound::Reason> spent;
        int looks = 0;
        bound.start(limits, {}, {}, [&spent](StepBound::Reason reason) { spent = reason; },
                    [&looks] { return ++looks % 2 == 0; });
        QTimer keepAlive;
        QObject::connect(&keepAlive, &QTimer::timeout, &bound, &StepBound::progressed);
        keepAlive.start(50);
        TestEnvironment::waitFor([&] { return spent.has_value(); }, 2000);
        EXPECT_EQ(spent, std::nullopt) << "a failure seen every other look, and progress reported";
    }
    {
        StepBound bound;
        std::optional<StepBound::Reason> spent;
        bound.start(limits, {}, {}, [&spent](StepBound::Reason reason) { spent = reason; }, [] { return true; });
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return spent.has_value(); }, 30000));
        EXPECT_EQ(spent, StepBound::Reason::failed);
    }
}
