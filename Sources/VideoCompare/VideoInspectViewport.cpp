#include "VideoCompare/VideoInspectViewport.h"

#include "Core/Logger.h"
#include "Core/LanguageService.h"
#include "Inspect/InspectChrome.h"
#include "Platform/Dispatch.h"
#include "Platform/GStreamerAccurateSeeks.h"
#include "Platform/GStreamerDecoderThreads.h"
#include "Platform/GStreamerPlayerTags.h"
#include "Platform/GStreamerSilentDemuxers.h"
#include "Platform/RegularFile.h"
#include "Platform/GStreamerSourceBytes.h"
#include "Platform/SpawnedCommand.h"
#include "UI/FocusSweepLoadingView.h"
#include "UI/MediaDropCanvasView.h"
#include "UI/PanelButton.h"
#include "UI/PanelStyle.h"
#include "Video/FFmpegTools.h"
#include "Video/PassthroughVideoOverlay.h"
#include "Video/PlayerSeek.h"
#include "Video/ProcessReaper.h"
#include "Video/StepBound.h"
#include "Video/VideoWorkFolders.h"
#include "Video/WebMVideoView.h"
#include "VideoCompare/VideoFrameCapture.h"
#include "VideoCompare/VideoMetadataLoader.h"
#include "VideoCompare/VideoTransport.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMediaPlayer>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QVideoSink>

#include <cmath>
#include <memory>

#include <signal.h>
#include <sys/prctl.h>

// A still image drawn aspect-fitted, never taking the mouse: the WebM poster and the exact paused frame.
class ImageLayer : public QWidget {
public:
    explicit ImageLayer(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void setImage(const QImage &image)
    {
        m_image = image;
        setVisible(!image.isNull());
        update();
    }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target = PassthroughVideoOverlay::targetRect(
            m_image.size(), 0, rect(), PassthroughVideoOverlay::Gravity::fit);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

VideoInspectViewport::VideoInspectViewport(int index, const QUrl &url, QWidget *parent)
    : VideoComparePane(parent)
    , m_index(index)
    , m_url(url)
    , m_playerSource(url)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x09, 0x0A, 0x0D));
    setPalette(palette);
    m_startBound = new StepBound(this);

    if (isWebMURL(url))
        buildWebMView(url);
    else
        buildSystemPlayer(url);

    m_exactFrame = new ImageLayer(this);
    m_loadingView = new FocusSweepLoadingView(this);
    m_failureView = new LoadFailedAnimationView(this);
    m_failureView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_failureView->hide();
    m_failureReason = new QLabel(this);
    m_failureReason->setWordWrap(true);
    m_failureReason->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_failureReason->setFont(PanelStyle::systemFont(13, QFont::Normal));
    QPalette reasonPalette = m_failureReason->palette();
    reasonPalette.setColor(QPalette::WindowText, PanelStyle::textSecondary());
    m_failureReason->setPalette(reasonPalette);
    m_failureReason->hide();
    m_retryButton = PanelStyle::makeQuietButton(LanguageService::tr("Retry"), [this] { retry(); }, this);
    m_retryButton->hide();
    m_dimmer = new InspectNonHitTestingView(this);
    m_dimmer->setFillColor(QColor::fromRgbF(0, 0, 0, 0.1));
    m_dimmer->hide();

    m_exactFrameRest = new QTimer(this);
    m_exactFrameRest->setSingleShot(true);
    m_exactFrameRest->setInterval(exactFrameRestMs);

    setLoading(true);
    if (m_player) {
        observeStatus();
        if (givePlayer(url))
            boundStartStep(StartStep::player);
    } else
        prepareWebMPoster(url);
}

VideoInspectViewport::~VideoInspectViewport()
{
    // Stopping reports a status change at once: no handler may run on a pane half torn down, whose window may be
    // going too.
    if (m_player) {
        m_player->disconnect(this);
        m_player->stop();
    }
    endRepair();
}

bool VideoInspectViewport::isWebMURL(const QUrl &url)
{
    return QFileInfo(url.path()).suffix().compare(QLatin1String("webm"), Qt::CaseInsensitive) == 0;
}

