#include "WidgetTasks/ManualTaskClock.h"

#include <QMetaObject>
#include <QObject>

#include <cmath>

ManualTaskClock::ManualTaskClock(const QDateTime &start)
    : m_nowMs(start.toMSecsSinceEpoch())
{
}

QDateTime ManualTaskClock::now() const
{
    QMutexLocker lock(&m_mutex);
    return QDateTime::fromMSecsSinceEpoch(m_nowMs, Qt::UTC);
}

void ManualTaskClock::after(double seconds, QObject *context, std::function<void()> work)
{
    QMutexLocker lock(&m_mutex);
    m_waits.append(seconds);
    m_pending.append({m_nowMs + qint64(std::llround(seconds * 1000)), context, std::move(work)});
}

void ManualTaskClock::advance(double seconds)
{
    QList<Pending> due;
    {
        QMutexLocker lock(&m_mutex);
        m_nowMs += qint64(std::llround(seconds * 1000));
        for (qsizetype i = 0; i < m_pending.size();) {
            if (m_pending.at(i).dueMs <= m_nowMs)
                due.append(m_pending.takeAt(i));
            else
                ++i;
        }
    }
    for (const Pending &item : due)
        if (item.context)
            QMetaObject::invokeMethod(item.context, item.work, Qt::QueuedConnection);
}

std::optional<double> ManualTaskClock::secondsToNext() const
{
    QMutexLocker lock(&m_mutex);
    std::optional<qint64> earliest;
    for (const Pending &item : m_pending)
        if (!earliest || item.dueMs < *earliest)
            earliest = item.dueMs;
    if (!earliest)
        return std::nullopt;
    return double(qMax<qint64>(0, *earliest - m_nowMs)) / 1000.0;
}

QList<double> ManualTaskClock::requestedWaits() const
{
    QMutexLocker lock(&m_mutex);
    return m_waits;
}
