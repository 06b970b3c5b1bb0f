#pragma once

#include "UI/MediaDropCanvasView.h"
#include "Video/StreamStartGate.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PassthroughVideoOverlay;
class QAudioOutput;
class QJsonObject;
class QMediaPlayer;
class QProcess;
class QTimer;
class QWebEngineView;
class ScriptMessageBridge;
class WebMStreamingFallback;

// Plays one video that the system player may not open (WebM above all) and offers its owner the commands and
// callbacks of a player. Three roads, in order: for a local file with ffmpeg, a live HLS stream from ffmpeg played
// by QMediaPlayer into a click-through overlay; when the stream cannot be made, a whole-file conversion to MP4; for a
// remote source or without ffmpeg, a page player (a video element in a small local page, WebEngine started only
// then). The view never takes a click: tiles and panes underneath handle them; drags go to dropTarget. Every result
// of an earlier source is dropped by its load token. Main thread.
class WebMVideoView : public QWidget {
    Q_OBJECT
public:
    using ImageCompletion = std::function<void(std::optional<QImage>)>;

    explicit WebMVideoView(const QUrl &url, QWidget *parent = nullptr);
    ~WebMVideoView() override;

    // Switches to another source and goes on from the current position.
    void replaceSource(const QUrl &url);
    void play();
    void pause();
    // Seconds; not finite or negative: 0. Before the player is ready the seek waits (a later one replaces it, and
    // the replaced completion never runs).
    void seek(double seconds, std::function<void()> completion = {});
    void setVideoMuted(bool muted);
    // The frame on screen (a stream's, read from the source at that frame's own time) at full size.
    void captureFrame(ImageCompletion completion);
    // A poster: the first frame fitted into 1280 × 720 (streaming) or what the view shows (page player).
    void captureThumbnail(ImageCompletion completion);

    double videoTime() const { return m_videoTime; }
    double videoDuration() const { return m_videoDuration; }
    QSizeF videoSize() const { return m_videoSize; }
    bool isReady() const { return m_isReady; }
    bool muted() const { return m_muted; }
    bool wantsPlay() const { return m_wantsPlay; }
    // Which road plays now: the stream player, or the page player (also while anything is being prepared).
    bool isStreaming() const { return m_streamingPlayer != nullptr; }
    // Whether the page player (and so WebEngine) was made.
    bool hasPagePlayer() const { return m_webView != nullptr; }

    // The drop target of the window: drags over the view are judged and dropped there (held weakly).
    void setDropTarget(MediaDropCanvasView *target);
    MediaDropCanvasView *dropTarget() const { return m_dropTarget; }

    // Duration in seconds and natural size in pixels; again when a stream's probe finishes after the attachment.
    std::function<void(double, QSizeF)> onReady;
    std::function<void(double)> onTimeUpdate;
    std::function<void()> onEnded;
    // No road can play the source.
    std::function<void()> onFailure;
    // The first frame of the current source is on screen (once per load).
    std::function<void()> onFrameReady;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct PendingSeek {
        double seconds = 0;
        std::function<void()> completion;
    };

    // Page player.
    void ensureWebView();
    void loadSource(const QUrl &url);
    void showPreparedPage(const QUuid &token, const QString &folder, bool prepared, const QString &failure);
    void receive(const QJsonObject &message);
    void handleReady(const QJsonObject &message);
    void runPageScript(const QString &script);
    void pageSeek(double seconds, std::function<void()> completion);
    void snapshot(ImageCompletion completion);
    void makeChildrenClickThrough();

    // A stream or a conversion may start only once per source, only for a local file and only with ffmpeg: the
    // ffmpeg to run, with the attempt marked, or nothing.
    std::optional<QString> claimFallback();

    // Streaming.
    bool startStreamingFallback();
    void attachStreamingPlayer(const QUrl &url);
    void stopStreamingFallback();
    void streamSeek(double seconds, std::function<void()> completion);
    void streamedFrameArrived(qint64 startTimeUs);
    // The first frame drawn from where playback starts shows the overlay and is reported.
    void streamedFramePresented(qint64 startTimeUs);
    // After a player error: the same stream loaded again, going on from the current time.
    void restartStreamingPlayer();
    // The time observer's tick: every tick while playing; after a stop, changes until the position holds still.
    void observeStreamTime();

    // Conversion.
    bool transcodeUnsupportedWebM();
    void conversionEnded(const QUuid &token, const QString &folder, int exitCode, bool crashed);

    void performPendingSeek();
    void logLoadStage(const QString &stage);
    void endConversion();

    QPointer<MediaDropCanvasView> m_dropTarget;
    double m_videoTime = 0;
    double m_videoDuration = 0;
    QSizeF m_videoSize;
    bool m_isReady = false;
    bool m_wantsPlay = false;
    bool m_muted = false;
    std::optional<PendingSeek> m_pendingSeek;
    std::function<void()> m_seekCompletion;
    QUuid m_loadToken;
    QString m_wrapperDirectory;
    QUrl m_sourceUrl;
    bool m_usingFallback = false;
    QString m_fallbackDirectory;
    QProcess *m_fallbackProcess = nullptr;
    QString m_conversionFolder;
    QElapsedTimer m_loadStartedAt;

    QWebEngineView *m_webView = nullptr;
    ScriptMessageBridge *m_bridge = nullptr;
    QUrl m_pageUrl;

    std::unique_ptr<WebMStreamingFallback> m_streamingFallback;
    QMediaPlayer *m_streamingPlayer = nullptr;
    QAudioOutput *m_streamingAudio = nullptr;
    PassthroughVideoOverlay *m_streamingOverlay = nullptr;
    QTimer *m_streamingTimeObserver = nullptr;
    bool m_streamingFirstFrameSent = false;
    // Ticks the stopped position must hold still before the observer rests; 0 while playing.
    int m_streamingSettlingTicks = 0;
    static constexpr int settlingTicks = 3;
    // Which frames are from where the stream should start, and whether one of them was drawn. The stream's key
    // frames are a second apart (WebMStreamingFallback::ffmpegArguments), as the gate expects.
    StreamStartGate m_streamingStartGate;
    bool m_streamingPositioned = false;
    // After its first frame, how long a stream may take to show one from the start.
    static constexpr int startLimitMs = 6000;
    // How often a failed stream player is loaded again before the view gives up on it.
    int m_streamingRestarts = 0;
    static constexpr int maxStreamingRestarts = 3;
};
