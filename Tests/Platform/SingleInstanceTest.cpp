#include "Platform/SingleInstance.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>

#include <sys/stat.h>

#include <thread>

TEST(SingleInstance, ArgumentsBecomeAbsolutePathsAndUrlsStayAsGiven)
{
    const QStringList result = SingleInstance::normalizedArguments(
        {QStringLiteral("pic one.png"), QStringLiteral("../up/a.jpg"), QStringLiteral("/abs/b.mp4"),
         QStringLiteral("file:///tmp/c%20d.png"), QStringLiteral("tobrel://auth/callback?state=s&code=c"),
         QStringLiteral("")},
        QStringLiteral("/home/u/work"));
    EXPECT_EQ(result, (QStringList{QStringLiteral("/home/u/work/pic one.png"), QStringLiteral("/home/u/up/a.jpg"),
                                   QStringLiteral("/abs/b.mp4"), QStringLiteral("/tmp/c d.png"),
                                   QStringLiteral("tobrel://auth/callback?state=s&code=c")}));
}

TEST(SingleInstance, AnythingInOurSchemeIsPassedOnAsALinkNeverAsAFile)
{
    const QStringList links = {QStringLiteral("tobrel://%zz"), QStringLiteral("tobrel://auth\r\nX-Forged: 1/callback"),
        QStringLiteral("TOBREL:callback"), QStringLiteral("tobrel:"), QStringLiteral("tobrel://[::1/x")};
    EXPECT_EQ(SingleInstance::normalizedArguments(links, QStringLiteral("/home/u/work")), links);
}

TEST(SingleInstance, ALaterLaunchHandsItsArgumentsToTheFirst)
{
    SingleInstance first;
    ASSERT_EQ(first.claimOrForward({}), SingleInstance::Role::Running);
    // A socket file left by a crashed instance is no obstacle to the lock holder.
    TestEnvironment::writeFile(SingleInstance::socketPath(), "stale");
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(SingleInstance::socketPath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);

    // The second launch is another process in real life; a thread keeps the event loop of this one turning.
    SingleInstance::Role role = SingleInstance::Role::Running;
    std::thread second([&] {
        SingleInstance other;
        role = other.claimOrForward({QStringLiteral("/tmp/x.png"), QStringLiteral("tobrel://auth/callback")});
    });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return received.count() == 1; }));
    second.join();
    EXPECT_EQ(role, SingleInstance::Role::Forwarded);
    EXPECT_EQ(received.at(0).at(0).toStringList(),
              (QStringList{QStringLiteral("/tmp/x.png"), QStringLiteral("tobrel://auth/callback")}));
}

TEST(SingleInstance, ALaunchThatGetsNoAnswerGivesUpAndLeavesTheRunningOneAlone)
{
    SingleInstance first;
    ASSERT_EQ(first.claimOrForward({}), SingleInstance::Role::Running);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    // The first instance's event loop does not turn while this thread waits: to the later launch it is as
    // stopped as a process under SIGSTOP.
    SingleInstance later;
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(later.claimOrForward({QStringLiteral("/tmp/late.png")}, 1200, 400), SingleInstance::Role::Unanswered);
    EXPECT_GE(waited.elapsed(), 1000); // it kept trying for its whole patience
    EXPECT_LT(waited.elapsed(), 3000);

    struct stat info { };
    ASSERT_EQ(lstat(QFile::encodeName(SingleInstance::socketPath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Once the first one runs again it takes nothing from the launch that gave up, and still serves the next.
    EXPECT_FALSE(TestEnvironment::waitFor([&] { return received.count() > 0; }, 300));
    SingleInstance::Role role = SingleInstance::Role::Running;
    std::thread next([&] { role = SingleInstance().claimOrForward({QStringLiteral("/tmp/next.png")}); });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return received.count() == 1; }));
    next.join();
    EXPECT_EQ(role, SingleInstance::Role::Forwarded);
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList {QStringLiteral("/tmp/next.png")});
}

TEST(SingleInstance, GarbageOnTheSocketIsDropped)
{
    SingleInstance first;
    ASSERT_EQ(first.claimOrForward({}), SingleInstance::Role::Running);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::socketPath());
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write("GET / HTTP/1.1\r\n\r\n");
    socket.flush();
    TestEnvironment::waitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 1000);
    EXPECT_EQ(received.count(), 0);
}
