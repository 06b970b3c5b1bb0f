#include "Video/WebMVideoView.h"

#include "Core/Logger.h"
#include "Platform/Dispatch.h"
#include "Platform/GStreamerAccurateSeeks.h"
#include "Platform/GStreamerPlayerTags.h"
#include "Platform/GStreamerPreload.h"
#include "Platform/SafeFile.h"
#include "UI/MediaDropCanvasView.h"
#include "Video/FFmpegTools.h"
#include "Video/PassthroughVideoOverlay.h"
#include "Video/PlayerSeek.h"
#include "Video/ProcessReaper.h"
#include "Video/VideoWorkFolders.h"
#include "Video/WebMPage.h"
#include "Video/WebMStreamingFallback.h"
#include "Web/ScriptMessageBridge.h"
#include "Web/WebViewFactory.h"

#include <QAudioOutput>
#include <QChildEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QProcess>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

double sanitizedTime(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

QString trueOrFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The page player's page: it shows the one page its view loaded and refuses to go anywhere else.
class WebMPlayerPage : public QWebEnginePage {
public:
    explicit WebMPlayerPage(QObject *parent)
        : QWebEnginePage(WebViewFactory::profile(), parent)
    {
        WebViewFactory::configure(this, WebViewFactory::PageKind::mediaFile);
        settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    }
    void allow(const QUrl &url) { m_allowed = url; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return isMainFrame && url == m_allowed;
    }

private:
    QUrl m_allowed;
};

// Puts the page beside the source: a symbolic link, else a hard link. The page folder is private; a video is never
// copied into it.
bool placeSource(const QString &source, const QString &target, QString *failure)
{
    if (QFile::link(source, target))
        return true;
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    *failure = QString::fromLocal8Bit(strerror(errno));
    return false;
}

// Page preparation, on the blocking pool: the folder, the source beside the page and the page file.
bool preparePage(const QUrl &source, const QString &folder, QString *failure)
{
    if (!VideoWorkFolders::create(folder)) {
        *failure = QStringLiteral("the page folder could not be created");
        return false;
    }
    const QString sourceText = WebMPage::sourceText(source);
    if (source.isLocalFile()
        && !placeSource(source.toLocalFile(), QDir(folder).filePath(sourceText), failure))
        return false;
    const SafeFile::Result written
        = SafeFile::write(QDir(folder).filePath(QStringLiteral("index.html")), WebMPage::pageText(sourceText).toUtf8());
    if (!written) {
        *failure = written.error;
        return false;
    }
    return true;
}

void makeClickThrough(QWidget *widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setAcceptDrops(false);
}

} // namespace

WebMVideoView::WebMVideoView(const QUrl &url, QWidget *parent)
    : QWidget(parent)
    , m_loadToken(QUuid::createUuid())
    , m_sourceUrl(url)
{
    m_loadStartedAt.start();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    if (!startStreamingFallback())
        loadSource(url);
}

WebMVideoView::~WebMVideoView()
{
    stopStreamingFallback();
    endConversion();
    VideoWorkFolders::remove(m_wrapperDirectory);
    VideoWorkFolders::remove(m_fallbackDirectory);
}

void WebMVideoView::setDropTarget(MediaDropCanvasView *target)
{
    m_dropTarget = target;
    if (target)
        MediaDropCanvasView::forwardDrops(this, target);
}

void WebMVideoView::replaceSource(const QUrl &url)
{
    m_loadStartedAt.restart();
    m_pendingSeek = PendingSeek {m_videoTime, {}};
    m_loadToken = QUuid::createUuid();
    stopStreamingFallback();
    endConversion();
    VideoWorkFolders::remove(m_fallbackDirectory);
    m_fallbackDirectory.clear();
    m_usingFallback = false;
    m_sourceUrl = url;
    if (!startStreamingFallback())
        loadSource(url);
}

void WebMVideoView::play()
{
    m_wantsPlay = true;
    if (m_streamingPlayer)
        m_streamingPlayer->play();
    else if (m_isReady)
        runPageScript(WebMPage::playScript());
}

