#pragma once

#include "WidgetTasks/WidgetTaskClock.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QTimeZone>

#include <optional>

// A clock the test moves by hand. Waits asked of it stay pending until the test advances past them; they then
// run on their context's thread. Every wait asked for is remembered, so a test can check the pauses.
class ManualTaskClock : public WidgetTaskClock {
public:
    explicit ManualTaskClock(const QDateTime &start = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));

    QDateTime now() const override;
    void after(double seconds, QObject *context, std::function<void()> work) override;

    void advance(double seconds);
    // Seconds until the earliest pending wait ends; none when nothing waits.
    std::optional<double> secondsToNext() const;
    QList<double> requestedWaits() const;

private:
    struct Pending {
        qint64 dueMs;
        QPointer<QObject> context;
        std::function<void()> work;
    };
    mutable QMutex m_mutex;
    qint64 m_nowMs;
    QList<Pending> m_pending;
    QList<double> m_waits;
};
