#pragma once

#include <QDateTime>

#include <functional>

class QObject;

// The one clock of the task service: record dates, the poll time limit, poll delays and upload pauses all read
// it, so tests can run half an hour of polling in milliseconds with a clock they move by hand.
class WidgetTaskClock {
public:
    virtual ~WidgetTaskClock() = default;
    virtual QDateTime now() const = 0;
    // Runs `work` on `context`'s thread once `seconds` have passed on this clock; dropped when the context is gone.
    virtual void after(double seconds, QObject *context, std::function<void()> work) = 0;

    // The wall clock with Qt timers.
    static WidgetTaskClock &system();
};
