#include "App/ProgramEnd.h"

#include "Core/Logger.h"
#include "Platform/AddressSanitizerBuild.h"
#include "Platform/BoundedHelperPool.h"
#include "Platform/Dispatch.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace ProgramEnd {

namespace {

// Set once the end has nothing left but the destructors and the exit handlers.
std::atomic_bool reachedExit {false};

#ifdef TOBREL_ADDRESS_SANITIZER
// A sanitized build runs a few times slower, and its leak check runs among the exit handlers: the guard waits longer
// and leaves the exit handlers alone, so that every end is checked.
constexpr int allowanceScale = 4;
constexpr bool guardsExitHandlers = false;
#else
constexpr int allowanceScale = 1;
constexpr bool guardsExitHandlers = true;
#endif

} // namespace

void guardTermination(int milliseconds)
{
    static std::atomic_bool armed {false};
    if (armed.exchange(true))
        return;
    milliseconds *= allowanceScale;
    std::thread([milliseconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        if (!guardsExitHandlers && reachedExit)
            return;
        // Nothing of the program is used here: it may be halfway through its destructors. Where the main thread
        // waits (the kernel's name for it) says what held the end up.
        QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(::getpid()));
        const QString waitingIn = wchan.open(QIODevice::ReadOnly) ? QString::fromLatin1(wchan.readAll()) : QString();
        const QString message = QStringLiteral("The end was held up %1 ms after the session asked for it (the main "
                                               "thread waits in %2): ending now")
                                    .arg(milliseconds)
                                    .arg(waitingIn.isEmpty() ? QStringLiteral("?") : waitingIn);
        SystemLog::write(SystemLog::Level::Error, QStringLiteral("Shutdown"), message);
        std::fprintf(stderr, "tobrel: %s\n", message.toLocal8Bit().constData());
        ::_exit(2);
    }).detach();
}

int finish(int code, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    Logger::info(QStringLiteral("Shutdown: the windows are gone; ending the helpers"));
    BoundedHelperPool::endAll();
    milliseconds *= allowanceScale;
    const bool blockingDone = Dispatch::blockingPool().waitForDone(milliseconds);
    const bool globalDone = QThreadPool::globalInstance()->waitForDone(int(qMax<qint64>(0, milliseconds - clock.elapsed())));
    if (blockingDone && globalDone) {
        Logger::info(QStringLiteral("Shutdown: the work still running ended in %1 ms").arg(clock.elapsed()));
        reachedExit = true;
        return code;
    }
    Logger::error(QStringLiteral("Shutdown: work still ran %1 ms after the end (%2 on the blocking pool, %3 on "
                                 "Qt's); the process ends without it")
                      .arg(clock.elapsed())
                      .arg(Dispatch::blockingPool().activeThreadCount())
                      .arg(QThreadPool::globalInstance()->activeThreadCount()));
    UserDefaults::standard().synchronize();
    Logger::shared().flush();
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace ProgramEnd
