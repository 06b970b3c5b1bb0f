#include "Platform/SystemEvents.h"

#include <QDBusConnection>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_terminating = false;

void onSignal(int number)
{
    const char byte = char(number);
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void SystemEvents::catchTermination()
{
    // A signal handler may only write to a pipe; the event loop reads it.
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
        ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }
}

SystemEvents::SystemEvents(QObject *parent)
    : QObject(parent)
{
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                         QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));

    // A request that came before (while the program was starting) is read at the event loop's first turn.
    catchTermination();
    if (g_signalPipe[0] >= 0) {
        m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SystemEvents::readSignal);
    }
}

SystemEvents::~SystemEvents() = default;

void SystemEvents::prepareForSleep(bool sleeping)
{
    if (!sleeping)
        Q_EMIT didWake();
}

void SystemEvents::readSignal()
{
    char byte = 0;
    if (::read(g_signalPipe[0], &byte, 1) == 1) {
        g_terminating = true;
        Q_EMIT terminationRequested();
    }
}

bool SystemEvents::isTerminating()
{
    return g_terminating;
}
