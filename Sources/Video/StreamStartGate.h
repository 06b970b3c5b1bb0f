#pragma once

#include <QtGlobal>

#include <optional>

// Which frames of a stream may be shown first. A stream must start where its owner asked (the beginning, or where
// a replaced source stood), yet the player may begin elsewhere: near the end of a playlist that has not ended (it
// reads as a live stream), or at the beginning when the start lies further on. The first frame that arrives says
// whether the player must be sent to the start; from then on a frame is from the start when it lies at or after
// the start and is not one the player delivered before that seek took hold. Frames may be dropped on a busy
// machine, so "at or after" has no upper bound. Once the owner's patience ran out, every frame is shown.
class StreamStartGate {
public:
    // How far before the start a frame still counts as the start's own (times are rounded, frames last a while).
    static constexpr double toleranceSeconds = 0.5;
    // The stream's key frames are this far apart: a first frame up to that far before the start plays on into it.
    static constexpr double keyFrameSeconds = 1.0;

    // A player sent back that lost the seek still stands past the start this long after it: it is sent again, a few
    // times at most.
    static constexpr qint64 resendMs = 1000;
    static constexpr int maxSends = 4;

    explicit StreamStartGate(double start = 0.0);

    double start() const { return m_start; }
    bool hasFirstFrame() const { return m_firstFrameSeen; }
    // A frame the player delivered before one from the start was shown (its time in seconds, or none when it had
    // none), where the player says it stands, and `nowMs` on any steady clock: where the player must be sent, if
    // anywhere. The first frame decides whether it is sent at all. The player may lose the seek (one made while it
    // still loads): should a frame from past the start still come resendMs after, with the player standing there
    // too, it is sent back again. Frames alone do not prove it: on a busy machine frames from before the seek reach
    // the main thread late. A player short of the start is never sent again: it plays on into the start, and a seek
    // ahead into a live playlist may lie past the segments listed so far, which fails the player.
    std::optional<double> frameArrived(std::optional<double> frameTime, double playerTime, qint64 nowMs);
    bool isFromStart(double frameTime) const;
    // No frame from the start came in time: whatever comes is shown.
    void expire() { m_expired = true; }
    bool expired() const { return m_expired; }

private:
    double m_start = 0.0;
    bool m_firstFrameSeen = false;
    // Where the player stood when it was sent back to the start; frames from there on are from before the seek.
    std::optional<double> m_sentBackFrom;
    // When the player was last sent to the start, and how often it was.
    std::optional<qint64> m_sentAtMs;
    int m_sends = 0;
    bool m_expired = false;
};
