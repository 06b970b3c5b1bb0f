#include "Platform/SingleInstance.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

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

TEST(SingleInstance, ALaterLaunchHandsItsArgumentsToTheFirst)
{
    SingleInstance first;
    EXPECT_FALSE(first.forwardToRunningInstance({}, 200));
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(SingleInstance::socketPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);

    // The second launch is another process in real life; a thread keeps the event loop of this one turning.
    bool forwarded = false;
    std::thread second([&] {
        SingleInstance other;
        forwarded = other.forwardToRunningInstance({QStringLiteral("/tmp/x.png"), QStringLiteral("tobrel://auth/callback")});
    });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return received.count() == 1; }));
    second.join();
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(received.at(0).at(0).toStringList(),
              (QStringList{QStringLiteral("/tmp/x.png"), QStringLiteral("tobrel://auth/callback")}));
}

TEST(SingleInstance, GarbageOnTheSocketIsDropped)
{
    SingleInstance first;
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