void WebMVideoView::pause()
{
    m_wantsPlay = false;
    // A stream played to its end already stands still on its last frame; pausing it there sends it back to the
    // start, and the view would show the first frame.
    if (m_streamingPlayer) {
        if (m_streamingPlayer->mediaStatus() != QMediaPlayer::EndOfMedia)
            m_streamingPlayer->pause();
    } else
        runPageScript(WebMPage::pauseScript());
}

void WebMVideoView::seek(double seconds, std::function<void()> completion)
{
    if (m_streamingPlayer)
        streamSeek(seconds, std::move(completion));
    else if (m_isReady)
        pageSeek(seconds, std::move(completion));
    else
        m_pendingSeek = PendingSeek {seconds, std::move(completion)};
}

void WebMVideoView::setVideoMuted(bool muted)
{
    m_muted = muted;
    if (m_streamingPlayer)
        m_streamingAudio->setMuted(muted);
    else
        runPageScript(WebMPage::mutedScript(muted));
}

void WebMVideoView::captureFrame(ImageCompletion completion)
{
    if (m_streamingPlayer) {
        // The frame on screen, by its own time: the player's position may lie between two frames (a busy machine
        // shows a frame late), and the source's frame at that time would be the next one. A millisecond earlier,
        // as times are rounded to it, still names the frame on screen: the grab takes the first frame at or after.
        double time = m_videoTime;
        const QVideoFrame shown = m_streamingOverlay->currentFrame();
        if (m_streamingPositioned && shown.isValid() && shown.startTime() >= 0)
            time = std::max(0.0, double(shown.startTime()) / 1e6 - 0.001);
        FFmpegTools::generateFrame(m_sourceUrl, time, std::nullopt, this, std::move(completion));
        return;
    }
    if (!m_webView) {
        snapshot(std::move(completion));
        return;
    }
    QPointer<WebMVideoView> self(this);
    m_webView->page()->runJavaScript(WebMPage::captureScript(), [self, completion](const QVariant &answer) {
        if (!self)
            return;
        if (answer.typeId() != QMetaType::QString) {
            self->snapshot(completion);
            return;
        }
        const QString text = answer.toString();
        Dispatch::background([self, text, completion] {
            const int comma = text.indexOf(QLatin1Char(','));
            QImage image;
            image.loadFromData(QByteArray::fromBase64(text.mid(comma + 1).toLatin1()));
            Dispatch::main([self, image, completion] {
                if (!self)
                    return;
                if (image.isNull())
                    self->snapshot(completion);
                else
                    completion(image);
            });
        });
    });
}

void WebMVideoView::captureThumbnail(ImageCompletion completion)
{
    if (m_streamingPlayer)
        FFmpegTools::generateFrame(m_sourceUrl, 0, QSizeF(1280, 720), this, std::move(completion));
    else
        snapshot(std::move(completion));
}

void WebMVideoView::snapshot(ImageCompletion completion)
{
    const QImage image = grab().toImage();
    completion(image.isNull() ? std::nullopt : std::optional<QImage>(image));
}

void WebMVideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_webView)
        m_webView->setGeometry(rect());
    if (m_streamingOverlay)
        m_streamingOverlay->setGeometry(rect());
}

bool WebMVideoView::eventFilter(QObject *watched, QEvent *event)
{
    // The engine adds its render widget (and may replace it) after the view was made: it must not take clicks
    // or drags either.
    if (event->type() == QEvent::ChildAdded) {
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child())) {
            makeClickThrough(child);
            child->installEventFilter(this);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WebMVideoView::makeChildrenClickThrough()
{
    if (!m_webView)
        return;
    for (QWidget *child : m_webView->findChildren<QWidget *>())
        makeClickThrough(child);
}

void WebMVideoView::logLoadStage(const QString &stage)
{
    Logger::info(QStringLiteral("WebMVideoView: ") + stage + QStringLiteral(" after ")
        + QString::asprintf("%.2f", double(m_loadStartedAt.elapsed()) / 1000.0) + QStringLiteral("s"));
}

void WebMVideoView::performPendingSeek()
{
    if (!m_pendingSeek)
        return;
    PendingSeek pending = std::move(*m_pendingSeek);
    m_pendingSeek.reset();
    seek(pending.seconds, std::move(pending.completion));
}

// ---- Page player ----

void WebMVideoView::ensureWebView()
{
    if (m_webView)
        return;
    m_webView = new QWebEngineView(this);
    auto *page = new WebMPlayerPage(m_webView);
    makeClickThrough(m_webView);
    m_webView->installEventFilter(this);
    m_bridge = new ScriptMessageBridge(page, {QString::fromLatin1(WebMPage::handlerName)}, this);
    connect(m_bridge, &ScriptMessageBridge::messageReceived, this,
        [this](const QString &, const QJsonValue &body) { receive(body.toObject()); });
    QWebEngineScript script;
    script.setName(QStringLiteral("tobrel-video"));
    script.setSourceCode(WebMPage::videoScript());
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);
    page->setBackgroundColor(Qt::black);
    m_webView->setPage(page);
    m_webView->setGeometry(rect());
    m_webView->show();
    m_webView->lower();
}

