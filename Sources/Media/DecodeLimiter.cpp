#include "Media/DecodeLimiter.h"

#include "Platform/Dispatch.h"

#include <QMutexLocker>

std::shared_ptr<DecodeLimiter> DecodeLimiter::create(int limit)
{
    return std::shared_ptr<DecodeLimiter>(new DecodeLimiter(limit));
}

DecodeLimiter::DecodeLimiter(int limit)
    : m_limit(qMax(1, limit))
{
}

void DecodeLimiter::submit(std::function<void()> work, std::function<void()> then)
{
    Job job {std::move(work), std::move(then)};
    {
        QMutexLocker lock(&m_mutex);
        if (m_running >= m_limit) {
            m_waiting.push_back(std::move(job));
            return;
        }
        ++m_running;
    }
    start(std::move(job));
}

void DecodeLimiter::start(Job job)
{
    Dispatch::background([self = shared_from_this(), job = std::move(job)]() mutable {
        job.work();
        std::optional<Job> next;
        {
            QMutexLocker lock(&self->m_mutex);
            if (self->m_waiting.empty()) {
                --self->m_running;
            } else {
                next = std::move(self->m_waiting.front());
                self->m_waiting.pop_front();
            }
        }
        if (next)
            self->start(std::move(*next));
        if (job.then)
            job.then();
    });
}
