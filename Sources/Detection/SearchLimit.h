#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include <cstdio>

#include <time.h>

// How long one search has worked, for its own budgets: the processor time of the thread running it, not the time
// on the wall. On a machine busy with other work a search gets only part of a processor, and a budget counted on
// the wall would end it having done less than on a quiet machine; on a quiet machine the two are nearly the same.
// A search that waits without computing (a slow disk) still ends: its budget is also spent once loadAllowance
// times as long has passed on the wall, and at the resolution's own deadline (SearchLimit), on the wall but moved
// back by the time its searches waited for a processor. Read it only on the thread that made it.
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
        timer.waitedSeconds();
        return timer;
    }

    double workSeconds() const { return threadProcessorSeconds() - m_workStart; }
    // How long the thread has waited for a processor since the timer was made, read afresh at most every 10 ms.
    double waitedSeconds() const
    {
        const Clock::time_point now = Clock::now();
        if (m_waitStart < 0 || now - m_waitReadAt >= std::chrono::milliseconds(10)) {
            const double waited = threadWaitSeconds();
            if (m_waitStart < 0)
                m_waitStart = waited;
            m_waited = std::max(0.0, waited - m_waitStart);
            m_waitReadAt = now;
        }
        return m_waited;
    }
    double wallSeconds() const { return std::chrono::duration<double>(Clock::now() - m_wallStart).count(); }
    bool spent(double budgetSeconds) const
    {
        // A thread works at most as long as has passed on the wall: before the budget has, its processor clock (a
        // system call, read between every two folders of a walk) need not be read at all.
        const double wall = wallSeconds();
        return wall >= budgetSeconds * loadAllowance || (wall >= budgetSeconds && workSeconds() >= budgetSeconds);
    }

    // The processor time the calling thread has used since it started.
    static double threadProcessorSeconds()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }

    // The time the calling thread has spent ready to run but waiting for a processor; 0 when it cannot be read.
    static double threadWaitSeconds()
    {
        FILE *file = std::fopen("/proc/thread-self/schedstat", "re");
        if (!file)
            return 0;
        unsigned long long running = 0, waiting = 0;
        const bool read = std::fscanf(file, "%llu %llu", &running, &waiting) == 2;
        std::fclose(file);
        return read ? double(waiting) / 1e9 : 0;
    }

private:
    Clock::time_point m_wallStart;
    double m_workStart = 0;
    mutable double m_waitStart = -1;
    mutable double m_waited = 0;
    mutable Clock::time_point m_waitReadAt;
};

// When the searches of one file-name resolution must stop: at the resolution's deadline, or as soon as it has
// answered. Every walk and index query checks it between steps, so no search outlives its answer by more than
// one step. A default limit never stops anything (tests and direct calls).
//
// A limit made with waits() moves its deadline back by the longest time one of its searches has so far waited for a
// processor (reportWait()), up to WorkTimer::loadAllowance times the limit in all: on a machine busy with other work
// the searches get what they would have got on a quiet one, and the answer comes that much later.
struct SearchLimit {
    using Clock = std::chrono::steady_clock;

    Clock::time_point deadline = Clock::time_point::max();
    std::shared_ptr<const std::atomic_bool> answered;
    std::shared_ptr<std::atomic<long long>> waitedNanoseconds; // the longest wait reported; null: waits never count
    Clock::duration maxDelay {};

    static SearchLimit after(double seconds, std::shared_ptr<const std::atomic_bool> answered = {})
    {
        SearchLimit limit;
        limit.deadline = Clock::now() + toDuration(std::max(0.0, seconds));
        limit.answered = std::move(answered);
        return limit;
    }

    // The same limit, moved back by its searches' waits for a processor.
    SearchLimit waits() const
    {
        SearchLimit limit = *this;
        if (deadline != Clock::time_point::max()) {
            const double seconds = std::chrono::duration<double>(deadline - Clock::now()).count();
            limit.maxDelay = toDuration(std::max(0.0, seconds) * (WorkTimer::loadAllowance - 1));
            limit.waitedNanoseconds = std::make_shared<std::atomic<long long>>(0);
        }
        return limit;
    }

    // A search has so far waited `seconds` for a processor; any thread.
    void reportWait(double seconds) const
    {
        if (!waitedNanoseconds)
            return;
        const long long waited = (long long)(seconds * 1e9);
        long long seen = waitedNanoseconds->load();
        while (waited > seen && !waitedNanoseconds->compare_exchange_weak(seen, waited)) {
        }
    }

    Clock::time_point effectiveDeadline() const
    {
        if (!waitedNanoseconds || deadline == Clock::time_point::max())
            return deadline;
        return deadline + std::min<Clock::duration>(std::chrono::nanoseconds(waitedNanoseconds->load()), maxDelay);
    }

    bool reached() const { return (answered && answered->load()) || Clock::now() >= effectiveDeadline(); }

    // Milliseconds until the deadline, at most `cap`; 0 once reached.
    int millisecondsLeft(int cap) const
    {
        if (reached())
            return 0;
        const Clock::time_point end = effectiveDeadline();
        if (end == Clock::time_point::max())
            return cap;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        return int(std::clamp<long long>(left, 0, cap));
    }

private:
    static Clock::duration toDuration(double seconds)
    {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
};
