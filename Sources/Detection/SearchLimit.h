#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include <time.h>

// When the searches of one file-name resolution must stop: at the resolution's deadline, or as soon as it has
// answered. Every walk and index query checks it between steps, so no search outlives its answer by more than
// one step. A default limit never stops anything (tests and direct calls).
struct SearchLimit {
    using Clock = std::chrono::steady_clock;

    Clock::time_point deadline = Clock::time_point::max();
    std::shared_ptr<const std::atomic_bool> answered;

    static SearchLimit after(double seconds, std::shared_ptr<const std::atomic_bool> answered = {})
    {
        SearchLimit limit;
        limit.deadline = Clock::now()
            + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
        limit.answered = std::move(answered);
        return limit;
    }

    bool reached() const { return (answered && answered->load()) || Clock::now() >= deadline; }

    // Milliseconds until the deadline, at most `cap`; 0 once reached.
    int millisecondsLeft(int cap) const
    {
        if (reached())
            return 0;
        if (deadline == Clock::time_point::max())
            return cap;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return int(std::clamp<long long>(left, 0, cap));
    }
};

// How long one search has worked, for its own budgets: the processor time of the thread running it, not the time
// on the wall. On a machine busy with other work a search gets only part of a processor, and a budget counted on
// the wall would end it having done less than on a quiet machine; on a quiet machine the two are nearly the same.
// A search that waits without computing (a slow disk) still ends: its budget is also spent once loadAllowance
// times as long has passed on the wall, and the resolution's own deadline (SearchLimit) is always on the wall.
// Read it only on the thread that made it.
class WorkTimer {
public:
    using Clock = std::chrono::steady_clock;

    // A machine running twice as many busy threads as it has processors gives one at the program's priority a
    // third of a processor: budgets stretch on the wall by that much before they count as spent regardless.
    static constexpr double loadAllowance = 3.0;

    WorkTimer()
        : m_wallStart(Clock::now())
        , m_workStart(threadProcessorSeconds())
    {
    }

    // A timer that has already run `seconds` by both clocks (tests: a budget already spent).
    static WorkTimer startedAgo(double seconds)
    {
        WorkTimer timer;
        timer.m_wallStart -= std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        timer.m_workStart -= seconds;
        return timer;
    }

    double workSeconds() const { return threadProcessorSeconds() - m_workStart; }
    double wallSeconds() const { return std::chrono::duration<double>(Clock::now() - m_wallStart).count(); }
    bool spent(double budgetSeconds) const
    {
        return workSeconds() >= budgetSeconds || wallSeconds() >= budgetSeconds * loadAllowance;
    }

    // The processor time the calling thread has used since it started.
    static double threadProcessorSeconds()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }

private:
    Clock::time_point m_wallStart;
    double m_workStart = 0;
};
