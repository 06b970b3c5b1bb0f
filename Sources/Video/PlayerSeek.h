#pragma once

#include <QtGlobal>

#include <functional>

class QMediaPlayer;
class QObject;
class QVideoSink;

// The one way a QMediaPlayer seek completes, for every player of the program: at the first frame shown at or after
// the target, reporting where the player landed, or after 2 s when no such frame comes (a paused pipeline that
// delivers nothing, a stalled stream). The completion is dropped when `context` is gone. Main thread.
namespace PlayerSeek {

void seek(QMediaPlayer *player, QVideoSink *sink, qint64 positionMs, QObject *context,
    std::function<void(qint64 landedMs)> completion);

inline constexpr int timeoutMs = 2000;
// A frame this close before the target counts as there: players land on frame boundaries.
inline constexpr qint64 toleranceMs = 50;

} // namespace PlayerSeek
