#include "Platform/SessionEnd.h"

#include "Platform/AddressSanitizerBuild.h"
#include "Platform/SystemLog.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>

namespace SessionEnd {

namespace {

using Clock = std::chrono::steady_clock;

#ifdef TOBREL_ADDRESS_SANITIZER
// A sanitized build runs a few times slower, and its leak check runs among the exit handlers: the guard waits longer
// and leaves the exit handlers alone, so that every end is checked.
constexpr int allowanceScale = 4;
constexpr bool guardsExitHandlers = false;
#else
constexpr int allowanceScale = 1;
constexpr bool guardsExitHandlers = true;
#endif

std::chrono::milliseconds scaled(int milliseconds)
{
    return std::chrono::milliseconds(qint64(milliseconds) * allowanceScale);
}

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Clock::time_point> signalled;
    std::set<const void *> holders;
    std::optional<Clock::time_point> taken;
    int writing = 0;
    std::optional<Clock::time_point> lastWritten;
    bool anyFailed = false;
    bool reachedExit = false;
    bool guarded = false;
};

// Never destroyed: the guard may still look at it while the static objects go.
State &state()
{
    static State *shared = new State;
    return *shared;
}

qint64 monotonicNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Where the main thread waits, in the kernel's words ("futex_wait_queue", "pipe_read"): what held the end up.
QString mainThreadWaitsIn()
{
    QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(::getpid()));
    const QString waitingIn = wchan.open(QIODevice::ReadOnly) ? QString::fromLatin1(wchan.readAll()) : QString();
    return waitingIn.isEmpty() ? QStringLiteral("?") : waitingIn;
}

// Ends the process once the end overran. Nothing of the program is used here but this file's state: it may be
// halfway through its destructors.
void endOnceOverrun(Clock::time_point signalled)
{
    State &s = state();
    const Clock::time_point allowance = signalled + scaled(allowanceMs);
    const Clock::time_point takingBound = signalled + scaled(takingAllowanceMs);
    std::unique_lock lock(s.mutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (!s.holders.empty() && !s.taken && now < takingBound) {
            s.changed.wait_until(lock, takingBound);
            continue;
        }
        if (s.writing > 0) {
            s.changed.wait(lock);
            continue;
        }
        // Keeping that ran past the allowance leaves the rest of the end its own short time.
        Clock::time_point end = allowance;
        if (s.taken)
            end = std::max(end, *s.taken + scaled(afterKeepingMs));
        if (s.lastWritten)
            end = std::max(end, *s.lastWritten + scaled(afterKeepingMs));
        if (now < end) {
            s.changed.wait_until(lock, end);
            continue;
        }
        if (!guardsExitHandlers && s.reachedExit)
            return;
        break;
    }
    const bool editsLost = !s.holders.empty() && !s.taken;
    const qint64 elapsed = millisecondsBetween(signalled, Clock::now());
    lock.unlock();
    const QString message = editsLost
        ? QStringLiteral("The end was held up: %1 ms after the session asked for it the main thread (waiting in %2) "
                         "had still not taken the unsaved edits a view holds. Ending now; those edits are lost")
              .arg(elapsed)
              .arg(mainThreadWaitsIn())
        : QStringLiteral("The end was held up %1 ms after the session asked for it (the main thread waits in %2): "
                         "ending now")
              .arg(elapsed)
              .arg(mainThreadWaitsIn());
    SystemLog::write(SystemLog::Level::Error, QStringLiteral("Shutdown"), message);
    std::fprintf(stderr, "tobrel: %s\n", message.toLocal8Bit().constData());
    ::_exit(2);
}

} // namespace

void begin(qint64 signalledNs)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.signalled)
        return;
    // The signal's time on this clock, however long this thread took to hear of it.
    const Clock::time_point signalled
        = Clock::now() - std::chrono::nanoseconds(std::max<qint64>(0, monotonicNs() - signalledNs));
    s.signalled = signalled;
    if (s.guarded)
        std::thread(endOnceOverrun, signalled).detach();
}

void guard()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.guarded = true;
}

bool hasBegun()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.signalled.has_value();
}

qint64 sinceSignalMs()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.signalled ? millisecondsBetween(*s.signalled, Clock::now()) : -1;
}

void setHoldingEdits(const void *holder, bool holding)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (holding)
        s.holders.insert(holder);
    else
        s.holders.erase(holder);
    s.changed.notify_all();
}

void editsTaken()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.taken)
        s.taken = Clock::now();
    s.changed.notify_all();
}

KeptCopy::KeptCopy()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    ++s.writing;
}

KeptCopy::~KeptCopy()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    --s.writing;
    s.lastWritten = Clock::now();
    s.anyFailed = s.anyFailed || m_failed;
    s.changed.notify_all();
}

void waitForKeptCopies()
{
    State &s = state();
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&s] { return s.writing == 0; });
}

bool keptEveryCopy()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return !s.anyFailed;
}

void editsLost()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.anyFailed = true;
    s.changed.notify_all();
}

void reachedExit()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.reachedExit = true;
    s.changed.notify_all();
}

} // namespace SessionEnd