void WebMVideoView::loadSource(const QUrl &url)
{
    m_isReady = false;
    m_videoTime = 0;
    m_loadToken = QUuid::createUuid();
    const QUuid token = m_loadToken;
    const QString folder = VideoWorkFolders::newFolderPath(VideoWorkFolders::pagePrefix);
    ensureWebView();
    QPointer<WebMVideoView> self(this);
    Dispatch::background([self, url, folder, token] {
        QString failure;
        const bool prepared = !folder.isEmpty() && preparePage(url, folder, &failure);
        if (!prepared)
            VideoWorkFolders::remove(folder);
        Dispatch::main([self, folder, token, prepared, failure] {
            if (!self) {
                VideoWorkFolders::remove(folder);
                return;
            }
            self->showPreparedPage(token, folder, prepared, failure);
        });
    });
}

void WebMVideoView::showPreparedPage(const QUuid &token, const QString &folder, bool prepared, const QString &failure)
{
    if (token != m_loadToken) {
        VideoWorkFolders::remove(folder);
        return;
    }
    if (!prepared) {
        Logger::error(QStringLiteral("WebMVideoView: could not prepare ")
            + Logger::redact(QFileInfo(m_sourceUrl.path()).fileName()) + QStringLiteral(": ") + failure);
        if (onFailure)
            onFailure();
        return;
    }
    logLoadStage(QStringLiteral("source prepared"));
    if (m_wrapperDirectory != folder)
        VideoWorkFolders::remove(m_wrapperDirectory);
    m_wrapperDirectory = folder;
    m_pageUrl = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("index.html")));
    // The local page may reach the network only to play a remote source.
    m_webView->page()->settings()->setAttribute(
        QWebEngineSettings::LocalContentCanAccessRemoteUrls, !m_sourceUrl.isLocalFile());
    static_cast<WebMPlayerPage *>(m_webView->page())->allow(m_pageUrl);
    m_bridge->setExpectedUrl(m_pageUrl);
    m_webView->load(m_pageUrl);
}

void WebMVideoView::runPageScript(const QString &script)
{
    if (m_webView)
        m_webView->page()->runJavaScript(script);
}

void WebMVideoView::receive(const QJsonObject &message)
{
    if (m_streamingFallback)
        return;
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("ready")) {
        handleReady(message);
    } else if (type == QLatin1String("time")) {
        const QJsonValue time = message.value(QStringLiteral("time"));
        if (time.isDouble())
            m_videoTime = time.toDouble();
        if (onTimeUpdate)
            onTimeUpdate(m_videoTime);
    } else if (type == QLatin1String("seeked")) {
        const QJsonValue time = message.value(QStringLiteral("time"));
        if (time.isDouble())
            m_videoTime = time.toDouble();
        std::function<void()> completion = std::move(m_seekCompletion);
        m_seekCompletion = nullptr;
        if (completion)
            completion();
    } else if (type == QLatin1String("ended")) {
        m_wantsPlay = false;
        if (onEnded)
            onEnded();
    } else if (type == QLatin1String("frameReady")) {
        logLoadStage(QStringLiteral("first frame ready"));
        makeChildrenClickThrough();
        if (!m_wantsPlay)
            pause();
        if (onFrameReady)
            onFrameReady();
    } else if (type == QLatin1String("error")) {
        const QJsonValue code = message.value(QStringLiteral("code"));
        Logger::warning(QStringLiteral("WebMVideoView: media element failed (code ")
            + QString::number(code.isDouble() ? code.toInteger() : 0) + QStringLiteral("); ")
            + message.value(QStringLiteral("message")).toString());
        if (!startStreamingFallback() && onFailure)
            onFailure();
    }
}

