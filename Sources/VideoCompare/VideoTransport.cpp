#include "VideoCompare/VideoTransport.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

struct VideoTransport::JointSeek {
    int remaining = 0;
    QList<double> targets;
    QList<double> landingErrors;
    QList<bool> finished;
    bool completed = false;
    std::function<void(const QList<double> &)> completion;
};

VideoTransport::VideoTransport(QObject *parent)
    : QObject(parent)
{
    m_observer.setInterval(observerIntervalMs);
    connect(&m_observer, &QTimer::timeout, this, &VideoTransport::observeLeader);
}

VideoTransport::~VideoTransport() = default;

QString VideoTransport::formatTime(double seconds)
{
    // Checked before any conversion: casting a non-finite or huge double to an integer is undefined.
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("00:00");
    constexpr double largest = 9.0e15; // whole seconds stay exact in a double and fit a qint64
    const qint64 whole = qint64(std::floor(std::min(seconds, largest)));
    return QStringLiteral("%1:%2")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

std::optional<double> VideoTransport::measuredDuration(double declared, std::optional<double> lastFrameTime,
    double frameDuration)
{
    if (!lastFrameTime || !std::isfinite(*lastFrameTime) || *lastFrameTime < 0 || !std::isfinite(frameDuration)
        || frameDuration <= 0)
        return std::nullopt;
    const double played = *lastFrameTime + frameDuration;
    if (!std::isfinite(declared) || declared <= 0)
        return played;
    if (played > declared + frameDuration)
        return played;
    if (declared - played > std::max(frameDuration, droppedFramesAllowance))
        return played;
    return std::nullopt;
}

double VideoTransport::sanitized(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

void VideoTransport::reset(const QList<VideoTransportPane *> &panes)
{
    m_observer.stop();
    ++m_generation;
    ++m_startToken;
    m_heldStart = 0;
    m_panes = panes;
    m_paneSeekNumbers = QList<quint64>(panes.size(), 0);
    m_paneDurations = QList<double>(panes.size(), 0);
    m_playbackEnded = false;
    m_isPlaying = false;
    m_currentTime = 0;
}

void VideoTransport::setPaneDurations(const QList<double> &durations)
{
    for (int pane = 0; pane < m_paneDurations.size(); ++pane)
        m_paneDurations[pane] = pane < durations.size() ? sanitized(durations[pane]) : 0;
}

double VideoTransport::longestDuration() const
{
    double longest = 0;
    for (double duration : m_paneDurations)
        longest = std::max(longest, duration);
    return longest;
}

double VideoTransport::durationOfPane(int pane) const
{
    return pane < m_paneDurations.size() ? m_paneDurations[pane] : longestDuration();
}

void VideoTransport::startAll()
{
    if (m_panes.isEmpty())
        return;
    m_isPlaying = true;
    const quint64 token = ++m_startToken;
    m_observer.start();
    updateTimeline();
    if (allPanesReady()) {
        playAllPanes();
        return;
    }
    // Players load at their own pace: a pane started as it got ready would run ahead of the others by the
    // difference. All start in one turn once the last is ready; a pane that never gets there (a stalled remote
    // source) holds the others only so long.
    m_heldStart = token;
    QTimer::singleShot(readyTimeoutMs, this, [this, token] {
        if (m_heldStart != token || token != m_startToken || !m_isPlaying)
            return;
        m_heldStart = 0;
        playAllPanes();
    });
}

void VideoTransport::paneReady(int paneIndex)
{
    if (!m_isPlaying || paneIndex < 0 || paneIndex >= m_panes.size())
        return;
    if (m_heldStart != 0 && m_heldStart == m_startToken) {
        if (allPanesReady()) {
            m_heldStart = 0;
            playAllPanes();
        }
        return;
    }
    // A pane that got ready after the others started (it held them too long, or got a new source) joins them
    // where they stand, not at its own start.
    VideoTransportPane *late = m_panes[paneIndex];
    const auto running = std::find_if(m_panes.cbegin(), m_panes.cend(),
        [late](const VideoTransportPane *pane) { return pane != late && pane->isReady(); });
    if (running == m_panes.cend()) {
        late->play();
        return;
    }
    const double target = std::min(sanitized((*running)->time()), durationOfPane(paneIndex) > 0
            ? durationOfPane(paneIndex) : std::numeric_limits<double>::max());
    const quint64 token = m_startToken;
    const quint64 generation = m_generation;
    QPointer<VideoTransport> self(this);
    late->seek(target, [self, paneIndex, token, generation](double) {
        if (self && generation == self->m_generation && token == self->m_startToken && self->m_isPlaying
            && paneIndex < self->m_panes.size())
            self->m_panes[paneIndex]->play();
    });
}

bool VideoTransport::allPanesReady() const
{
    return std::all_of(
        m_panes.cbegin(), m_panes.cend(), [](const VideoTransportPane *pane) { return pane->isReady(); });
}

void VideoTransport::playAllPanes()
{
    for (VideoTransportPane *pane : std::as_const(m_panes))
        pane->play();
}

void VideoTransport::applyClock(double seconds)
{
    m_currentTime = std::min(sanitized(seconds), longestDuration());
    updateTimeline();
}

void VideoTransport::observeLeader()
{
    if (!m_isPlaying || m_panes.isEmpty() || m_panes.first()->reportsOwnTime())
        return;
    applyClock(m_panes.first()->time());
}

void VideoTransport::reportTime(int paneIndex, double seconds)
{
    if (!m_isPlaying || paneIndex != 0)
        return;
    applyClock(seconds);
}

void VideoTransport::reportEnded()
{
    // The clock last read the leader up to a frame interval before the end: it names the frame the leader stands
    // on now, which a capture then takes.
    if (m_isPlaying && !m_panes.isEmpty())
        m_currentTime = std::min(sanitized(m_panes.first()->time()), longestDuration());
    m_playbackEnded = true;
    pausePlayback();
}

bool VideoTransport::somePaneAtEnd() const
{
    return std::any_of(m_panes.cbegin(), m_panes.cend(), [](const VideoTransportPane *pane) {
        const double duration = pane->duration();
        const double time = pane->time();
        return std::isfinite(duration) && duration > 0 && std::isfinite(time) && time >= duration;
    });
}

void VideoTransport::playTapped()
{
    if (m_isPlaying && !m_playbackEnded) {
        if (somePaneAtEnd())
            playPlayback();
        else
            pausePlayback();
        return;
    }
    playPlayback();
}

void VideoTransport::pausePlayback()
{
    ++m_pauses;
    ++m_startToken;
    m_heldStart = 0;
    m_observer.stop();
    for (VideoTransportPane *pane : std::as_const(m_panes))
        pane->pause();
    m_isPlaying = false;
    updateTimeline();
}

void VideoTransport::replay()
{
    pausePlayback();
    m_currentTime = 0;
    playPlayback();
}

void VideoTransport::playPlayback()
{
    const quint64 generation = m_generation;
    const quint64 pauses = m_pauses;
    const double start = m_playbackEnded || somePaneAtEnd() ? 0 : m_currentTime;
    // Not playing until every pane stands at the start: the button keeps its play look meanwhile. A pause or a
    // render before the seeks finish drops the start.
    jointSeek(start, [this, generation, pauses](const QList<double> &landingErrors) {
        if (generation != m_generation || pauses != m_pauses)
            return;
        m_isPlaying = true;
        startStaggered(landingErrors);
        m_observer.start();
        updateTimeline();
    });
}

void VideoTransport::seek(double seconds, std::function<void()> completion)
{
    jointSeek(seconds, [completion = std::move(completion)](const QList<double> &) {
        if (completion)
            completion();
    });
}

void VideoTransport::jointSeek(double seconds, std::function<void(const QList<double> &)> completion)
{
    m_playbackEnded = false;
    m_currentTime = std::min(sanitized(seconds), longestDuration());

    const int count = int(m_panes.size());
    auto joint = std::make_shared<JointSeek>();
    joint->completion = std::move(completion);
    // A pane keeps only its newest seek, so an unfinished joint seek may never finish now: what waited for it (a
    // start the user asked for) runs when this one does instead, after this one's own completion.
    if (const std::shared_ptr<JointSeek> earlier = m_lastJoint.lock(); earlier && !earlier->completed) {
        earlier->completed = true;
        if (earlier->completion) {
            auto own = std::move(joint->completion);
            auto waiting = std::move(earlier->completion);
            joint->completion = [own = std::move(own), waiting = std::move(waiting)](const QList<double> &errors) {
                if (own)
                    own(errors);
                waiting(errors);
            };
        }
    }
    m_lastJoint = joint;
    joint->remaining = count;
    joint->targets = QList<double>(count, 0);
    joint->landingErrors = QList<double>(count, 0);
    joint->finished = QList<bool>(count, false);
    // A pane whose duration has not arrived goes to 0; a shorter one to its own end.
    for (int pane = 0; pane < count; ++pane)
        joint->targets[pane] = std::min(durationOfPane(pane), m_currentTime);

    QList<VideoTransportPane *> panes = m_panes;
    for (int pane = 0; pane < count; ++pane) {
        const quint64 number = ++m_paneSeekNumbers[pane];
        const double target = joint->targets[pane];
        QPointer<VideoTransport> self(this);
        panes[pane]->seek(target, [self, joint, pane](double landed) {
            if (self)
                self->finishPaneSeek(joint, pane, landed);
        });
        // A pane whose seek delivers nothing (a failed or audio-only file) must not hold the others; a pane that
        // dropped this seek for a newer one answers for the newer one instead.
        const quint64 generation = m_generation;
        QTimer::singleShot(seekTimeoutMs, this, [this, joint, pane, number, target, generation] {
            if (generation == m_generation && m_paneSeekNumbers.value(pane) == number)
                finishPaneSeek(joint, pane, target);
        });
    }
    updateTimeline();
    if (count == 0)
        QTimer::singleShot(0, this, [joint] { complete(joint, {}); });
}

void VideoTransport::complete(const std::shared_ptr<JointSeek> &joint, const QList<double> &landingErrors)
{
    // Handed on to a newer joint seek meanwhile: that one runs the completion.
    if (joint->completed)
        return;
    joint->completed = true;
    if (joint->completion)
        joint->completion(landingErrors);
}

void VideoTransport::finishPaneSeek(const std::shared_ptr<JointSeek> &joint, int pane, double landed)
{
    if (pane >= joint->finished.size() || joint->finished[pane])
        return;
    joint->finished[pane] = true;
    joint->landingErrors[pane] = std::isfinite(landed) ? landed - joint->targets[pane] : 0;
    if (--joint->remaining > 0)
        return;
    // Always from the event loop, never from inside a pane's seek call.
    QTimer::singleShot(0, this, [joint] { complete(joint, joint->landingErrors); });
}

void VideoTransport::startStaggered(const QList<double> &landingErrors)
{
    // A pane that landed before its target starts first, the others once it has caught up, so that equal times
    // show together.
    const double earliest
        = landingErrors.isEmpty() ? 0 : *std::min_element(landingErrors.cbegin(), landingErrors.cend());
    const quint64 token = ++m_startToken;
    for (int pane = 0; pane < m_panes.size(); ++pane) {
        const double error = pane < landingErrors.size() ? landingErrors[pane] : 0;
        const double delay = std::min(error - earliest, maximumStaggerSeconds);
        if (delay <= 0.001) {
            m_panes[pane]->play();
            continue;
        }
        const quint64 generation = m_generation;
        QTimer::singleShot(int(std::lround(delay * 1000)), this, [this, pane, token, generation] {
            if (generation == m_generation && token == m_startToken && m_isPlaying && pane < m_panes.size())
                m_panes[pane]->play();
        });
    }
}

void VideoTransport::updateTimeline()
{
    const double longest = longestDuration();
    if (onTimeline)
        onTimeline(longest, m_currentTime, formatTime(m_currentTime), formatTime(longest));
    if (m_displayedPlaybackState == m_isPlaying)
        return;
    m_displayedPlaybackState = m_isPlaying;
    if (onPlayButtonLook)
        onPlayButtonLook(m_isPlaying);
}
