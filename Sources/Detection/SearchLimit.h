#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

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