void WebMVideoView::handleReady(const QJsonObject &message)
{
    logLoadStage(QStringLiteral("metadata ready"));
    makeChildrenClickThrough();
    m_isReady = true;
    const QJsonValue duration = message.value(QStringLiteral("duration"));
    m_videoDuration = duration.isDouble() && std::isfinite(duration.toDouble()) ? duration.toDouble() : 0.0;
    m_videoSize = QSizeF(message.value(QStringLiteral("width")).toDouble(0),
        message.value(QStringLiteral("height")).toDouble(0));
    setVideoMuted(m_muted);
    QPointer<WebMVideoView> self(this);
    if (onReady)
        onReady(m_videoDuration, m_videoSize);
    if (!self)
        return;
    performPendingSeek();
    if (m_wantsPlay)
        play();
}

void WebMVideoView::pageSeek(double seconds, std::function<void()> completion)
{
    m_seekCompletion = std::move(completion);
    runPageScript(WebMPage::seekScript(seconds));
}

// ---- Streaming ----

std::optional<QString> WebMVideoView::claimFallback()
{
    if (m_usingFallback || !m_sourceUrl.isLocalFile())
        return std::nullopt;
    std::optional<QString> ffmpeg = FFmpegTools::ffmpegPath();
    if (!ffmpeg)
        return std::nullopt;
    m_usingFallback = true;
    m_isReady = false;
    return ffmpeg;
}

bool WebMVideoView::startStreamingFallback()
{
    const std::optional<QString> ffmpeg = claimFallback();
    if (!ffmpeg)
        return false;
    // A replaced source goes on from where the old one stood: until its stream shows that, the time stays there.
    m_videoTime = m_pendingSeek ? sanitizedTime(m_pendingSeek->seconds) : 0.0;
    m_videoDuration = 0;
    m_videoSize = QSizeF();
    const QUuid token = m_loadToken;
    // The player is made once the first segment is ready; GStreamer's plug-ins load meanwhile, off this thread.
    GStreamerPreload::start();
    m_streamingFallback = std::make_unique<WebMStreamingFallback>(m_sourceUrl.toLocalFile(), *ffmpeg);
    WebMStreamingFallback *fallback = m_streamingFallback.get();
    logLoadStage(QStringLiteral("streaming conversion started"));
    FFmpegTools::probeMetadata(m_sourceUrl, this, [this, token, fallback](FFmpegTools::Metadata metadata) {
        if (token != m_loadToken || m_streamingFallback.get() != fallback)
            return;
        m_videoDuration = metadata.duration;
        m_videoSize = metadata.size;
        if (m_isReady && onReady)
            onReady(m_videoDuration, m_videoSize);
    });
    // The conversion dying once playing began: the stream is ended, and the failure shown as for any other.
    fallback->onConversionFailed = [this, token, fallback] {
        if (token != m_loadToken || m_streamingFallback.get() != fallback)
            return;
        logLoadStage(QStringLiteral("streaming conversion failed"));
        stopStreamingFallback();
        m_usingFallback = false;
        if (onFailure)
            onFailure();
    };
    // The fallback is owned here and stopped before it goes, so its completion never outlives this view.
    fallback->start([this, token, fallback](std::optional<QUrl> url) {
        if (token != m_loadToken || m_streamingFallback.get() != fallback)
            return;
        if (url) {
            logLoadStage(QStringLiteral("first stream segment ready"));
            attachStreamingPlayer(*url);
            return;
        }
        stopStreamingFallback();
        m_usingFallback = false;
        if (!transcodeUnsupportedWebM() && onFailure)
            onFailure();
    });
    return true;
}

