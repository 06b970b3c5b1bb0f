#include "App/ProgramEnd.h"

#include "Core/Logger.h"
#include "Platform/AddressSanitizerBuild.h"
#include "Platform/BoundedHelperPool.h"
#include "Platform/Dispatch.h"
#include "Platform/LeakCheck.h"
#include "Platform/SessionEnd.h"
#include "Platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <cstdio>
#include <unistd.h>

namespace ProgramEnd {

namespace {

#ifdef TOBREL_ADDRESS_SANITIZER
// A sanitized build runs a few times slower: the pools get longer.
constexpr int allowanceScale = 4;
#else
constexpr int allowanceScale = 1;
#endif

} // namespace

int finish(int code, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // The copies of edits the end keeps are the user's work: the process never ends under one being written.
    SessionEnd::waitForKeptCopies();
    if (!SessionEnd::keptEveryCopy()) {
        Logger::error(QStringLiteral("Shutdown: a copy of unsaved edits could not be written; the end is a fault"));
        code = 2;
    }
    clock.restart();
    Logger::info(QStringLiteral("Shutdown: the windows are gone; ending the helpers"));
    BoundedHelperPool::endAll();
    milliseconds *= allowanceScale;
    const bool blockingDone = Dispatch::blockingPool().waitForDone(milliseconds);
    const bool globalDone = QThreadPool::globalInstance()->waitForDone(int(qMax<qint64>(0, milliseconds - clock.elapsed())));
    if (blockingDone && globalDone) {
        Logger::info(QStringLiteral("Shutdown: the work still running ended in %1 ms").arg(clock.elapsed()));
        SessionEnd::reachedExit();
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
    // The runtime's leak check at exit is left out with the rest: a sanitized build checks here, as a helper does.
    LeakCheck::now();
    ::_exit(code);
}

} // namespace ProgramEnd
