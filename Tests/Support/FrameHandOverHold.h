#pragma once

#include "Support/TestEnvironment.h"

#include <QObject>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

namespace TestEnvironment {

// Holds the main thread for `ms` inside the next frame `sink` hands over, as a loaded machine does now and then
// when it preempts the main thread there; Qt 6.4's player then fails its pipeline. Returns once the hold happened,
// false when no frame came within 5 s.
inline bool holdInsideNextFrameHandOver(QVideoSink *sink, int ms = 900)
{
    bool held = false;
    QObject hook;
    QObject::connect(sink, &QVideoSink::videoFrameChanged, &hook, [&held, ms](const QVideoFrame &frame) {
        if (held || !frame.isValid())
            return;
        held = true;
        QThread::msleep(ms);
    });
    return waitFor([&] { return held; }, 5000);
}

} // namespace TestEnvironment