void VideoInspectViewport::buildSystemPlayer(const QUrl &url)
{
    GStreamerDecoderThreads::limit(decoderThreads);
    GStreamerAccurateSeeks::enable();
    GStreamerSilentDemuxers::watch();
    GStreamerPlayerTags::keepFromSinks();
    GStreamerSourceBytes::watch();
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_overlay = new PassthroughVideoOverlay(this);
    m_player->setVideoOutput(m_overlay->videoSink());
    connect(m_overlay, &PassthroughVideoOverlay::frameArrived, this, [this](qint64 startTimeUs) {
        ++m_playerProgress;
        learnTimeBase(startTimeUs);
        m_arrivedFrameTime = streamTime(startTimeUs);
    });
    connect(m_overlay, &PassthroughVideoOverlay::framePresented, this, &VideoInspectViewport::framePresented);
    // Rotation is a container fact the player does not apply: stand portrait recordings upright ourselves. The
    // window's metadata loader probes the same file now and shares this run; the first frame does not wait for it.
    QPointer<PassthroughVideoOverlay> overlay(m_overlay);
    VideoMetadataLoader::probeShared(url, this, [overlay](const VideoMetadataLoader::Probed &probed) {
        if (overlay)
            overlay->setRotation(probed.result.rotation);
    });
}

bool VideoInspectViewport::givePlayer(const QUrl &source)
{
    // The player opens its file on this thread, blocking: a FIFO with no writer (or a device) would hold the whole
    // program there for ever. A special file is refused before, whichever road brought it and whenever it was swapped
    // in, and the pane says why.
    if (source.isLocalFile() && RegularFile::isSpecial(source.toLocalFile())) {
        Logger::error(QStringLiteral("VideoInspectViewport: not a regular file, not played: ")
                      + Logger::redact(source.toLocalFile()));
        m_player->setSource(QUrl());
        setLoading(false);
        showFailure(LanguageService::tr(
            "This is not a regular file (it is a pipe, a socket or a device), so it cannot be opened."));
        return false;
    }
    m_player->setSource(source);
    return true;
}

void VideoInspectViewport::buildWebMView(const QUrl &url)
{
    m_webMView = new WebMVideoView(url, this);
    m_poster = new ImageLayer(this);
    QPointer<VideoInspectViewport> self(this);
    m_webMView->onReady = [self](double duration, QSizeF size) {
        if (!self)
            return;
        self->clearFailure();
        self->m_readyReported = true;
        if (self->onWebMMetadata)
            self->onWebMMetadata(duration, size);
        if (self->onReady)
            self->onReady();
    };
    m_webMView->onTimeUpdate = [self](double seconds) {
        if (self && self->onTimeUpdate)
            self->onTimeUpdate(seconds);
    };
    m_webMView->onEnded = [self] {
        if (self && self->onEnded)
            self->onEnded();
    };
    m_webMView->onFrameReady = [self] {
        if (!self)
            return;
        self->m_awaitingWebMFrame = false;
        self->m_posterRequestToken = QUuid::createUuid();
        self->m_poster->setImage({});
        self->setLoading(false);
        self->m_hasPaintedFrame = true;
        Q_EMIT self->firstFramePainted();
        if (self->onWebMFrameReady)
            self->onWebMFrameReady();
    };
    m_webMView->onFailure = [self] {
        if (!self)
            return;
        self->m_awaitingWebMFrame = false;
        self->m_poster->setImage({});
        self->setLoading(false);
        self->showFailure(LanguageService::tr("This video cannot be played."));
    };
}

void VideoInspectViewport::observeStatus()
{
    // A stream filling its buffer is at work, however slowly, though its status stands.
    connect(m_player, &QMediaPlayer::bufferProgressChanged, this, [this] { ++m_playerProgress; });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        ++m_playerProgress;
        switch (status) {
        case QMediaPlayer::LoadingMedia:
            clearFailure();
            setLoading(true);
            break;
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
            setLoading(false);
            clearFailure();
            // Sound alone: there is no frame to wait for.
            if (!m_player->hasVideo())
                m_startBound->stop();
            if (!m_readyReported) {
                m_readyReported = true;
                if (onReady)
                    onReady();
            }
            break;
        case QMediaPlayer::EndOfMedia:
            measureDuration();
            standOnLastFrame();
            if (onEnded)
                onEnded();
            break;
        case QMediaPlayer::InvalidMedia:
            // A player that failed midway is being loaded again, or a copy it can read is being made (its error
            // came first).
            if (m_playerReloadPending || m_repair || isShowingFailure())
                break;
            setLoading(false);
            showFailure(LanguageService::tr("The video player cannot read this file."));
            break;
        case QMediaPlayer::NoMedia:
        case QMediaPlayer::StalledMedia:
            break;
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error == QMediaPlayer::NoError)
            return;
        ++m_playerProgress;
        Logger::error(QStringLiteral("VideoInspectViewport: player error %1: %2").arg(int(error)).arg(text));
        if (reloadAfterPlayerError() || repairAfterPlayerError())
            return;
        setLoading(false);
        showFailure(LanguageService::tr("The video player cannot read this file."));
    });
    // The copy's own length is what its streams hold: the window's clock and label take it over the file's claim.
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 milliseconds) {
        if (m_playerSource == m_url || milliseconds <= 0)
            return;
        m_measuredDuration = double(milliseconds) / 1000.0;
        Logger::info(QStringLiteral("VideoInspectViewport: the rewritten copy holds %1 s").arg(*m_measuredDuration));
        if (onDurationMeasured)
            onDurationMeasured(*m_measuredDuration);
    });
}

