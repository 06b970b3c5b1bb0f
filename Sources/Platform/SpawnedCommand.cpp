#include "Platform/SpawnedCommand.h"

#include "Platform/CStringList.h"

#include <QElapsedTimer>

#include <vector>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace SpawnedCommand {

namespace {

// The program's environment with `changes` ("NAME=value") applied.
std::vector<QByteArray> environmentWith(const QStringList &changes)
{
    std::vector<QByteArray> entries;
    for (char **entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    for (const QString &change : changes) {
        const QByteArray encoded = change.toLocal8Bit();
        const QByteArray name = encoded.left(encoded.indexOf('=') + 1);
        std::erase_if(entries, [&](const QByteArray &entry) { return entry.startsWith(name); });
        entries.push_back(encoded);
    }
    return entries;
}

// Waits for the child for at most `ms`; true once it is reaped.
bool reap(pid_t child, int ms, int *status)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const pid_t done = ::waitpid(child, status, ms < 0 ? 0 : WNOHANG);
        if (done == child)
            return true;
        if (done < 0 && errno != EINTR)
            return true; // not ours to wait for any more
        if (ms >= 0 && clock.elapsed() >= ms)
            return false;
        if (ms >= 0)
            ::usleep(2000);
    }
}

} // namespace

qint64 processorTimeMs(qint64 pid)
{
    // /proc/PID/stat: the command's name in parentheses may hold anything, so the fields are counted after the last
    // ')': state, then 10 more, then utime, stime, cutime and cstime in clock ticks.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    buffer[got] = 0;
    const char *fields = std::strrchr(buffer, ')');
    if (!fields)
        return -1;
    unsigned long long times[4] = {};
    if (std::sscanf(fields + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %llu %llu", &times[0],
                    &times[1], &times[2], &times[3])
        != 4)
        return -1;
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    return qint64((times[0] + times[1] + times[2] + times[3]) * 1000 / qMax(1L, ticksPerSecond));
}

qint64 processorWaitMs(qint64 pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/schedstat", static_cast<long long>(pid));
    FILE *file = std::fopen(path, "re");
    if (!file)
        return -1;
    unsigned long long running = 0, waiting = 0;
    const bool read = std::fscanf(file, "%llu %llu", &running, &waiting) == 2;
    std::fclose(file);
    return read ? qint64(waiting / 1000000) : -1;
}

Result run(const QString &program, const QStringList &arguments, const QStringList &environment, int timeoutMs,
           const std::function<bool()> &stop, int niceness, int processorTimeoutMs,
           const std::function<void(qint64)> &waited)
{
    Result result;
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0)
                ::close(fd);
        result.failure = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    std::vector<QByteArray> encoded {program.toLocal8Bit()};
    for (const QString &argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    const CStringList argv(std::move(encoded));
    const CStringList envp(environmentWith(environment));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so a command that hangs is ended with everything it started; the signals the program
    // blocks or ignores are the child's defaults again.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, argv.data()[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        result.failure = QString::fromLocal8Bit(std::strerror(spawned));
        return result;
    }
    result.started = true;
    if (niceness > 0)
        ::setpriority(PRIO_PROCESS, id_t(child), qMin(19, ::getpriority(PRIO_PROCESS, 0) + niceness));

    // Read both pipes until both are closed, the time is up or the caller stops it, looking at `stop` at least
    // every 50 ms.
    QElapsedTimer clock;
    clock.start();
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    QByteArray *sinks[2] = {&result.output, &result.errors};
    int open = 2;
    bool stopped = false;
    while (open > 0) {
        if (waited) {
            if (const qint64 ms = processorWaitMs(child); ms >= 0)
                waited(ms);
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || (stop && stop())
            || (processorTimeoutMs > 0 && processorTimeMs(child) >= processorTimeoutMs)) {
            stopped = true;
            break;
        }
        const int ready = ::poll(fds, 2, int(qMin<qint64>(50, left)));
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[16384];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, got);
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd &fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);

    int status = 0;
    if (!stopped) {
        // Both pipes closed: the command is ending; give it what is left of its time.
        stopped = !reap(child, int(qMax<qint64>(0, timeoutMs - clock.elapsed())), &status);
    }
    if (stopped) {
        ::kill(-child, SIGTERM);
        if (!reap(child, 200, &status)) {
            ::kill(-child, SIGKILL);
            reap(child, -1, &status);
        }
        return result;
    }
    result.finished = true;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else
        result.signalled = true;
    return result;
}

} // namespace SpawnedCommand
