#include "Video/StepBound.h"

#include "Platform/SpawnedCommand.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

StepBound::StepBound(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(lookIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &StepBound::look);
}

StepBound::~StepBound() = default;

void StepBound::start(const Limits &limits, std::function<qint64()> work, std::function<qint64()> waited,
                      std::function<void(Reason)> spent, std::function<bool()> failed)
{
    m_failed = std::move(failed);
    m_failedLooks = 0;
    m_limits = limits;
    m_work = std::move(work);
    m_waited = std::move(waited);
    m_spent = std::move(spent);
    m_lastWork = m_work ? m_work() : -1;
    m_wall.start();
    progressed();
    m_timer->start();
}

void StepBound::stop()
{
    m_timer->stop();
    m_work = {};
    m_waited = {};
    m_spent = {};
    m_failed = {};
}

bool StepBound::isRunning() const
{
    return m_timer->isActive();
}

void StepBound::progressed()
{
    m_quiet.start();
    m_waitAtQuietStart = m_waited ? m_waited() : -1;
}

qint64 StepBound::mainThreadProcessorWaitMs()
{
    // /proc/PID/schedstat is the thread group leader's own: the main thread.
    return SpawnedCommand::processorWaitMs(QCoreApplication::applicationPid());
}

void StepBound::look()
{
    if (!isRunning())
        return;
    const auto finish = [this](Reason reason) {
        const std::function<void(Reason)> spent = std::move(m_spent);
        stop();
        if (spent)
            spent(reason);
    };
    m_failedLooks = m_failed && m_failed() ? m_failedLooks + 1 : 0;
    if (m_failedLooks >= 2) {
        finish(Reason::failed);
        return;
    }
    if (m_wall.elapsed() >= m_limits.wallGuardMs) {
        finish(Reason::wallGuard);
        return;
    }
    if (const qint64 work = m_work ? m_work() : -1; work >= 0) {
        if (m_limits.workLimit > 0 && work >= m_limits.workLimit) {
            finish(Reason::workLimit);
            return;
        }
        if (work > m_lastWork) {
            m_lastWork = work;
            progressed();
            return;
        }
    }
    const qint64 waitedNow = m_waited ? m_waited() : -1;
    const qint64 waited = waitedNow >= 0 && m_waitAtQuietStart >= 0 ? std::max<qint64>(0, waitedNow - m_waitAtQuietStart)
                                                                      : 0;
    const qint64 allowed = std::min<qint64>(m_limits.quietMs + waited, qint64(m_limits.quietMs * loadAllowance));
    if (m_quiet.elapsed() >= allowed)
        finish(Reason::quiet);
}