bool VideoInspectViewport::repairAfterPlayerError()
{
    if (m_repair)
        return true;
    if (m_repairTried || m_hasPaintedFrame || !m_url.isLocalFile())
        return false;
    m_repairTried = true;
    const std::optional<QString> ffmpeg = FFmpegTools::ffmpegPath();
    const QString folder = VideoWorkFolders::newFolderPath(VideoWorkFolders::conversionPrefix);
    if (!ffmpeg || folder.isEmpty() || !VideoWorkFolders::create(folder))
        return false;
    const QString output = QDir(folder).filePath(QStringLiteral("video.mp4"));
    auto *process = new QProcess(this);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process->start(*ffmpeg, FFmpegTools::remuxArguments(m_url.toLocalFile(), output));
    if (!process->waitForStarted(5000)) {
        delete process;
        VideoWorkFolders::remove(folder);
        return false;
    }
    Logger::info(QStringLiteral("VideoInspectViewport: the player cannot read the file; rewriting its container"));
    m_repair = process;
    m_repairFolder = folder;
    boundStartStep(StartStep::rewrite);
    connect(process, &QProcess::finished, this, [this, process, output](int code, QProcess::ExitStatus status) {
        if (process != m_repair)
            return;
        m_repair = nullptr;
        process->deleteLater();
        m_startBound->stop();
        if (status != QProcess::NormalExit || code != 0) {
            Logger::error(QStringLiteral("VideoInspectViewport: the container could not be rewritten"));
            setLoading(false);
            showFailure(LanguageService::tr("ffmpeg could not make a copy of the file the player can read."));
            return;
        }
        m_playerSource = QUrl::fromLocalFile(output);
        if (!givePlayer(m_playerSource))
            return;
        boundStartStep(StartStep::copy);
        if (m_wantsPlay)
            m_player->play();
    });
    return true;
}

void VideoInspectViewport::endRepair()
{
    if (m_repair) {
        QProcess *process = m_repair;
        m_repair = nullptr;
        ProcessReaper::end(process, [folder = m_repairFolder] { VideoWorkFolders::remove(folder); });
    } else if (!m_repairFolder.isEmpty()) {
        VideoWorkFolders::remove(m_repairFolder);
    }
    m_repairFolder.clear();
}

bool VideoInspectViewport::reloadAfterPlayerError()
{
    // Qt's player fails the whole pipeline when the main thread is late to take a frame, as on a busy machine; the
    // clip itself is sound once it played. It is loaded again and goes on from the frame on screen. A clip that
    // never showed a frame, or fails again and again, is one the player cannot read.
    if (m_playerReloadPending)
        return true;
    if (!m_hasPaintedFrame || m_playerReloads >= maxPlayerReloads)
        return false;
    ++m_playerReloads;
    m_playerReloadPending = true;
    const qint64 position = m_shownFrameTime ? qint64(std::llround(*m_shownFrameTime * 1000)) : m_player->position();
    // Out of the player's own report first.
    QTimer::singleShot(0, this, [this, position, source = m_url] {
        m_playerReloadPending = false;
        if (source != m_url)
            return;
        Logger::info(
            QStringLiteral("VideoInspectViewport: loading the clip again at %1 s").arg(double(position) / 1000.0));
        m_arrivedFrameTime.reset();
        // A seek: its frames teach nothing about the time base.
        m_timeBaseSamples = timeBaseSampleCount;
        m_player->setSource(QUrl());
        if (!givePlayer(m_playerSource))
            return;
        PlayerSeek::seek(m_player, m_overlay->videoSink(), position, this, [this](qint64) {
            if (m_wantsPlay)
                m_player->play();
        });
    });
    return true;
}

