#include "ForeignUserFlood.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;
constexpr int maxInFlight = 256;

int loopbackSocket(quint16 port, bool blocking)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Holds `pairs` loopback connections to a listener of the child's own; their descriptors stay open until exit.
bool holdPairs(int pairs)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 128) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    for (int i = 0; i < pairs; ++i)
        if (loopbackSocket(ntohs(address.sin_port), true) < 0 || ::accept(listener, nullptr, nullptr) < 0)
            return false;
    return true;
}

[[noreturn]] void flood(const ForeignUserFlood::Options &options, int report, int stop)
{
    ::alarm(120);
    rlimit files {rlim_t(2 * options.heldPairs + maxInFlight + 64), rlim_t(2 * options.heldPairs + maxInFlight + 64)};
    // Nothing of the parent's stays open here: a copy of one of its connections would keep that one alive.
    for (int fd = 3; fd < 65536; ++fd)
        if (fd != report && fd != stop)
            ::close(fd);
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0
        || !holdPairs(options.heldPairs))
        ::_exit(2);
    (void)!::write(report, "r", 1);
    const int inFlight = options.inFlight < maxInFlight ? options.inFlight : maxInFlight;
    int made = 0;
    int answered = 0;
    bool stopAllowed = false;
    while (made < options.connectionsEach || !stopAllowed) {
        pollfd open[maxInFlight];
        int count = 0;
        for (int i = 0; i < inFlight; ++i) {
            const int fd = loopbackSocket(options.port, false);
            if (fd >= 0)
                open[count++] = {fd, POLLIN, 0};
        }
        made += count;
        // Each waits until the server answers, resets or closes it.
        int left = count;
        while (left > 0 && ::poll(open, nfds_t(count), 5000) > 0)
            for (int i = 0; i < count; ++i) {
                if (open[i].fd < 0 || !open[i].revents)
                    continue;
                char byte = 0;
                if (::read(open[i].fd, &byte, 1) > 0)
                    ++answered;
                ::close(open[i].fd);
                open[i].fd = -1;
                --left;
            }
        for (int i = 0; i < count; ++i)
            if (open[i].fd >= 0)
                ::close(open[i].fd);
        pollfd stopped {stop, POLLIN, 0};
        stopAllowed = ::poll(&stopped, 1, 0) > 0;
    }
    const int counts[2] = {made, answered};
    (void)!::write(report, counts, sizeof counts);
    ::_exit(0);
}

} // namespace

bool ForeignUserFlood::possible()
{
    return ::geteuid() == 0;
}

ForeignUserFlood::ForeignUserFlood(const Options &options)
{
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0)
        return;
    m_stop = stop[1];
    for (int i = 0; i < options.processes; ++i) {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            break;
        const pid_t pid = ::fork();
        if (pid == 0)
            flood(options, report[1], stop[0]);
        ::close(report[1]);
        if (pid < 0) {
            ::close(report[0]);
            break;
        }
        m_children.push_back({pid, report[0], false});
    }
    ::close(stop[0]);
}

ForeignUserFlood::~ForeignUserFlood()
{
    if (m_stop >= 0)
        ::close(m_stop);
    for (Child &child : m_children) {
        if (child.pid > 0) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, nullptr, 0);
        }
        if (child.report >= 0)
            ::close(child.report);
    }
}

bool ForeignUserFlood::waitUntilFlooding(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (Child &child : m_children) {
        while (!child.ready) {
            pollfd readable {child.report, POLLIN, 0};
            const int left = int(timeoutMs - clock.elapsed());
            if (left <= 0 || ::poll(&readable, 1, left) <= 0)
                return false;
            char byte = 0;
            if (::read(child.report, &byte, 1) != 1 || byte != 'r')
                return false;
            child.ready = true;
        }
    }
    return !m_children.empty();
}

ForeignUserFlood::Outcome ForeignUserFlood::finish(int timeoutMs)
{
    Outcome outcome;
    if (m_stop >= 0) {
        ::close(m_stop);
        m_stop = -1;
    }
    QElapsedTimer clock;
    clock.start();
    int reported = 0;
    if (!waitUntilFlooding(timeoutMs))
        return outcome;
    for (Child &child : m_children) {
        int counts[2] = {0, 0};
        qsizetype got = 0;
        while (got < qsizetype(sizeof counts)) {
            pollfd readable {child.report, POLLIN, 0};
            const int left = int(timeoutMs - clock.elapsed());
            if (left <= 0 || ::poll(&readable, 1, left) <= 0)
                break;
            const ssize_t n = ::read(child.report, reinterpret_cast<char *>(counts) + got, sizeof counts - size_t(got));
            if (n <= 0)
                break;
            got += n;
        }
        if (got == qsizetype(sizeof counts)) {
            ++reported;
            outcome.connections += counts[0];
            outcome.answered += counts[1];
        }
    }
    outcome.complete = reported == int(m_children.size()) && !m_children.empty();
    return outcome;
}
