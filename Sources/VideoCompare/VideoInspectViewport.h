#pragma once

#include "Video/StepBound.h"
#include "VideoCompare/VideoComparePane.h"

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class FocusSweepLoadingView;
class InspectNonHitTestingView;
class LoadFailedAnimationView;
class MediaDropCanvasView;
class PassthroughVideoOverlay;
class QAudioOutput;
class PanelButton;
class QLabel;
class QMediaPlayer;
class QProcess;
class QTimer;
class WebMVideoView;

// One video pane of the video window, made for one item: WebM files play in a WebMVideoView (a poster frame shows
// until its first frame), everything else in a QMediaPlayer drawing into a click-through overlay. The pane draws
// its loading mark, its failure mark with the reason and Retry, and the dimmer of an inactive compare pane, turns
// clicks into callbacks (a double click zooms 2×) and hands drags to the window's drop target. The window drives it
// through the transport interface. Main thread.
class VideoInspectViewport : public VideoComparePane {
    Q_OBJECT
public:
    VideoInspectViewport(int index, const QUrl &url, QWidget *parent = nullptr);
    ~VideoInspectViewport() override;

    static bool isWebMURL(const QUrl &url);

    int index() const override { return m_index; }
    bool isWebM() const { return m_webMView != nullptr; }
    QMediaPlayer *player() const { return m_player; }
    WebMVideoView *webMView() const { return m_webMView; }

    void play() override;
    void pause() override;
    void seek(double seconds, std::function<void(double landed)> done) override;
    double duration() const override;
    double time() const override;
    bool reportsOwnTime() const override { return isWebM(); }
    // Loaded, or failed: nothing more to wait for.
    bool isReady() const override { return m_readyReported || isShowingFailure(); }

    void replaceSource(const QUrl &url) override;
    void setDropTarget(MediaDropCanvasView *target) override;
    void setDimmed(bool dimmed) override;
    bool isDimmed() const override;
    bool isMuted() const override;
    void setMuted(bool muted) override;
    qreal zoomScale() const { return m_zoomScale; }
    // The upright size of the video as the player knows it, when it does.
    std::optional<QSizeF> naturalSize() const override;
    bool isShowingFailure() const;
    // Why the pane shows its failure mark, in the user's language; empty while it shows none.
    QString failureReason() const;
    // Loads the video anew, from its own file, as the failure mark's Retry button does.
    void retry();
    // Whether a frame has been drawn since the pane was made or its source replaced.
    bool hasPaintedFrame() const override { return m_hasPaintedFrame; }
    // The time of the frame now on screen, in seconds (the exact frame while one is shown).
    std::optional<double> shownFrameTime() const { return m_shownFrameTime; }
    bool isShowingExactFrame() const;
    // The player has played to its end and stands on its last frame.
    bool standsAtEnd() const;

    // Seconds per frame of the video, for judging whether a paused seek landed on the asked frame.
    void setFrameRate(double fps) override;
    void captureFrame(double seconds, std::function<void(std::optional<QImage>)> completion) override;
    bool capturesShownFrame() const override { return isWebM(); }
    void captureThumbnail(std::function<void(std::optional<QImage>)> completion) override;