void VideoInspectViewport::setLoading(bool loading)
{
    m_loadingView->setLoading(loading);
    m_loadingView->setVisible(loading);
}

void VideoInspectViewport::clearFailure()
{
    m_failureView->hide();
    m_failureReason->clear();
    m_failureReason->hide();
    m_retryButton->hide();
}

void VideoInspectViewport::showFailure(const QString &reason)
{
    m_startBound->stop();
    m_failureReason->setText(reason);
    m_failureView->show();
    m_failureReason->setVisible(!reason.isEmpty());
    m_retryButton->show();
    m_failureView->raise();
    m_failureReason->raise();
    m_retryButton->raise();
    layoutParts();
}

QString VideoInspectViewport::failureReason() const
{
    return isShowingFailure() ? m_failureReason->text() : QString();
}

void VideoInspectViewport::boundStartStep(StartStep step)
{
    StepBound::Limits limits;
    std::function<qint64()> work;
    std::function<qint64()> waited;
    std::function<bool()> failed;
    if (step == StartStep::rewrite && m_repair) {
        // ffmpeg's own processor time is its work: on a busy machine it grows slower but grows, while a stopped or
        // stuck ffmpeg gains none.
        const qint64 pid = m_repair->processId();
        limits.quietMs = rewriteQuietMs;
        limits.workLimit = rewriteProcessorLimitMs;
        limits.wallGuardMs = rewriteWallGuardMs;
        work = [pid] { return SpawnedCommand::processorTimeMs(pid); };
        waited = [pid] { return SpawnedCommand::processorWaitMs(pid); };
    } else {
        // The player runs inside the program: what it did (each status it reached, each frame it delivered, each
        // change of its buffer's fill) and every byte its source handed on are its work, so a remote stream that
        // still arrives, however slowly, is never told failed; only one that stands still is. The main thread's waits
        // for a processor say how busy the machine is.
        limits.quietMs = playerQuietMs;
        limits.wallGuardMs = playerWallGuardMs;
        work = [this] { return m_playerProgress + GStreamerSourceBytes::handedOn(m_playerSource.toEncoded()); };
        waited = &StepBound::mainThreadProcessorWaitMs;
        // The player's error that GStreamer drops when its demuxer gives up early: the pipeline then waits on.
        failed = [this] {
            return m_player->mediaStatus() == QMediaPlayer::LoadingMedia
                && GStreamerSilentDemuxers::hasGivenUp(m_playerSource.toEncoded());
        };
    }
    m_startBound->start(limits, std::move(work), std::move(waited),
                        [this, step](StepBound::Reason reason) { startStepSpent(step, reason); }, std::move(failed));
}

void VideoInspectViewport::startStepSpent(StartStep step, StepBound::Reason reason)
{
    static const char *const steps[] = {"the player's start", "the container's rewrite", "the rewritten copy's start"};
    static const char *const reasons[] = {"no progress", "its processor time", "its wall guard", "a silent failure"};
    if (reason == StepBound::Reason::failed) {
        // What the player would have said had its error come through: the file's streams are out of its reach.
        Logger::error(QStringLiteral("VideoInspectViewport: the player's demuxer gave up without an error"));
        if (repairAfterPlayerError())
            return;
        setLoading(false);
        showFailure(LanguageService::tr("The video player cannot read this file."));
        return;
    }
    Logger::error(QStringLiteral("VideoInspectViewport: %1 passed its bound (%2)")
                      .arg(QLatin1String(steps[int(step)]), QLatin1String(reasons[int(reason)])));
    setLoading(false);
    if (step != StartStep::rewrite) {
        showFailure(LanguageService::tr("The video player stopped before showing a frame."));
        return;
    }
    endRepair();
    showFailure(reason == StepBound::Reason::workLimit
            ? LanguageService::tr("ffmpeg took too long to make a copy of the file the player can read.")
            : LanguageService::tr("ffmpeg stopped working on a copy of the file the player can read."));
}

void VideoInspectViewport::retry()
{
    clearFailure();
    setLoading(true);
    if (m_webMView) {
        prepareWebMPoster(m_url, m_webMView->videoTime());
        m_webMView->replaceSource(m_url);
        return;
    }
    if (!m_player)
        return;
    Logger::info(QStringLiteral("VideoInspectViewport: loading the video again, as asked"));
    endRepair();
    m_repairTried = false;
    m_playerReloads = 0;
    m_playerSource = m_url;
    m_readyReported = false;
    m_arrivedFrameTime.reset();
    m_player->setSource(QUrl());
    if (!givePlayer(m_playerSource))
        return;
    boundStartStep(StartStep::player);
    if (m_wantsPlay)
        m_player->play();
}