void WebMVideoView::attachStreamingPlayer(const QUrl &url)
{
    // The stream has a key frame every second: a plain seek would land up to a second before the time asked.
    GStreamerAccurateSeeks::enable();
    GStreamerPlayerTags::keepFromSinks();
    m_streamingPlayer = new QMediaPlayer(this);
    m_streamingAudio = new QAudioOutput(this);
    m_streamingAudio->setMuted(m_muted);
    m_streamingPlayer->setAudioOutput(m_streamingAudio);
    m_streamingOverlay = new PassthroughVideoOverlay(this);
    m_streamingOverlay->setGeometry(rect());
    // No turn here: ffmpeg already stood the frames upright when it made the stream. Hidden until a frame from
    // where playback starts is ready to draw; what was shown before stays meanwhile.
    m_streamingOverlay->hide();
    m_streamingOverlay->raise();
    m_streamingPlayer->setVideoOutput(m_streamingOverlay->videoSink());
    m_streamingFirstFrameSent = false;
    m_streamingPositioned = false;
    m_streamingStartGate = StreamStartGate(m_pendingSeek ? sanitizedTime(m_pendingSeek->seconds) : 0.0);

    connect(m_streamingOverlay, &PassthroughVideoOverlay::frameArrived, this, &WebMVideoView::streamedFrameArrived);
    connect(m_streamingOverlay, &PassthroughVideoOverlay::framePresented, this,
        &WebMVideoView::streamedFramePresented);
    m_streamingTimeObserver = new QTimer(this);
    m_streamingTimeObserver->setInterval(100);
    m_streamingSettlingTicks = 0;
    connect(m_streamingTimeObserver, &QTimer::timeout, this, [this] { observeStreamTime(); });
    connect(m_streamingPlayer, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        // A pause is reported too, with the position the pipeline settles on: the last tick may be far older than
        // the frame left on screen when the main thread is busy, and a capture is shot at the reported time. At
        // the end (stopped) the last reported time stays.
        if (state == QMediaPlayer::StoppedState) {
            m_streamingTimeObserver->stop();
            return;
        }
        m_streamingSettlingTicks = state == QMediaPlayer::PausedState ? settlingTicks : 0;
        if (state == QMediaPlayer::PausedState)
            observeStreamTime();
        m_streamingTimeObserver->start();
    });
    m_streamingRestarts = 0;
    connect(m_streamingPlayer, &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error error, const QString &text) {
            Logger::error(QStringLiteral("WebMVideoView: stream player error %1: %2").arg(int(error)).arg(text));
            if (error == QMediaPlayer::NoError)
                return;
            if (m_streamingRestarts >= maxStreamingRestarts) {
                if (onFailure)
                    onFailure();
                return;
            }
            ++m_streamingRestarts;
            // Out of the player's own report first.
            QTimer::singleShot(0, this, [this, player = QPointer<QMediaPlayer>(m_streamingPlayer)] {
                if (player && player == m_streamingPlayer)
                    restartStreamingPlayer();
            });
        });
    connect(m_streamingPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        Logger::info(QStringLiteral("WebMVideoView: stream status %1").arg(int(status)));
        if (status != QMediaPlayer::EndOfMedia)
            return;
        m_wantsPlay = false;
        if (onEnded)
            onEnded();
    });
    m_streamingPlayer->setSource(url);

    m_isReady = true;
    QPointer<WebMVideoView> self(this);
    if (onReady)
        onReady(m_videoDuration, m_videoSize);
    if (!self || !m_streamingPlayer)
        return;
    performPendingSeek();
    Logger::info(QStringLiteral("WebMVideoView: native player attached; autoplay=") + trueOrFalse(m_wantsPlay));
    if (m_wantsPlay)
        m_streamingPlayer->play();
    else
        m_streamingPlayer->pause();
}

void WebMVideoView::restartStreamingPlayer()
{
    // The stream itself is sound (it is served from files); the player failed on the way, as it does when the
    // main thread takes too long to take a frame on a busy machine. A new load of the same stream goes on from
    // where the view stood, shown only once a frame from there is ready, as at the start.
    const QUrl url = m_streamingPlayer->source();
    Logger::info(QStringLiteral("WebMVideoView: starting the stream player again at %1 s").arg(m_videoTime));
    m_streamingStartGate = StreamStartGate(m_videoTime);
    m_streamingPositioned = false;
    m_streamingOverlay->hide();
    m_streamingPlayer->stop();
    m_streamingPlayer->setSource(QUrl());
    m_streamingPlayer->setSource(url);
    if (m_wantsPlay)
        m_streamingPlayer->play();
    else
        m_streamingPlayer->pause();
}

