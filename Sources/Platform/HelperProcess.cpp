#include "Platform/HelperProcess.h"

#include "Platform/AddressSanitizerBuild.h"
#include "Platform/CStringList.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// The one thread every helper is forked from. The kernel sends a parent-death signal when the thread that forked the
// child ends, not the process: a helper forked on a pool thread that later retires would be killed with it. This
// thread lives as long as the program, so its helpers end exactly when the program does.
class ForkThread {
public:
    static ForkThread &shared()
    {
        static ForkThread *thread = new ForkThread; // never destroyed: a helper may start while the program exits
        return *thread;
    }

    // Runs `work` on the fork thread and waits for it.
    void run(const std::function<void()> &work)
    {
        if (std::this_thread::get_id() == m_id) {
            work();
            return;
        }
        bool done = false;
        std::unique_lock lock(m_mutex);
        m_work.push_back([&] {
            work();
            std::lock_guard doneLock(m_mutex);
            done = true;
            m_done.notify_all();
        });
        m_ready.notify_one();
        m_done.wait(lock, [&] { return done; });
    }

private:
    ForkThread()
    {
        std::thread thread([this] {
            // No signal handler runs here: what the child inherits between fork and exec stays predictable.
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            for (;;) {
                std::function<void()> next;
                {
                    std::unique_lock lock(m_mutex);
                    m_ready.wait(lock, [this] { return !m_work.empty(); });
                    next = std::move(m_work.front());
                    m_work.pop_front();
                }
                next();
            }
        });
        m_id = thread.get_id();
        thread.detach();
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_work;
    std::thread::id m_id;
};

// Starts the helper with the socket as its standard input and output, told to die with the program. vfork, as
// posix_spawn does: a fork would copy the program's page tables and make every page it then writes fault, stalling
// its threads. The child borrows this thread's memory until it executes, so it only makes system calls. Returns the
// child's pid, or -1 with errno set when it could not be started or executed.
pid_t forkHelper(const char *path, char *const *argv, int socket)
{
    const pid_t parent = ::getpid();
    volatile int execError = 0;
    const pid_t child = ::vfork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program may have ended before the line above: the helper would then never be told.
        if (::getppid() != parent)
            ::_exit(127);
        // Every signal back to its default before any is let through: a handler of the program must not run on
        // the memory this child borrows. The helper then starts with none blocked (this thread blocks them all).
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            ::sigaction(signal, &plain, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(socket, STDIN_FILENO) >= 0 && ::dup2(socket, STDOUT_FILENO) >= 0)
            ::execve(path, argv, environ);
        execError = errno;
        ::_exit(127);
    }
    if (child < 0)
        return -1;
    if (execError != 0) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = execError;
        return -1;
    }
    return child;
}

} // namespace

namespace HelperProcess {

std::optional<Started> start(const QString &program, const QStringList &arguments,
    std::optional<qint64> addressSpaceBytes, Failure *failure)
{
    const auto fail = [failure](const QString &reason) -> std::optional<Started> {
        if (failure)
            failure->reason = reason;
        return std::nullopt;
    };
    if (!QFileInfo(program).isExecutable())
        return fail(QStringLiteral("no helper at ") + program);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return fail(QStringLiteral("no socket pair for the helper"));
    std::vector<QByteArray> encoded {QFile::encodeName(program)};
    for (const QString &argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    const CStringList argv(std::move(encoded));
    pid_t child = -1;
    ForkThread::shared().run([&] { child = forkHelper(argv.data()[0], argv.data(), ends[1]); });
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return fail(QStringLiteral("the helper did not start"));
    }
#ifndef TOBREL_ADDRESS_SANITIZER
    if (addressSpaceBytes) {
        const rlimit limit {rlim_t(*addressSpaceBytes), rlim_t(*addressSpaceBytes)};
        if (::prlimit(child, RLIMIT_AS, &limit, nullptr) != 0) {
            kill(child);
            ::close(ends[0]);
            return fail(QStringLiteral("the helper's memory could not be limited"));
        }
    }
#endif
    return Started {child, ends[0]};
}

void kill(qint64 pid)
{
    if (pid <= 0)
        return;
    ::kill(pid_t(pid), SIGKILL);
    while (::waitpid(pid_t(pid), nullptr, 0) < 0 && errno == EINTR) {
    }
}

void endIdle(const std::vector<Started> &helpers)
{
#ifdef TOBREL_ADDRESS_SANITIZER
    using Clock = std::chrono::steady_clock;
    for (const Started &helper : helpers) {
        if (helper.socket >= 0)
            ::shutdown(helper.socket, SHUT_RDWR);
    }
    const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
    for (const Started &helper : helpers) {
        while (helper.pid > 0) {
            const pid_t reaped = ::waitpid(pid_t(helper.pid), nullptr, WNOHANG);
            if (reaped == pid_t(helper.pid) || (reaped < 0 && errno != EINTR))
                break;
            if (Clock::now() >= until) {
                kill(helper.pid);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (helper.socket >= 0)
            ::close(helper.socket);
    }
#else
    for (const Started &helper : helpers) {
        kill(helper.pid);
        if (helper.socket >= 0)
            ::close(helper.socket);
    }
#endif
}

} // namespace HelperProcess