bool VideoInspectViewport::isShowingFailure() const
{
    return !m_failureView->isHidden();
}

void VideoInspectViewport::prepareWebMPoster(const QUrl &url, double seconds)
{
    const QUuid token = QUuid::createUuid();
    m_posterRequestToken = token;
    m_awaitingWebMFrame = true;
    m_poster->setImage({});
    QElapsedTimer started;
    started.start();
    FFmpegTools::generateFrame(url, seconds, QSizeF(1280, 720), this, [this, token, seconds](std::optional<QImage> image) {
        if (token != m_posterRequestToken || !m_awaitingWebMFrame || !image)
            return;
        m_poster->setImage(*image);
        // Only the first frame stands for the video in its filmstrip tile.
        if (seconds == 0 && onWebMPosterReady)
            onWebMPosterReady(*image);
    });
}

void VideoInspectViewport::learnTimeBase(qint64 startTimeUs)
{
    // Frames carry the container's own time stamps, which an edit list may shift (an MP4 with B-frames starts
    // two frames in), while the player's position and every seek count from the start of the stream.
    if (startTimeUs < 0)
        return;
    const double stamp = startTimeUs / 1e6;
    // The first frame of a source stands at or after where it started or was sent to (a late start drops the
    // frames before it): the difference is at most that.
    if (!m_timeBase)
        m_timeBase = stamp - m_firstFrameStreamTime;
    // While the clock runs, a frame reaches the main thread at or after its time, so the stamp less the position
    // then is at least the difference, and equals it for a frame taken on time. The largest of the first frames
    // played gives it, however late the busy start took the others. Only before the first seek: frames from
    // before a seek still arrive after it, against the new position.
    if (m_timeBaseSamples >= timeBaseSampleCount || m_player->playbackState() != QMediaPlayer::PlayingState)
        return;
    ++m_timeBaseSamples;
    const double atLeast = stamp - m_player->position() / 1000.0;
    m_timeBaseFloor = std::max(m_timeBaseFloor.value_or(atLeast), atLeast);
    // Only a full set of frames can tell: the few frames of a start that a pause cut short may all have come late.
    if (m_timeBaseSamples < timeBaseSampleCount)
        return;
    // Until now the offset is the first frame's, the upper bound. Bounds less than half a frame apart: the first
    // frame was the one at the start, and its offset is exact where the floor is only as good as the most punctual
    // frame. Further apart, frames before the first one shown were dropped.
    if (*m_timeBase - *m_timeBaseFloor >= m_frameDuration / 2)
        m_timeBase = m_timeBaseFloor;
}

std::optional<double> VideoInspectViewport::streamTime(qint64 startTimeUs) const
{
    if (startTimeUs < 0 || !m_timeBase)
        return std::nullopt;
    return startTimeUs / 1e6 - *m_timeBase;
}

void VideoInspectViewport::framePresented(qint64 startTimeUs)
{
    if (const std::optional<double> time = streamTime(startTimeUs))
        m_shownFrameTime = time;
    if (!m_hasPaintedFrame) {
        m_hasPaintedFrame = true;
        m_startBound->stop();
        Q_EMIT firstFramePainted();
    }
}

void VideoInspectViewport::play()
{
    m_wantsPlay = true;
    ++m_exactFrameRequest;
    m_exactFrameRest->stop();
    hideExactFrame();
    if (m_webMView)
        m_webMView->play();
    else if (m_player)
        m_player->play();
}

bool VideoInspectViewport::standsAtEnd() const
{
    return m_player && m_player->mediaStatus() == QMediaPlayer::EndOfMedia;
}

void VideoInspectViewport::pause()
{
    m_wantsPlay = false;
    if (m_webMView) {
        m_webMView->pause();
        return;
    }
    // A player that has played to its end is already still, on its last frame; pausing it there sends it back to
    // the start, so that the pane would show the first frame under a clock that names the last.
    if (m_player && !standsAtEnd())
        m_player->pause();
}

