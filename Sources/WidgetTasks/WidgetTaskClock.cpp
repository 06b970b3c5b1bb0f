#include "WidgetTasks/WidgetTaskClock.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

class SystemClock : public WidgetTaskClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    void after(double seconds, QObject *context, std::function<void()> work) override
    {
        const int ms = int(std::ceil(qMax(0.0, seconds) * 1000));
        // The timer must start on the context's thread; post there first.
        QMetaObject::invokeMethod(
            context, [context, ms, work = std::move(work)] { QTimer::singleShot(ms, context, work); },
            Qt::QueuedConnection);
    }
};

} // namespace

WidgetTaskClock &WidgetTaskClock::system()
{
    static SystemClock clock;
    return clock;
}
