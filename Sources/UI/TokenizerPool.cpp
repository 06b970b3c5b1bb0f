#include "UI/TokenizerPool.h"

#include "Platform/Dispatch.h"

TokenizerPool &TokenizerPool::shared()
{
    // Never destroyed: a helper still starting on a pool thread gives itself back at any time.
    static TokenizerPool *pool = new TokenizerPool;
    return *pool;
}

void TokenizerPool::keepOneWarm()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_shutDown || m_warming || int(m_idle.size()) >= warmHelpers)
            return;
        m_warming = true;
    }
    Dispatch::background([this] {
        auto tokenizer = std::make_unique<PrismTokenizer>();
        const bool started = tokenizer->start([this] {
            std::lock_guard lock(m_mutex);
            return m_shutDown;
        });
        std::unique_ptr<PrismTokenizer> unused;
        {
            std::lock_guard lock(m_mutex);
            m_warming = false;
            if (started && !m_shutDown && int(m_idle.size()) < warmHelpers)
                m_idle.push_back(std::move(tokenizer));
            else
                unused = std::move(tokenizer);
        }
        // Killed and reaped outside the lock.
        unused.reset();
    });
}

std::unique_ptr<PrismTokenizer> TokenizerPool::take()
{
    std::unique_ptr<PrismTokenizer> tokenizer;
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            tokenizer = std::move(m_idle.back());
            m_idle.pop_back();
        } else {
            tokenizer = std::make_unique<PrismTokenizer>();
        }
        m_lent.insert(tokenizer.get());
    }
    keepOneWarm();
    return tokenizer;
}

void TokenizerPool::giveBack(std::unique_ptr<PrismTokenizer> tokenizer)
{
    if (!tokenizer)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_lent.erase(tokenizer.get());
    }
    if (tokenizer->isRunning() && tokenizer->helperResidentBytes() <= keptResidentLimit) {
        std::lock_guard lock(m_mutex);
        if (!m_shutDown && int(m_idle.size()) < warmHelpers) {
            m_idle.push_back(std::move(tokenizer));
            return;
        }
    }
    tokenizer.reset();
    keepOneWarm();
}

void TokenizerPool::shutDown()
{
    std::vector<std::unique_ptr<PrismTokenizer>> idle;
    {
        std::lock_guard lock(m_mutex);
        m_shutDown = true;
        idle.swap(m_idle);
    }
}

QList<qint64> TokenizerPool::idleProcessIds() const
{
    std::lock_guard lock(m_mutex);
    QList<qint64> ids;
    for (const auto &tokenizer : m_idle)
        ids.append(tokenizer->processId());
    return ids;
}

QList<qint64> TokenizerPool::busyProcessIds() const
{
    std::lock_guard lock(m_mutex);
    QList<qint64> ids;
    for (const PrismTokenizer *tokenizer : m_lent)
        if (const qint64 pid = tokenizer->processId(); pid > 0)
            ids.append(pid);
    return ids;
}
