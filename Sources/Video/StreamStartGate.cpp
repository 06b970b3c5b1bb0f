#include "Video/StreamStartGate.h"

#include <cmath>

StreamStartGate::StreamStartGate(double start)
    : m_start(std::isfinite(start) && start > 0 ? start : 0.0)
{
}

std::optional<double> StreamStartGate::frameArrived(std::optional<double> frameTime, double playerTime, qint64 nowMs)
{
    const bool timed = frameTime.has_value() && std::isfinite(*frameTime);
    const double time = timed ? *frameTime : 0.0;
    if (m_firstFrameSeen) {
        if (!m_sentBackFrom || !m_sentAtMs || m_sends >= maxSends || nowMs - *m_sentAtMs < resendMs || !timed
            || isFromStart(time) || isFromStart(playerTime))
            return std::nullopt;
        m_sentAtMs = nowMs;
        ++m_sends;
        return m_start;
    }
    m_firstFrameSeen = true;
    if (!timed)
        return std::nullopt;
    if (time <= m_start + toleranceSeconds && time >= m_start - keyFrameSeconds - toleranceSeconds)
        return std::nullopt;
    if (time > m_start)
        m_sentBackFrom = time;
    m_sentAtMs = nowMs;
    m_sends = 1;
    return m_start;
}

bool StreamStartGate::isFromStart(double frameTime) const
{
    if (m_expired)
        return true;
    if (!std::isfinite(frameTime) || frameTime < m_start - toleranceSeconds)
        return false;
    return !m_sentBackFrom || frameTime < *m_sentBackFrom;
}