void VideoInspectViewport::seek(double seconds, std::function<void(double)> done)
{
    const double target = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    if (m_webMView) {
        QPointer<WebMVideoView> view(m_webMView);
        m_webMView->seek(target, [view, done, target] { done(view ? view->videoTime() : target); });
        return;
    }
    if (!m_player) {
        done(target);
        return;
    }
    const qint64 targetMs = qint64(std::llround(target * 1000));
    // Out of the end first (which goes back to the start): an ended player stands stopped and shows no seek.
    if (standsAtEnd())
        m_player->pause();
    m_arrivedFrameTime.reset();
    if (!m_timeBase)
        m_firstFrameStreamTime = target;
    m_timeBaseSamples = timeBaseSampleCount;
    PlayerSeek::seek(m_player, m_overlay->videoSink(), targetMs, this, [this, done, target](qint64 landedMs) {
        // Where it landed is the time of the frame the seek delivered; the player's position only repeats the
        // target. Without a frame (a time-out) the position is all the transport gets, but the picture still
        // shows where the player stood before, so the pane corrects it.
        const double landed = m_arrivedFrameTime.value_or(landedMs / 1000.0);
        requestExactFrame(target, m_arrivedFrameTime);
        done(landed);
    });
}

void VideoInspectViewport::requestExactFrame(double target, std::optional<double> landed)
{
    hideExactFrame();
    // The frame showing at the target begins at or before it. The player landed well when it shows that one: its
    // first frame after a seek may also be stamped with the target itself (clipped to where the seek began).
    const auto frameNumber = [this](double seconds) { return std::floor(seconds / m_frameDuration + 1e-3); };
    const double frameStart = frameNumber(target) * m_frameDuration;
    // While playing, the panes run on; only a paused pane that shows another frame than asked is corrected.
    if (m_wantsPlay || !m_url.isLocalFile() || (landed && frameNumber(*landed) == frameNumber(target)))
        return;
    const quint64 request = ++m_exactFrameRequest;
    m_exactFrameRest->disconnect(this);
    connect(m_exactFrameRest, &QTimer::timeout, this, [this, request, frameStart] {
        if (request != m_exactFrameRequest)
            return;
        VideoFrameCapture::grabExactFrame(m_url, frameStart, m_frameDuration, this,
            [this, request, frameStart](std::optional<QImage> image) {
                if (request != m_exactFrameRequest || m_wantsPlay || !image)
                    return;
                m_exactFrame->setImage(*image);
                m_shownFrameTime = frameStart;
            });
    });
    m_exactFrameRest->start();
}

void VideoInspectViewport::measureDuration()
{
    // The last frame that reached the sink: frames the overlay had no time to paint arrive all the same.
    const std::optional<double> last = m_arrivedFrameTime ? m_arrivedFrameTime : m_shownFrameTime;
    const std::optional<double> measured
        = VideoTransport::measuredDuration(m_player->duration() / 1000.0, last, m_frameDuration);
    if (!measured || (m_measuredDuration && std::abs(*m_measuredDuration - *measured) < m_frameDuration / 2))
        return;
    Logger::info(QStringLiteral("VideoInspectViewport: the video declares %1 s and ends at %2 s")
                     .arg(m_player->duration() / 1000.0)
                     .arg(*measured));
    m_measuredDuration = measured;
    if (onDurationMeasured)
        onDurationMeasured(*measured);
}

void VideoInspectViewport::standOnLastFrame()
{
    const double duration = this->duration();
    m_endFrameTime.reset();
    if (!(duration > 0))
        return;
    // A length learnt at the end is that last frame's own time plus a frame: its time stamp (a container rounds to
    // milliseconds) need not lie on the frame grid.
    const double last = m_measuredDuration
        ? std::max(0.0, *m_measuredDuration - m_frameDuration)
        : std::max(0.0, std::ceil(duration / m_frameDuration - 1e-3) - 1) * m_frameDuration;
    m_endFrameTime = last;
    // A busy machine drops late frames, the last ones too: the player may stop on a frame before the last. The
    // pane then shows the last frame from the file, so that it stands where the clock ends.
    if (!m_url.isLocalFile() || (m_shownFrameTime && std::abs(*m_shownFrameTime - last) < m_frameDuration / 2))
        return;
    const quint64 request = ++m_exactFrameRequest;
    VideoFrameCapture::grabExactFrame(m_url, last, m_frameDuration, this,
        [this, request, last](std::optional<QImage> image) {
            if (request != m_exactFrameRequest || !standsAtEnd() || !image)
                return;
            m_exactFrame->setImage(*image);
            m_shownFrameTime = last;
        });
}

void VideoInspectViewport::setFrameRate(double fps)
{
    if (std::isfinite(fps) && fps > 0)
        m_frameDuration = 1.0 / fps;
}