void WebMVideoView::observeStreamTime()
{
    // Frames from before the start are not shown, nor their times reported.
    if (!m_streamingPositioned)
        return;
    const double time = double(m_streamingPlayer->position()) / 1000.0;
    if (!std::isfinite(time))
        return;
    if (m_streamingSettlingTicks > 0) {
        // Not playing: only changes are reported, until the position held still for a few ticks.
        if (time == m_videoTime) {
            if (--m_streamingSettlingTicks == 0)
                m_streamingTimeObserver->stop();
            return;
        }
        m_streamingSettlingTicks = settlingTicks;
    }
    m_videoTime = time;
    if (onTimeUpdate)
        onTimeUpdate(time);
}

void WebMVideoView::streamedFrameArrived(qint64 startTimeUs)
{
    if (!m_streamingPlayer || m_streamingPositioned)
        return;
    // A playlist that has not ended reads as a live stream, which the player may join near its end, and a seek made
    // while the player was still loading is lost: the frames carry the source's own times, and the player is sent
    // to the start when its frames are not from there.
    const std::optional<double> frameTime
        = startTimeUs < 0 ? std::nullopt : std::optional<double>(double(startTimeUs) / 1e6);
    if (!m_streamingStartGate.hasFirstFrame()) {
        Logger::info(QStringLiteral("WebMVideoView: first stream frame arrived at %1 s; playback starts at %2 s")
                         .arg(frameTime.value_or(-1.0))
                         .arg(m_streamingStartGate.start()));
        // Should no frame from the start come (a stream that ended meanwhile, or one paused before it), the view
        // still shows what it has once the limit is up. The timer itself ends the wait: a long timer may fire a
        // little early, and a clock compared against the limit would then keep the view hidden for good.
        QTimer::singleShot(startLimitMs, this,
            [this, player = QPointer<QMediaPlayer>(m_streamingPlayer), restarts = m_streamingRestarts] {
                if (!player || player != m_streamingPlayer || restarts != m_streamingRestarts || m_streamingPositioned)
                    return;
                Logger::info(QStringLiteral("WebMVideoView: no stream frame from the start came in time"));
                m_streamingStartGate.expire();
                streamedFramePresented(-1);
            });
    }
    const qint64 now = m_loadStartedAt.elapsed();
    const double playerTime = double(m_streamingPlayer->position()) / 1000.0;
    if (const std::optional<double> target = m_streamingStartGate.frameArrived(frameTime, playerTime, now)) {
        Logger::info(QStringLiteral("WebMVideoView: stream frame at %1 s, player at %2 s; sending it to %3 s")
                         .arg(frameTime.value_or(-1.0))
                         .arg(playerTime)
                         .arg(*target));
        m_streamingPlayer->setPosition(qint64(std::llround(*target * 1000)));
    }
}

void WebMVideoView::streamedFramePresented(qint64 startTimeUs)
{
    if (!m_streamingPlayer)
        return;
    // No frame from elsewhere is shown before the first one from the start: a replaced source would otherwise show
    // its own beginning and then jump to where the old one stood. Once the start has had its time (a loaded machine
    // plays slowly from the key frame to the start), whatever comes is shown.
    if (!m_streamingPositioned) {
        const bool fromStart = m_streamingStartGate.expired()
            || (startTimeUs >= 0 && m_streamingStartGate.isFromStart(double(startTimeUs) / 1e6));
        if (!fromStart)
            return;
        m_streamingPositioned = true;
        m_streamingOverlay->show();
    }
    if (m_streamingFirstFrameSent)
        return;
    m_streamingFirstFrameSent = true;
    const int status = m_streamingPlayer->playbackState() == QMediaPlayer::PlayingState ? 2 : 0;
    logLoadStage(QStringLiteral("native first frame ready; play requested=") + trueOrFalse(m_wantsPlay)
        + QStringLiteral("; status=") + QString::number(status));
    if (onFrameReady)
        onFrameReady();
}