    // How long scrubbing must rest before a paused pane that landed off its target asks ffmpeg for the exact frame.
    static constexpr int exactFrameRestMs = 150;
    // Threads of a pane's software video decoder: few enough that the first frame after opening or seeking is not
    // held back behind a batch of frames, enough to decode two 4K panes in real time.
    static constexpr int decoderThreads = 2;
    // The bounds of the steps before the first frame (StepBound): how long the player may do nothing (no status, no
    // frame, no buffer fill, no byte read), and how long ffmpeg may gain no processor time while it rewrites a
    // container, in time the machine gave them; the processor time a rewrite may take in all; and the guards on the
    // wall.
    static constexpr int playerQuietMs = 15000;
    static constexpr int playerWallGuardMs = 120000;
    static constexpr int rewriteQuietMs = 10000;
    static constexpr qint64 rewriteProcessorLimitMs = 120000;
    static constexpr int rewriteWallGuardMs = 600000;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void buildSystemPlayer(const QUrl &url);
    // Gives the player `source` unless it is a FIFO, a socket or a device, which the pane refuses, saying why; whether
    // the player has it.
    bool givePlayer(const QUrl &source);
    void buildWebMView(const QUrl &url);
    void observeStatus();
    void setLoading(bool loading);
    // Hides the failure mark, its reason and Retry.
    void clearFailure();
    // Shows the failure mark with `reason` and Retry; whatever the pane was waiting for is over.
    void showFailure(const QString &reason);
    // The steps before a system player's first frame, each bounded (StepBound): the player's start, the rewrite of
    // the container by ffmpeg and the start of the rewritten copy.
    enum class StartStep { player, rewrite, copy };
    void boundStartStep(StartStep step);
    void startStepSpent(StartStep step, StepBound::Reason reason);
    // A still of the source at `seconds`, shown until the WebM view's first frame.
    void prepareWebMPoster(const QUrl &url, double seconds = 0);
    void framePresented(qint64 startTimeUs);
    // Learns from an arriving frame's time stamp (microseconds) how the stamps are offset from the stream time.
    void learnTimeBase(qint64 startTimeUs);
    // A frame's time stamp (microseconds) as a time of the stream, in seconds; nothing before the source's first
    // frame has given the offset.
    std::optional<double> streamTime(qint64 startTimeUs) const;
    // Where the frame a capture takes as the one on screen starts: the exact paused frame, else the last frame
    // from the player; nothing without one.
    std::optional<double> shownFrameStart() const;
    // After a seek: a paused pane whose player landed on another frame than asked, or delivered none (landed
    // empty), shows the asked frame read from the file.
    void requestExactFrame(double target, std::optional<double> landed);
    void hideExactFrame();
    // At the end: the pane names the clip's last frame as its time and shows it, from the file when the player
    // stopped short of it.
    void measureDuration();
    void standOnLastFrame();
    // After a player error: whether the clip is being loaded again, going on from the frame on screen.
    bool reloadAfterPlayerError();
    // After a player error before any frame: whether a copy of the local source with its container written anew
    // is being made, to be played in its place.
    bool repairAfterPlayerError();
    void endRepair();
    void layoutParts();

    const int m_index;
    QUrl m_url;
    // What the system player plays: the source, or a copy of it whose container ffmpeg wrote anew. GStreamer
    // skips every track of an MP4 whose header claims a movie five times longer than its tracks (it takes them
    // for previews), though every frame is there; the copy's header holds what the streams hold.
    QUrl m_playerSource;
    QProcess *m_repair = nullptr;
    // Bounds the step the pane waits for before its first frame; stopped once the frame is there.
    StepBound *m_startBound = nullptr;
    // A count of what the player did (status changes, frames, buffer fills) while a start step is bounded: its work,
    // with the bytes its source handed on.
    qint64 m_playerProgress = 0;
    QString m_repairFolder;
    bool m_repairTried = false;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    PassthroughVideoOverlay *m_overlay = nullptr;
    WebMVideoView *m_webMView = nullptr;
    class ImageLayer *m_poster = nullptr;
    class ImageLayer *m_exactFrame = nullptr;
    FocusSweepLoadingView *m_loadingView = nullptr;
    LoadFailedAnimationView *m_failureView = nullptr;
    QLabel *m_failureReason = nullptr;
    PanelButton *m_retryButton = nullptr;
    InspectNonHitTestingView *m_dimmer = nullptr;
    QPointer<MediaDropCanvasView> m_dropTarget;
    QUuid m_posterRequestToken;
    bool m_awaitingWebMFrame = false;
    bool m_readyReported = false;
    bool m_hasPaintedFrame = false;
    bool m_wantsPlay = false;
    // Loads of the current source after a player error, and whether one is on its way.
    int m_playerReloads = 0;
    bool m_playerReloadPending = false;
    static constexpr int maxPlayerReloads = 3;
    std::optional<double> m_shownFrameTime;
    std::optional<double> m_arrivedFrameTime;
    // Where the last frame of the clip starts, once the player has reached its end.
    std::optional<double> m_endFrameTime;
    // The source's length as played to its end, when the player's (the file's) was wrong.
    std::optional<double> m_measuredDuration;
    // The time stamp of the stream's start: the first frame's offset (an upper bound) until a full set of frames
    // played before any seek has raised m_timeBaseFloor, the lower bound.
    std::optional<double> m_timeBase;
    std::optional<double> m_timeBaseFloor;
    int m_timeBaseSamples = 0;
    static constexpr int timeBaseSampleCount = 30;
    // Where the source's first frame stands at the earliest: its start, or where a seek made before that frame
    // sent it.
    double m_firstFrameStreamTime = 0;
    double m_frameDuration = 1.0 / 30;
    quint64 m_exactFrameRequest = 0;
    QTimer *m_exactFrameRest = nullptr;
    qreal m_zoomScale = 1.0;
};
