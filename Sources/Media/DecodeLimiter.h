#pragma once

#include <QMutex>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

// Lets at most `limit` pieces of blocking work run at once on the blocking pool; the rest wait in a queue, in the
// order they came, without holding a pool thread while they wait. Each media loader owns one (two decodes at a
// time), so a burst of previews cannot fill memory with full-size decodes. Held by shared pointer: work still
// queued keeps it alive.
class DecodeLimiter : public std::enable_shared_from_this<DecodeLimiter> {
public:
    static std::shared_ptr<DecodeLimiter> create(int limit);

    // Runs `work` on the blocking pool once a slot is free; `then` runs right after on the same thread, with the
    // slot already handed on.
    void submit(std::function<void()> work, std::function<void()> then = {});

    int limit() const { return m_limit; }

private:
    explicit DecodeLimiter(int limit);

    struct Job {
        std::function<void()> work;
        std::function<void()> then;
    };
    void start(Job job);

    const int m_limit;
    QMutex m_mutex;
    int m_running = 0;
    std::deque<Job> m_waiting;
};
