#include "Platform/SystemEvents.h"

#include "Platform/SessionEnd.h"

#include <QDBusConnection>
#include <QMetaObject>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int g_signalPipe[2] = {-1, -1};
// When the first request came (CLOCK_MONOTONIC, ns); 0 before. The handler sets it: the end's clock starts there.
std::atomic<qint64> g_signalledNs {0};
std::atomic_bool g_terminating {false};

// The SystemEvents that tell the main thread; the thread that hears the signal reaches them under the lock. Never
// destroyed: a signal may come while the static objects go.
struct Instances {
    std::mutex lock;
    std::vector<SystemEvents *> list;
};
Instances &instances()
{
    static Instances *shared = new Instances;
    return *shared;
}

void onSignal(int number)
{
    // Only what a signal handler may do: the time and a byte down the pipe.
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    qint64 expected = 0;
    g_signalledNs.compare_exchange_strong(expected, qint64(now.tv_sec) * 1000000000 + now.tv_nsec);
    const char byte = char(number);
    const int saved = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// The end's own thread: it hears the request whatever the main thread is doing (a paste of megabytes, a long start),
// starts the guard and only then tells the main thread, which may take seconds to look.
void hearSignals()
{
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1)
            return;
        if (g_terminating.exchange(true))
            continue;
        SessionEnd::begin(g_signalledNs.load());
        std::lock_guard lock(instances().lock);
        for (SystemEvents *events : instances().list)
            QMetaObject::invokeMethod(events, &SystemEvents::terminationRequested, Qt::QueuedConnection);
    }
}

} // namespace

void SystemEvents::catchTermination()
{
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    std::thread(hearSignals).detach();
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

SystemEvents::SystemEvents(QObject *parent)
    : QObject(parent)
{
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                         QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));

    catchTermination();
    std::lock_guard lock(instances().lock);
    instances().list.push_back(this);
    // A request that came before (while the program was starting) is told at the event loop's first turn.
    if (g_terminating)
        QMetaObject::invokeMethod(this, &SystemEvents::terminationRequested, Qt::QueuedConnection);
}

SystemEvents::~SystemEvents()
{
    std::lock_guard lock(instances().lock);
    std::erase(instances().list, this);
}

void SystemEvents::prepareForSleep(bool sleeping)
{
    if (!sleeping)
        Q_EMIT didWake();
}

bool SystemEvents::isTerminating()
{
    return g_terminating;
}
