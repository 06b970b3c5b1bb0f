#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// What the transport needs of one video pane. Panes live on the main thread.
class VideoTransportPane {
public:
    virtual ~VideoTransportPane() = default;

    virtual void play() = 0;
    virtual void pause() = 0;
    // Moves to `seconds`; `done` runs once, on the main thread, with the time the pane landed on (a player may land
    // on a key frame before the target). A pane that drops an unfinished seek for a newer one may never call the
    // older `done`.
    virtual void seek(double seconds, std::function<void(double landed)> done) = 0;
    // The pane's own view of its video; 0 for what it does not know yet.
    virtual double duration() const = 0;
    virtual double time() const = 0;
    // True for a pane that reports its time itself (VideoTransport::reportTime); the others are read by the
    // transport's 1/30 s observer while they lead.
    virtual bool reportsOwnTime() const = 0;
    // Whether the pane's media has loaded (or failed), so that play() starts it at once.
    virtual bool isReady() const { return true; }
};

// The one transport of the video window: one clock led by the first pane, every start preceded by a seek of all
// panes to the clock, the first end stopping all. The window hands it the shown panes and their item durations
// on every render and draws what the view callbacks give.
class VideoTransport : public QObject {
    Q_OBJECT
public:
    explicit VideoTransport(QObject *parent = nullptr);
    ~VideoTransport() override;

    // "%02d:%02d" of whole minutes and seconds; "00:00" for negative and non-finite values, and the largest
    // representable text for values beyond the integer range.
    static QString formatTime(double seconds);

    // The length a video really has, learnt when it played to its end, when the length its file declares
    // disagrees: the last frame's time plus a frame. Nothing when they agree or nothing was seen. A video that
    // plays past its declared end is corrected by anything over a frame; one that ends early only by more than
    // droppedFramesAllowance as well, since a busy machine drops the last frames of a truthful video too.
    static std::optional<double> measuredDuration(double declared, std::optional<double> lastFrameTime,
        double frameDuration);
    static constexpr double droppedFramesAllowance = 1.0;

    // A render: new panes (not owned; valid until the next call), playback stopped at 0 and anything still
    // waiting for the old panes dropped.
    void reset(const QList<VideoTransportPane *> &panes);
    // The item duration of each pane, in pane order; negative, non-finite and missing entries count as 0.
    void setPaneDurations(const QList<double> &durations);
    // The render's automatic start: playing at once, and every pane starts from where it stands as soon as all
    // are ready, so that panes loading at different speeds still start together. A pane that is not ready
    // within readyTimeoutMs holds the others no longer (a failed pane counts as ready).
    void startAll();
    // The pane at `paneIndex` became ready (again, after a new source): it joins a start that waits for it, or,
    // while playing, goes to where a running pane stands and starts there.
    void paneReady(int paneIndex);
    void playTapped();
    void playPlayback();
    void pausePlayback();
    void replay();
    // Moves the clock at once and every pane to it (clamped to its own duration); `completion` runs when all have
    // finished (a seek that has not finished within 2 s counts as finished). A seek made before an earlier one has
    // finished takes over the earlier one's completion, so a start waiting for its seeks is never lost to a scrub.
    // A seek neither starts nor pauses panes.
    void seek(double seconds, std::function<void()> completion = {});
    // A time report of the pane at `paneIndex`: only the leader's, and only while playing, moves the clock.
    void reportTime(int paneIndex, double seconds);
    // A shown video played to its end: every pane stops.
    void reportEnded();
    void updateTimeline();

    double currentTime() const { return m_currentTime; }
    bool isPlaying() const { return m_isPlaying; }
    bool playbackEnded() const { return m_playbackEnded; }
    double longestDuration() const;
    std::optional<bool> displayedPlaybackState() const { return m_displayedPlaybackState; }

    // The view: the timeline (maximum, value) and the label texts on every update; the play button's look only
    // when it changes.
    std::function<void(double maximum, double value, const QString &current, const QString &duration)> onTimeline;
    std::function<void(bool playing)> onPlayButtonLook;

    static constexpr int observerIntervalMs = 33;
    static constexpr int seekTimeoutMs = 2000;
    // Loading a file takes longer than a seek on a busy machine; only a source that never loads waits this long.
    static constexpr int readyTimeoutMs = 5000;
    // The longest a pane's start waits for another's to line up equal times.
    static constexpr double maximumStaggerSeconds = 1.0;

private:
    struct JointSeek;

    static double sanitized(double seconds);
    void applyClock(double seconds);
    void jointSeek(double seconds, std::function<void(const QList<double> &landingErrors)> completion);
    void finishPaneSeek(const std::shared_ptr<JointSeek> &joint, int pane, double landed);
    static void complete(const std::shared_ptr<JointSeek> &joint, const QList<double> &landingErrors);
    void startStaggered(const QList<double> &landingErrors);
    bool somePaneAtEnd() const;
    bool allPanesReady() const;
    void playAllPanes();
    double durationOfPane(int pane) const;
    void observeLeader();

    QList<VideoTransportPane *> m_panes;
    QList<double> m_paneDurations;
    QList<quint64> m_paneSeekNumbers;
    double m_currentTime = 0;
    bool m_isPlaying = false;
    bool m_playbackEnded = false;
    std::optional<bool> m_displayedPlaybackState;
    quint64 m_generation = 0;
    quint64 m_startToken = 0;
    // The start token of an automatic start that waits for panes to get ready; 0 when none waits.
    quint64 m_heldStart = 0;
    quint64 m_pauses = 0;
    // The newest joint seek, while something holds it.
    std::weak_ptr<JointSeek> m_lastJoint;
    QTimer m_observer;
};