void WebMVideoView::streamSeek(double seconds, std::function<void()> completion)
{
    const qint64 target = qint64(std::llround(sanitizedTime(seconds) * 1000));
    // Out of the end first: an ended stream stands stopped and shows no seek.
    if (m_streamingPlayer->mediaStatus() == QMediaPlayer::EndOfMedia)
        m_streamingPlayer->pause();
    PlayerSeek::seek(m_streamingPlayer, m_streamingOverlay->videoSink(), target, this,
        [this, completion = std::move(completion)](qint64 landed) {
            m_videoTime = double(landed) / 1000.0;
            if (completion)
                completion();
        });
}

void WebMVideoView::stopStreamingFallback()
{
    if (m_streamingTimeObserver) {
        m_streamingTimeObserver->stop();
        delete m_streamingTimeObserver;
        m_streamingTimeObserver = nullptr;
    }
    if (m_streamingPlayer) {
        m_streamingPlayer->disconnect(this);
        m_streamingPlayer->stop();
        delete m_streamingPlayer;
        m_streamingPlayer = nullptr;
    }
    delete m_streamingAudio;
    m_streamingAudio = nullptr;
    m_streamingFirstFrameSent = false;
    delete m_streamingOverlay;
    m_streamingOverlay = nullptr;
    if (m_streamingFallback) {
        m_streamingFallback->stop();
        m_streamingFallback.reset();
    }
}

// ---- Conversion ----

bool WebMVideoView::transcodeUnsupportedWebM()
{
    const std::optional<QString> ffmpeg = claimFallback();
    if (!ffmpeg)
        return false;
    const QUuid token = m_loadToken;
    const QString folder = VideoWorkFolders::newFolderPath(VideoWorkFolders::conversionPrefix);
    const QString output = QDir(folder).filePath(QStringLiteral("video.mp4"));
    if (!VideoWorkFolders::create(folder)) {
        VideoWorkFolders::remove(folder);
        Logger::error(QStringLiteral("WebMVideoView: fallback could not start: the folder could not be created"));
        return false;
    }
    auto *process = new QProcess(this);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The main thread lives as long as the program: ffmpeg dies with it, even after a crash.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process->start(*ffmpeg, FFmpegTools::conversionArguments(m_sourceUrl.toLocalFile(), output));
    if (!process->waitForStarted(5000)) {
        VideoWorkFolders::remove(folder);
        Logger::error(QStringLiteral("WebMVideoView: fallback could not start: ") + process->errorString());
        delete process;
        return false;
    }
    m_fallbackProcess = process;
    m_conversionFolder = folder;
    logLoadStage(QStringLiteral("unsupported media; conversion started"));
    Logger::info(QStringLiteral("WebMVideoView: converting unsupported WebM ")
        + Logger::redact(QFileInfo(m_sourceUrl.toLocalFile()).fileName()));
    connect(process, &QProcess::finished, this, [this, token, folder](int exitCode, QProcess::ExitStatus status) {
        conversionEnded(token, folder, exitCode, status != QProcess::NormalExit);
    });
    return true;
}

void WebMVideoView::conversionEnded(const QUuid &token, const QString &folder, int exitCode, bool crashed)
{
    if (token != m_loadToken) {
        VideoWorkFolders::remove(folder);
        return;
    }
    if (m_fallbackProcess) {
        m_fallbackProcess->deleteLater();
        m_fallbackProcess = nullptr;
    }
    m_conversionFolder.clear();
    logLoadStage(QStringLiteral("conversion finished"));
    const QString output = QDir(folder).filePath(QStringLiteral("video.mp4"));
    if (!crashed && exitCode == 0 && QFileInfo(output).isFile()) {
        m_fallbackDirectory = folder;
        loadSource(QUrl::fromLocalFile(output));
        return;
    }
    VideoWorkFolders::remove(folder);
    Logger::error(QStringLiteral("WebMVideoView: fallback conversion failed (exit ") + QString::number(exitCode)
        + QStringLiteral(")"));
    if (onFailure)
        onFailure();
}

void WebMVideoView::endConversion()
{
    if (!m_fallbackProcess)
        return;
    const QString folder = m_conversionFolder;
    m_conversionFolder.clear();
    ProcessReaper::end(m_fallbackProcess, [folder] { VideoWorkFolders::remove(folder); });
    m_fallbackProcess = nullptr;
}
