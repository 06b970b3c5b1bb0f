#include "Platform/HelperProcess.h"

#include "Support/ProcessState.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <thread>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One byte sent to a helper running cat comes back while it lives.
bool echoes(int socket)
{
    const char sent = 'x';
    char got = 0;
    return ::send(socket, &sent, 1, MSG_NOSIGNAL) == 1 && ::recv(socket, &got, 1, 0) == 1 && got == sent;
}

} // namespace

// The parent-death signal follows the thread that forked a child: a helper started from a worker thread that then
// ends must live on with the program.
TEST(HelperProcessTest, AHelperOutlivesTheThreadThatStartedIt)
{
    std::optional<HelperProcess::Started> started;
    std::thread([&] { started = HelperProcess::start(QStringLiteral("/bin/cat")); }).join();
    ASSERT_TRUE(started);
    EXPECT_TRUE(echoes(started->socket));
    EXPECT_FALSE(processHasEnded(started->pid));
    ::close(started->socket);
    HelperProcess::kill(started->pid);

    HelperProcess::Failure failure;
    EXPECT_FALSE(HelperProcess::start(QStringLiteral("/nonexistent/helper"), {}, std::nullopt, &failure));
    EXPECT_FALSE(failure.reason.isEmpty());
}

// The program of the test below: starts a helper, reports its pid on the descriptor it was given, and waits to be
// killed. Run only as that test's own process (a fresh one: the fork thread of this one is not in a forked copy).
TEST(HelperProcessTest, DISABLED_ProgramWithAHelper)
{
    const int report = qEnvironmentVariableIntValue("TOBREL_TEST_HELPER_REPORT");
    ASSERT_GT(report, 0);
    const std::optional<HelperProcess::Started> started = HelperProcess::start(QStringLiteral("/bin/cat"));
    const qint64 pid = started ? started->pid : 0;
    ASSERT_EQ(::write(report, &pid, sizeof pid), ssize_t(sizeof pid));
    ::pause(); // until killed, as the out-of-memory killer or a SIGKILL from outside ends a program
}

// A program that ends, however it ends, takes its helpers with it.
TEST(HelperProcessTest, HelpersEndWithTheProgram)
{
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const QByteArray self = QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    const QByteArray variable = "TOBREL_TEST_HELPER_REPORT=" + QByteArray::number(report[1]);
    const pid_t program = ::fork();
    if (program == 0) {
        ::close(report[0]);
        char *const argv[] = {const_cast<char *>(self.constData()),
            const_cast<char *>("--gtest_filter=HelperProcessTest.DISABLED_ProgramWithAHelper"),
            const_cast<char *>("--gtest_also_run_disabled_tests"), nullptr};
        char *const envp[] = {const_cast<char *>(variable.constData()), nullptr};
        ::execve(argv[0], argv, envp);
        ::_exit(127);
    }
    ASSERT_GT(program, 0);
    ::close(report[1]);
    qint64 helper = 0;
    const ssize_t got = ::read(report[0], &helper, sizeof helper);
    ::close(report[0]);
    ASSERT_EQ(got, ssize_t(sizeof helper));
    ASSERT_GT(helper, 0);
    ASSERT_FALSE(processHasEnded(helper));

    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    QElapsedTimer clock;
    clock.start();
    while (!processHasEnded(helper) && clock.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(processHasEnded(helper)) << "the helper outlived its program";
}
