#include "Platform/AddressSanitizerBuild.h"
#include "Platform/SessionEnd.h"
#include "Platform/SystemEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

// Each end runs in a process of its own: a termination cannot be taken back, and the guard ends the process.

namespace {

#ifdef TOBREL_ADDRESS_SANITIZER
constexpr int scale = 4;
#else
constexpr int scale = 1;
#endif

void busyFor(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(qint64(milliseconds) * scale));
}

void endTheSession()
{
    SessionEnd::guard();
    SystemEvents::catchTermination();
    ::raise(SIGTERM);
    while (!SystemEvents::isTerminating())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The main thread never looks (it is busy for far longer than the end may take): the guard's clock ran from the
// signal, and it ends the process, loudly, as a fault.
[[noreturn]] void endWhileTheMainThreadIsBusy()
{
    endTheSession();
    busyFor(10 * SessionEnd::takingAllowanceMs);
    std::fprintf(stderr, "the main thread woke before the guard ended the process\n");
    ::_exit(0);
}

// A view holds edits and the main thread is busy past the allowance (a long paste): the guard waits for it to take
// them, then for their copy to be written however long that takes; the end then finishes on its own.
[[noreturn]] void endWhileEditsAreTakenAndWrittenLate()
{
    int view = 0;
    SessionEnd::setHoldingEdits(&view, true);
    endTheSession();
    busyFor(SessionEnd::allowanceMs + 1500);
    {
        SessionEnd::KeptCopy copy;
        SessionEnd::editsTaken();
        busyFor(SessionEnd::allowanceMs);
    }
    SessionEnd::waitForKeptCopies();
    ::_exit(SessionEnd::keptEveryCopy() ? 0 : 1);
}

} // namespace

TEST(SessionEndTest, TheGuardEndsTheProcessFromTheSignalWhateverTheMainThreadDoes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWhileTheMainThreadIsBusy(), ::testing::ExitedWithCode(2), "held up");
}

TEST(SessionEndTest, HeldEditsAreWaitedForUntilTakenAndTheirCopyWritten)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWhileEditsAreTakenAndWrittenLate(), ::testing::ExitedWithCode(0), "");
}
