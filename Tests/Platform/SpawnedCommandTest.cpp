#include "Platform/SpawnedCommand.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <csignal>
#include <unistd.h>

// What a command prints, its status, its environment and its empty input reach the caller.
TEST(SpawnedCommand, CollectsWhatTheCommandPrintsAndHowItEnded)
{
    qputenv("TOBREL_SPAWN_TEST", "from the program");
    const SpawnedCommand::Result ran = SpawnedCommand::run(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("printf '%s|%s|' \"$TOBREL_SPAWN_TEST\" \"$LC_ALL\"; cat; printf oops >&2; exit 3")},
        {QStringLiteral("LC_ALL=C")}, 5000);
    EXPECT_TRUE(ran.started && ran.finished);
    EXPECT_FALSE(ran.signalled);
    EXPECT_EQ(ran.exitCode, 3);
    EXPECT_EQ(ran.output, QByteArray("from the program|C|"));
    EXPECT_EQ(ran.errors, QByteArray("oops"));

    const SpawnedCommand::Result missing = SpawnedCommand::run(QStringLiteral("/nonexistent/tool"), {}, {}, 1000);
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.failure.isEmpty());
}

// A command past its time, or one its caller stops, ends with everything it started, soon.
TEST(SpawnedCommand, ACommandPastItsTimeOrStoppedEndsWithItsChildren)
{
    for (const bool byStop : {false, true}) {
        QElapsedTimer clock;
        clock.start();
        const SpawnedCommand::Result ran = SpawnedCommand::run(
            QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30 & echo $!; wait")}, {},
            byStop ? 30000 : 3000, [&] { return byStop && clock.elapsed() > 3000; });
        EXPECT_TRUE(ran.started);
        EXPECT_FALSE(ran.finished);
        EXPECT_LT(clock.elapsed(), 15000); // not the 30 s of the sleep
        const pid_t grandchild = pid_t(ran.output.trimmed().toInt());
        ASSERT_GT(grandchild, 0);
        // The background sleep went with its group (it may linger a moment as a zombie of init).
        QElapsedTimer gone;
        gone.start();
        while (::kill(grandchild, 0) == 0 && gone.elapsed() < 2000)
            ::usleep(10000);
        EXPECT_NE(::kill(grandchild, 0), 0) << (byStop ? "stopped" : "timed out");
    }
}

// A limit of processor time counts only the time the command computes: a second spent idle does not use it up, and
// a command computing past it is stopped while its time on the wall is far from spent.
TEST(SpawnedCommand, AProcessorTimeLimitCountsOnlyWhatTheCommandComputes)
{
    const SpawnedCommand::Result idle = SpawnedCommand::run(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 1; echo done")}, {}, 60000, {}, 0, 200);
    EXPECT_TRUE(idle.finished);
    EXPECT_EQ(idle.output, QByteArray("done\n"));

    QElapsedTimer clock;
    clock.start();
    const SpawnedCommand::Result busy = SpawnedCommand::run(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")}, {}, 60000, {}, 0, 200);
    EXPECT_TRUE(busy.started);
    EXPECT_FALSE(busy.finished);
    EXPECT_LT(clock.elapsed(), 45000);
}