void VideoInspectViewport::hideExactFrame()
{
    m_exactFrame->setImage({});
}

bool VideoInspectViewport::isShowingExactFrame() const
{
    return !m_exactFrame->image().isNull();
}

double VideoInspectViewport::duration() const
{
    if (m_webMView)
        return m_webMView->videoDuration();
    if (m_measuredDuration)
        return *m_measuredDuration;
    return m_player ? m_player->duration() / 1000.0 : 0;
}

double VideoInspectViewport::time() const
{
    if (m_webMView)
        return m_webMView->videoTime();
    if (!m_player)
        return 0;
    // At the end the player's position says little (the duration, or the start once stopped); the pane stands on
    // the clip's last frame.
    if (standsAtEnd() && (m_endFrameTime || m_shownFrameTime))
        return m_endFrameTime ? *m_endFrameTime : *m_shownFrameTime;
    return m_player->position() / 1000.0;
}

void VideoInspectViewport::replaceSource(const QUrl &url)
{
    m_url = url;
    m_playerSource = url;
    endRepair();
    m_repairTried = false;
    m_playerReloads = 0;
    m_hasPaintedFrame = false;
    m_startBound->stop();
    m_measuredDuration.reset();
    m_timeBase.reset();
    m_timeBaseFloor.reset();
    // The source starts where the old one stood: a seek, whose frames teach nothing.
    m_timeBaseSamples = timeBaseSampleCount;
    clearFailure();
    setLoading(true);
    if (m_webMView) {
        // The new source goes on from where the old one stood, and so does the still shown until it plays.
        prepareWebMPoster(url, m_webMView->videoTime());
        m_webMView->replaceSource(url);
        return;
    }
    const qint64 position = m_player->position();
    m_firstFrameStreamTime = position / 1000.0;
    const bool wasPlaying = m_player->playbackState() == QMediaPlayer::PlayingState;
    m_readyReported = false;
    if (!givePlayer(url))
        return;
    boundStartStep(StartStep::player);
    PlayerSeek::seek(m_player, m_overlay->videoSink(), position, this, [this, wasPlaying](qint64) {
        if (wasPlaying)
            m_player->play();
    });
}

void VideoInspectViewport::setDropTarget(MediaDropCanvasView *target)
{
    m_dropTarget = target;
    MediaDropCanvasView::forwardDrops(this, target);
    if (m_webMView)
        m_webMView->setDropTarget(target);
}

void VideoInspectViewport::setDimmed(bool dimmed)
{
    m_dimmer->setVisible(dimmed);
}

bool VideoInspectViewport::isDimmed() const
{
    return !m_dimmer->isHidden();
}

bool VideoInspectViewport::isMuted() const
{
    if (m_webMView)
        return m_webMView->muted();
    return m_audio ? m_audio->isMuted() : true;
}

void VideoInspectViewport::setMuted(bool muted)
{
    if (m_webMView)
        m_webMView->setVideoMuted(muted);
    else if (m_audio)
        m_audio->setMuted(muted);
}

std::optional<QSizeF> VideoInspectViewport::naturalSize() const
{
    QSizeF size;
    if (m_webMView) {
        size = m_webMView->videoSize();
    } else if (m_overlay && m_overlay->hasFrame()) {
        size = m_overlay->frameSize();
    }
    if (size.width() > 0 && size.height() > 0)
        return size;
    return std::nullopt;
}

void VideoInspectViewport::resizeEvent(QResizeEvent *)
{
    layoutParts();
}

