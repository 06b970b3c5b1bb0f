#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <algorithm>
#include <chrono>
#include <functional>

// The small measures the benchmarks share: elapsed milliseconds, waiting while the event loop runs, the median of
// the rounds and the machine's load. No X11 here, so any benchmark may include it.
namespace BenchMeasure {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Serves events until `condition` holds (true) or `timeoutMs` have passed (false).
inline bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// Waits `ms` while serving events.
inline void pause(int ms)
{
    spinUntil([] { return false; }, ms);
}

// The middle value (the upper one of an even count); -1 when nothing was measured.
inline double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The one-minute load average; -1 when /proc/loadavg cannot be read.
inline double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

} // namespace BenchMeasure
