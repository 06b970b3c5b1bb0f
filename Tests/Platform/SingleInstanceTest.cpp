#include "Platform/SingleInstance.h"
#include "Support/InstanceSocketChurn.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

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

// A launch with thousands of files goes over in several small messages, all of them arriving, in order.
TEST(SingleInstance, ALaunchWithThousandsOfPathsArrivesWholeAndInOrder)
{
    SingleInstance first;
    ASSERT_EQ(first.claimOrForward({}), SingleInstance::Role::Running);
    ASSERT_TRUE(first.listen());
    QStringList arrived;
    int messages = 0;
    QObject::connect(&first, &SingleInstance::argumentsReceived, [&](const QStringList &arguments) {
        arrived += arguments;
        ++messages;
    });
    QStringList paths;
    for (int i = 0; i < 3000; ++i)
        paths.append(QStringLiteral("/home/u/Pictures/a folder with a rather long name/photo %1.png").arg(i, 5));

    SingleInstance::Role role = SingleInstance::Role::Running;
    std::thread second([&] { role = SingleInstance().claimOrForward(paths); });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return arrived.size() >= paths.size(); }, 10000));
    second.join();
    EXPECT_EQ(role, SingleInstance::Role::Forwarded);
    EXPECT_EQ(arrived, paths);
    EXPECT_GT(messages, 1);
}

// A client that announces more than a forwarded request ever is loses its connection at once; one that sends nothing,
// or half a header, loses it a few seconds after it came. None of them delivers anything.
TEST(SingleInstance, ConnectionsThatHoldOnOrAnnounceTooMuchAreClosed)
{
    SingleInstance first;
    ASSERT_EQ(first.claimOrForward({}), SingleInstance::Role::Running);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    const auto header = [](quint32 length) {
        QByteArray bytes = "TOBREL1";
        QDataStream stream(&bytes, QIODevice::Append);
        stream << length;
        return bytes;
    };
    struct Client {
        const char *name;
        QByteArray sent;
        std::unique_ptr<QLocalSocket> socket = std::make_unique<QLocalSocket>();
    };
    Client clients[] = {
        {"announces more than the limit", header(quint32(SingleInstance::maxMessageBytes + 1)) + QByteArray(4096, 'x')},
        {"sends nothing", {}},
        {"half a header", "TOBREL1"},
        {"a header and part of its message", header(1000) + QByteArray(10, 'x')},
    };
    QElapsedTimer clock;
    clock.start();
    for (Client &client : clients) {
        client.socket->connectToServer(SingleInstance::socketPath());
        ASSERT_TRUE(client.socket->waitForConnected(1000)) << client.name;
        client.socket->write(client.sent);
        client.socket->flush();
    }
    const auto closed = [](const Client &client) {
        return client.socket->state() == QLocalSocket::UnconnectedState;
    };
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return closed(clients[0]); }, 3000));
    EXPECT_LT(clock.elapsed(), SingleInstance::connectionLifetimeMs);
    for (const Client &client : clients)
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return closed(client); }, SingleInstance::connectionLifetimeMs + 5000))
            << client.name;
    EXPECT_GE(clock.elapsed(), SingleInstance::connectionLifetimeMs - 500) << "the others were held until then";
    EXPECT_EQ(received.count(), 0);
}

// One client keeps opening connections, each announcing the largest message and sending all of it but its last
// byte, holding hundreds open at once: what the running instance holds stays bounded while it lasts, goes back once
// the connections close, and a launch is still answered afterwards. The client is a child process, so only the
// server's memory is this one's.
TEST(SingleInstance, ConnectionsTogetherHoldABoundedAmountUnderChurn)
{
#ifdef TOBREL_SANITIZE
    GTEST_SKIP() << "the sanitizers' allocator holds freed memory in its quarantine: resident sizes say nothing here";
#endif
    SingleInstance first;
    ASSERT_EQ(first.claimOrForward({}), SingleInstance::Role::Running);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    const QByteArray message = InstanceSocketChurn::unfinishedMessage();
    // Settle what the test itself allocates before the baseline is taken.
    TestEnvironment::waitFor([] { return false; }, 200);
    const double baseline = InstanceSocketChurn::residentMiB();
    InstanceSocketChurn::resetPeak();

    const pid_t child = InstanceSocketChurn::start(QFile::encodeName(SingleInstance::socketPath()), message, 1500, 400);
    ASSERT_GE(child, 0);
    int status = -1;
    const bool ended = TestEnvironment::waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60000);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the client could not connect";
    const double peak = InstanceSocketChurn::residentMiB("VmHWM:") - baseline;
    EXPECT_LT(peak, 32.0) << "peak growth in MiB; " << SingleInstance::maxConnections << " connections of "
                          << SingleInstance::maxMessageBytes / 1024 << " KiB hold about 2";
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return InstanceSocketChurn::residentMiB() - baseline < 8.0; }, 5000))
        << InstanceSocketChurn::residentMiB() - baseline << " MiB still held after the client closed everything";
    EXPECT_EQ(received.count(), 0);

    SingleInstance::Role role = SingleInstance::Role::Running;
    std::thread later([&] {
        SingleInstance other;
        role = other.claimOrForward({QStringLiteral("/tmp/after-churn.png")});
    });
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return received.count() == 1; }));
    later.join();
    EXPECT_EQ(role, SingleInstance::Role::Forwarded);
}