void VideoInspectViewport::layoutParts()
{
    const QRect bounds = rect();
    // The 2× zoom: the video views grow about the centre and the pane clips them.
    const QSize zoomed = (QSizeF(bounds.size()) * m_zoomScale).toSize();
    const QRect video(bounds.center() - QPoint(zoomed.width() / 2, zoomed.height() / 2), zoomed);
    if (m_overlay) {
        m_overlay->setGeometry(bounds);
        m_overlay->setZoomScale(m_zoomScale);
    }
    if (m_webMView)
        m_webMView->setGeometry(video);
    if (m_poster)
        m_poster->setGeometry(bounds);
    m_exactFrame->setGeometry(video);
    m_dimmer->setGeometry(bounds);
    const QPointF centre = QRectF(bounds).center();
    m_loadingView->setGeometry(QRectF(centre.x() - 80, centre.y() - 86.5, 160, 173).toRect());
    // The mark, its reason and Retry stand as one block about the centre.
    const int reasonWidth = std::max(0, std::min(bounds.width() - 32, 360));
    const int reasonHeight = m_failureReason->isHidden() ? 0 : m_failureReason->heightForWidth(reasonWidth);
    const QSize retry = m_retryButton->sizeHint().expandedTo(QSize(96, 28));
    const double block = 170 + (reasonHeight > 0 ? 8 + reasonHeight : 0) + 12 + retry.height();
    const double top = m_retryButton->isHidden() ? centre.y() - 85 : centre.y() - block / 2;
    m_failureView->setGeometry(QRectF(centre.x() - 85, top, 170, 170).toRect());
    m_failureReason->setGeometry(QRectF(centre.x() - reasonWidth / 2.0, top + 178, reasonWidth, reasonHeight).toRect());
    const double retryTop = top + 170 + (reasonHeight > 0 ? 8 + reasonHeight : 0) + 12;
    m_retryButton->setGeometry(
        QRectF(centre.x() - retry.width() / 2.0, retryTop, retry.width(), retry.height()).toRect());
}

void VideoInspectViewport::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && onActionMenu) {
        onActionMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton && onActivate)
        onActivate();
    QWidget::mousePressEvent(event);
}

void VideoInspectViewport::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt reports the second click of a burst here and a third as a press again: exactly two zoom.
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    m_zoomScale = m_zoomScale > 1.01 ? 1.0 : 2.0;
    layoutParts();
}

void VideoInspectViewport::captureThumbnail(std::function<void(std::optional<QImage>)> completion)
{
    if (m_webMView) {
        m_webMView->captureThumbnail(std::move(completion));
        return;
    }
    VideoComparePane::captureThumbnail(std::move(completion));
}

std::optional<double> VideoInspectViewport::shownFrameStart() const
{
    if (isShowingExactFrame())
        return m_shownFrameTime;
    return m_overlay ? streamTime(m_overlay->currentFrame().startTime()) : std::nullopt;
}

void VideoInspectViewport::captureFrame(double seconds, std::function<void(std::optional<QImage>)> completion)
{
    // A page or stream player shows its own position, which the pause or seek before a capture has set.
    if (m_webMView) {
        m_webMView->captureFrame(std::move(completion));
        return;
    }
    seconds = std::max(seconds, 0.0);
    // The frame on screen, when its stamp and the time asked agree on it, is taken as it is: the exact paused
    // frame, or the last frame from the player, at its decoded size. Anything else (no frame yet, a pane standing
    // elsewhere, a stamp that cannot be told from its neighbour's) is grabbed from the file.
    const std::optional<double> start = shownFrameStart();
    if (start && VideoFrameCapture::isFrameShownAt(*start, seconds, m_frameDuration)) {
        if (isShowingExactFrame()) {
            Dispatch::main(this, [shown = m_exactFrame->image(), completion = std::move(completion)] {
                completion(shown);
            });
        } else {
            VideoFrameCapture::convertShownFrame(
                m_overlay->currentFrame(), m_overlay->rotation(), this, std::move(completion));
        }
        return;
    }
    // A pane of a pair has just been sent to the time: the frame that seek brings, when it is the one asked for,
    // mostly arrives before ffmpeg's. Whichever comes first is taken.
    struct Race {
        bool done = false;
        QMetaObject::Connection arrival;
        std::function<void(std::optional<QImage>)> completion;
    };
    auto race = std::make_shared<Race>();
    race->completion = std::move(completion);
    const auto finish = [race](std::optional<QImage> image) {
        if (race->done)
            return;
        race->done = true;
        QObject::disconnect(race->arrival);
        race->completion(std::move(image));
    };
    if (m_overlay) {
        race->arrival = connect(m_overlay, &PassthroughVideoOverlay::frameArrived, this,
            [this, race, seconds, finish](qint64 stamp) {
                const std::optional<double> start = streamTime(stamp);
                if (race->done || !start || !VideoFrameCapture::isFrameShownAt(*start, seconds, m_frameDuration))
                    return;
                QObject::disconnect(race->arrival);
                VideoFrameCapture::convertShownFrame(m_overlay->currentFrame(), m_overlay->rotation(), this,
                    [finish](std::optional<QImage> image) {
                        if (image)
                            finish(std::move(image));
                    });
            });
    }
    VideoFrameCapture::grabExactFrame(m_url, seconds, m_frameDuration, this, finish);
}
