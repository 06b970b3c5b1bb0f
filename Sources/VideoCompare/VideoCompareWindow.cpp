#include "VideoCompare/VideoCompareWindow.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/ScreenManager.h"
#include "Detection/ImageFormatSupport.h"
#include "Detection/PathDetector.h"
#include "History/HistoryManager.h"
#include "Inspect/ImageInspectWindow.h"
#include "Inspect/InspectChrome.h"
#include "Media/MeasuredVideoLengths.h"
#include "Media/RemoteMediaDiskCache.h"
#include "Platform/Compositor.h"
#include "Platform/WindowHints.h"
#include "UI/MediaDropCanvasView.h"
#include "UI/PanelStyle.h"
#include "UI/RoundedWindowShape.h"
#include "UI/TrafficLightButton.h"
#include "VideoCompare/VideoFilmstripView.h"
#include "VideoCompare/VideoInspectChromeLayout.h"
#include "VideoCompare/VideoComparePane.h"
#include "VideoCompare/VideoInspectViewport.h"
#include "VideoCompare/VideoMetadataLoader.h"
#include "VideoCompare/VideoPlaybackBar.h"
#include "VideoCompare/VideoTransport.h"
#include "VideoCompare/WarmVideoTimeline.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace {

// X11's Lock modifier in a key event's native modifier state: Caps Lock.
constexpr quint32 x11LockMask = 1u << 1;
constexpr QSize minimumContentSize(320, 488);
// X11 reports no live resize: resize events this close together count as one.
constexpr int liveResizeGapMs = 200;

QString sizeText(double value)
{
    return QString::number(std::round(value), 'f', 1);
}

} // namespace

std::unique_ptr<VideoCompareWindow> VideoCompareWindow::create(const QList<MediaInfo> &infos, int focusedIndex,
    bool startsInCompare, Actions actions, PaneFactory makePane, QWidget *parent)
{
    QList<MediaInfo> videos;
    for (const MediaInfo &info : infos)
        if (info.kind() == MediaInfo::Kind::video)
            videos << info;
    if (videos.isEmpty())
        return nullptr;
    if (!makePane) {
        makePane = [](int index, const QUrl &url, QWidget *parent) -> VideoComparePane * {
            return new VideoInspectViewport(index, url, parent);
        };
    }
    return std::unique_ptr<VideoCompareWindow>(
        new VideoCompareWindow(videos, focusedIndex, startsInCompare, std::move(actions), std::move(makePane), parent));
}

VideoCompareWindow::VideoCompareWindow(const QList<MediaInfo> &videos, int focusedIndex, bool startsInCompare,
    Actions actions, PaneFactory makePane, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_infos(videos)
    , m_durations(videos.size(), 0)
    , m_videoMetadata(videos.size())
    , m_selection(VideoCompareSelection::initial(int(videos.size()), focusedIndex, startsInCompare))
    , m_actions(std::move(actions))
    , m_makePane(std::move(makePane))
    , m_pathDetector(std::make_unique<PathDetector>())
    , m_transport(new VideoTransport(this))
    , m_metadataLoader(new VideoMetadataLoader(this))
{
    setWindowTitle(LanguageService::tr("Video Inspect"));
    setMinimumSize(minimumContentSize);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, PanelStyle::inspectCanvas());
    setPalette(palette);
    setAutoFillBackground(true);
    // Rounded corners need a compositor; a bare X server would show the cut-off corners black.
    if (Compositor::isRunning())
        new RoundedWindowShape(this, 16);
    setGeometry(ScreenManager::initialDesignFrame(QCursor::pos()).toAlignedRect());
    m_programmaticResize.start();
    WindowHints::setOnAllDesktops(this, true);

    widgetComparePair = [this](const QList<MediaInfo> &, int focused) { return widgetResultPair(focused); };
    setWidgetRuns(VideoWidgetRuns::live());

    m_transport->onTimeline = [this](double maximum, double value, const QString &current, const QString &duration) {
        m_timeline->setMaximum(maximum);
        m_timeline->setValue(value);
        // Most updates change no text (a second is 30 of them): only a changed text is measured. One that outgrows
        // its label (a long video, a lying one) widens it; it shrinks back with the text.
        if (current == m_currentLabel->text() && duration == m_durationLabel->text())
            return;
        m_currentLabel->setText(current);
        m_durationLabel->setText(duration);
        if (m_currentLabel->width() != timeLabelWidth(current, 42) || m_durationLabel->width() != timeLabelWidth(duration, 52))
            placeTransportBar();
    };
    m_transport->onPlayButtonLook = [this](bool playing) {
        if (playing) {
            m_playButton->setDesignIconName(QStringLiteral("VideoInspectPause"));
        } else {
            m_playButton->setSymbol(QStringLiteral("play.fill"));
        }
        const QString tip = LanguageService::tr(playing ? "Pause" : "Play");
        m_playButton->setToolTip(tip);
        m_playButton->setAccessibleName(tip);
    };
    m_metadataLoader->onLoaded = [this](int index, quint64 generation, const VideoMetadataLoader::Facts &facts) {
        applyFacts(index, generation, facts.duration, facts.metadata, facts.dimensions, facts.fileSize);
    };

    m_liveResize = new QTimer(this);
    m_liveResize->setSingleShot(true);
    m_liveResize->setInterval(liveResizeGapMs);
    connect(m_liveResize, &QTimer::timeout, this, &VideoCompareWindow::liveResizeEnded);

    buildUI();
    // The window sees keys before any of its views: Space must reach the transport, not a focused button.
    qApp->installEventFilter(this);
}

VideoCompareWindow::~VideoCompareWindow()
{
    qApp->removeEventFilter(this);
    runClosingSequence();
}

QString VideoCompareWindow::formatTime(double seconds)
{
    return VideoTransport::formatTime(seconds);
}

InspectToolbarButton *VideoCompareWindow::makeToolbarButton(
    const QString &symbol, const QString &tooltip, const QString &designIcon, std::function<void()> action)
{
    auto *button = new InspectToolbarButton(symbol, LanguageService::translation(tooltip), m_toolbar);
    button->setUsesVexlaStyle(true);
    button->setBorderlessVexlaTile(true);
    button->setAccessibleName(button->toolTip());
    button->setCornerRadius(9);
    if (!designIcon.isEmpty())
        button->setDesignIconName(designIcon);
    if (action)
        connect(button, &QAbstractButton::clicked, this, std::move(action));
    return button;
}

void VideoCompareWindow::buildUI()
{
    m_canvas = new MediaDropCanvasView(this);
    m_canvas->setAutoFillBackground(true);
    m_canvas->setPalette(palette());
    // Images are judged by the program's own image list (HEIC, AVIF, JXL, camera raw…), the one the detector uses
    // for the dropped file, not only by what Qt's plug-ins read.
    m_canvas->acceptsExtension = [](const QString &extension) {
        return MediaDropCanvasView::videoExtensions().contains(extension) || ImageFormatSupport::supports(extension);
    };
    m_canvas->acceptsImageData = true;
    QPointer<VideoCompareWindow> self(this);
    m_canvas->onDrop = [self](const QUrl &url, const QPointF &point) {
        if (self)
            self->handleDroppedResource(url, point);
    };

    m_identityBar = new VexlaInspectTitlebar(m_canvas);
    m_closeTrafficButton = new TrafficLightButton(QColor(0xED, 0x6A, 0x5E), [this] { close(); }, m_identityBar);
    m_minimizeTrafficButton
        = new TrafficLightButton(QColor(0xF4, 0xBF, 0x4F), [this] { showMinimized(); }, m_identityBar);
    m_zoomTrafficButton = new TrafficLightButton(QColor(0x61, 0xC5, 0x54),
        [this] { isMaximized() ? showNormal() : showMaximized(); }, m_identityBar);

    m_toolbar = new VideoPlaybackBar(m_canvas);
    m_captureButton = makeToolbarButton(QStringLiteral("camera"), QStringLiteral("Capture frame"),
        QStringLiteral("VideoInspectCapture"), {});
    m_focusButton = makeToolbarButton(QStringLiteral("play.rectangle"), QStringLiteral("Focus"),
        QStringLiteral("VideoInspectFocus"), [this] { focusTapped(); });
    m_compareButton = makeToolbarButton(QStringLiteral("rectangle.split.2x1"), QStringLiteral("Compare"),
        QStringLiteral("ToolbarCompare"), [this] { compareTapped(); });
    m_widgetMarketButton = makeToolbarButton(QStringLiteral("square.grid.2x2"), QStringLiteral("Widget Market"),
        QStringLiteral("ToolbarGrid"), {});
    m_moreButton = makeToolbarButton(
        QStringLiteral("ellipsis"), QStringLiteral("More"), QStringLiteral("VideoInspectMore"), {});
    buildMenuControls();

    m_playbackBar = new VideoPlaybackBar(m_canvas);
    m_playButton = new InspectToolbarButton(QStringLiteral("play.fill"), LanguageService::tr("Play"), m_playbackBar);
    m_playButton->setUsesVexlaStyle(true);
    m_playButton->setBorderlessVexlaTile(true);
    m_playButton->setAccessibleName(m_playButton->toolTip());
    m_playButton->setCornerRadius(9);
    m_playButton->setActive(true);
    connect(m_playButton, &QAbstractButton::clicked, this, &VideoCompareWindow::playTapped);
    m_timeline = new WarmVideoTimeline(m_playbackBar);
    m_timeline->onChange = [self](double seconds) {
        if (self)
            self->m_transport->seek(seconds);
    };
    m_currentLabel = new VideoTimeLabel(QStringLiteral("00:00"), m_playbackBar);
    m_separatorLabel = new VideoTimeLabel(QStringLiteral("/"), m_playbackBar);
    m_durationLabel = new VideoTimeLabel(QStringLiteral("00:00"), m_playbackBar);

    m_canvasBorder = new InspectNonHitTestingView(m_canvas);
    m_canvasBorder->setBorder(QColor::fromRgbF(1, 1, 1, 0.22), 1);
    m_canvasBorder->setCornerRadius(Compositor::isRunning() ? 16 : 0);
    buildFilmstripAndInfo();
    buildWidgetRunsUI();
    holdThumbnailsWhilePanesStart();

    render();
}

void VideoCompareWindow::appendItem(const MediaInfo &item)
{
    m_infos << item;
    m_durations << 0;
    m_videoMetadata << std::nullopt;
}

void VideoCompareWindow::render()
{
    ++m_generation;
    renderMenuState();
    m_transport->reset({});
    for (VideoComparePane *pane : std::as_const(m_viewports)) {
        pane->pause();
        pane->hide();
        pane->deleteLater();
    }
    m_viewports.clear();

    const QList<int> shown = activeIndices();
    // Before the panes: a WebM pane starts its stream at once, and the probe should not queue behind it.
    probeWebMSizes();
    QList<VideoTransportPane *> panes;
    for (int index : shown) {
        VideoComparePane *pane = m_makePane(index, m_infos[index].url(), m_canvas);
        pane->setDropTarget(m_canvas);
        QPointer<VideoCompareWindow> self(this);
        QPointer<VideoComparePane> weakPane(pane);
        pane->onActivate = [self, index] {
            if (!self)
                return;
            self->m_selection.activeCompareSlot = self->m_selection.slotOf(index);
            self->redim();
            self->refreshInfoPanel();
        };
        pane->onActionMenu = [self, index](const QPoint &globalPosition) {
            if (!self)
                return;
            if (self->m_selection.compareIndices) {
                self->m_selection.activeCompareSlot = self->m_selection.slotOf(index);
                self->redim();
                self->refreshInfoPanel();
            }
            self->presentMuteMenu(globalPosition);
        };
        const int paneNumber = int(panes.size());
        const quint64 generation = m_generation;
        pane->onReady = [self, weakPane, paneNumber, generation] {
            // A player stopped while the window is destroyed reports once more: its sibling panes may be gone.
            if (!self || !weakPane || self->m_closed || generation != self->m_generation)
                return;
            self->fitWindowToActiveVideosIfNeeded();
            self->layoutContent();
            // Starts the pane while playing; the render's first start waits until every pane is ready.
            self->m_transport->paneReady(paneNumber);
        };
        pane->onWebMMetadata = [self, index](double duration, const QSizeF &size) {
            if (!self || index < 0 || index >= self->m_infos.size())
                return;
            self->m_durations[index] = std::isfinite(duration) && duration > 0 ? duration : 0;
            if (size.width() > 0 && size.height() > 0)
                self->m_infos[index].dimensions = size;
            self->updatePaneDurations();
            self->m_transport->updateTimeline();
            self->layoutContent();
            self->refreshInfoPanel();
        };
        pane->onTimeUpdate = [self, paneNumber](double seconds) {
            if (self)
                self->m_transport->reportTime(paneNumber, seconds);
        };
        pane->onDurationMeasured = [self, index](double duration) {
            if (!self || index < 0 || index >= self->m_durations.size() || index >= self->m_infos.size())
                return;
            self->m_durations[index] = duration;
            self->m_measuredDurations.insert(self->m_infos[index].url(), duration);
            // Every other view of the video's length (History, a later window) shows what was measured.
            if (self->m_infos[index].url().isLocalFile())
                MeasuredVideoLengths::shared().record(self->m_infos[index].url().toLocalFile(), duration);
            self->updatePaneDurations();
            self->m_transport->updateTimeline();
            self->refreshInfoPanel();
        };
        pane->onEnded = [self] {
            if (self)
                self->m_transport->reportEnded();
        };
        // A WebM tile cannot read its own first frame: it takes the pane's poster, or else a still of the pane
        // 0.8 s after its first frame, whichever comes first, once per render.
        auto thumbnailPending = std::make_shared<bool>(true);
        pane->onWebMPosterReady = [self, index, thumbnailPending](const QImage &poster) {
            if (!self || !*thumbnailPending)
                return;
            *thumbnailPending = false;
            self->setFilmstripThumbnail(index, poster);
        };
        pane->onWebMFrameReady = [self, weakPane, index, thumbnailPending] {
            QTimer::singleShot(webMSnapshotDelayMs, self, [self, weakPane, index, thumbnailPending] {
                if (!self || !*thumbnailPending)
                    return;
                *thumbnailPending = false;
                if (!weakPane)
                    return;
                weakPane->captureThumbnail([self, index](std::optional<QImage> image) {
                    if (self && image)
                        self->setFilmstripThumbnail(index, *image);
                });
            });
        };
        connect(pane, &VideoComparePane::firstFramePainted, this, [this] {
            if (std::all_of(m_viewports.cbegin(), m_viewports.cend(),
                    [](const VideoComparePane *p) { return p->hasPaintedFrame(); }))
                Q_EMIT panesPainted();
        });
        m_viewports << pane;
        panes << pane;
        pane->show();

        if (!m_infos[index].isLocal()) {
            // The pane starts on the address itself and moves to the cached copy once it is there.
            // The copy also gives the item's filmstrip tile its first frame, whichever render is current.
            const QUrl remote = m_infos[index].url();
            RemoteMediaDiskCache::shared().downloadIfNeeded(
                remote, [self, weakPane, generation, remote](std::optional<QUrl> local) {
                    if (!self || !local)
                        return;
                    self->m_filmstrip->reloadMissingThumbnails(remote);
                    if (weakPane && self->m_generation == generation)
                        weakPane->replaceSource(*local);
                });
        }
    }
    m_transport->reset(panes);
    redim();

    m_identityBar->raise();
    m_playbackBar->raise();
    m_toolbar->raise();
    renderFilmstrip();
    m_canvasBorder->raise();
    updateWidgetTaskIndicators();

    const bool focus = m_selection.mode == VideoCompareMode::focus;
    m_focusButton->setEnabled(true);
    m_compareButton->setEnabled(m_infos.size() > 1);
    m_focusButton->setActive(focus);
    m_compareButton->setActive(!focus);

    fitWindowToActiveVideosIfNeeded();
    updatePaneDurations();
    m_transport->updateTimeline();
    layoutContent();
    loadDurations();
    m_transport->startAll();
}

void VideoCompareWindow::probeWebMSizes()
{
    // A WebM pane reports its size only once its stream plays, seconds after the window would have shown. The
    // window's first fit needs it sooner: the file's probe gives it (the pane's report replaces it later).
    QPointer<VideoCompareWindow> self(this);
    for (int index : activeIndices()) {
        const MediaInfo &item = m_infos[index];
        if (item.dimensions || !item.isLocal() || !VideoMetadataLoader::isWebM(item.url()))
            continue;
        VideoMetadataLoader::probeShared(item.url(), this, [self, index](const VideoMetadataLoader::Probed &probed) {
            if (!self || self->m_closed || index >= self->m_infos.size() || self->m_infos[index].dimensions)
                return;
            const std::optional<QSizeF> size = probed.result.size;
            if (!size || size->width() <= 0 || size->height() <= 0) {
                self->sizeAnswered(index);
                return;
            }
            self->m_infos[index].dimensions = size;
            self->fitWindowToActiveVideosIfNeeded();
            self->layoutContent();
        });
    }
}

void VideoCompareWindow::redim()
{
    const bool compare = m_selection.mode == VideoCompareMode::compare;
    for (int slot = 0; slot < m_viewports.size(); ++slot)
        m_viewports[slot]->setDimmed(compare && slot != m_selection.activeCompareSlot);
}

void VideoCompareWindow::focusTapped()
{
    m_selection.mode = VideoCompareMode::focus;
    stopAndRender();
}

void VideoCompareWindow::compareTapped()
{
    std::optional<std::pair<int, int>> pair;
    if (widgetComparePair)
        pair = widgetComparePair(m_infos, m_selection.focusedIndex);
    if (!m_selection.compare(int(m_infos.size()), pair))
        return;
    stopAndRender();
}

void VideoCompareWindow::selectVideo(int index)
{
    if (!m_selection.select(index, int(m_infos.size())))
        return;
    stopAndRender();
}

void VideoCompareWindow::playTapped()
{
    m_transport->playTapped();
}

void VideoCompareWindow::replayTapped()
{
    m_transport->replay();
}

void VideoCompareWindow::pausePlayback()
{
    m_transport->pausePlayback();
}

void VideoCompareWindow::stopAndRender()
{
    pausePlayback();
    render();
}

void VideoCompareWindow::cancelOperation()
{
    if (m_selection.mode == VideoCompareMode::compare) {
        m_selection.mode = VideoCompareMode::focus;
        stopAndRender();
        return;
    }
    close();
}

void VideoCompareWindow::updatePaneDurations()
{
    QList<double> durations;
    const QList<int> shown = activeIndices();
    for (int slot = 0; slot < m_viewports.size(); ++slot) {
        const int index = slot < shown.size() ? shown[slot] : m_selection.focusedIndex;
        durations << (index >= 0 && index < m_durations.size() ? m_durations[index] : 0);
    }
    m_transport->setPaneDurations(durations);
}

void VideoCompareWindow::loadDurations()
{
    m_metadataLoader->load(m_infos, m_generation);
}

void VideoCompareWindow::applyFacts(int index, quint64 generation, double duration,
    const VideoTechnicalMetadata &metadata, const std::optional<QSizeF> &dimensions,
    const std::optional<qint64> &fileSize)
{
    if (m_closed || generation != m_generation || index < 0 || index >= m_infos.size())
        return;
    // A non-finite or negative duration counts as not arrived: nothing past here converts it to an integer. A pane
    // that played the video to its end knows better than the file.
    m_durations[index] = m_measuredDurations.value(m_infos[index].url(), std::isfinite(duration) && duration > 0 ? duration : 0);
    m_videoMetadata[index] = metadata;
    if (metadata.fps)
        for (VideoComparePane *pane : std::as_const(m_viewports))
            if (pane->index() == index)
                pane->setFrameRate(*metadata.fps);
    if (dimensions && !m_infos[index].dimensions)
        m_infos[index].dimensions = dimensions;
    if (fileSize && !m_infos[index].fileSize)
        m_infos[index].fileSize = fileSize;
    updatePaneDurations();
    fitWindowToActiveVideosIfNeeded();
    sizeAnswered(index);
    m_transport->updateTimeline();
    layoutContent();
    refreshInfoPanel();
}

std::optional<QSizeF> VideoCompareWindow::naturalSizeOfSlot(int slot) const
{
    const QList<int> shown = activeIndices();
    if (slot < 0 || slot >= shown.size())
        return std::nullopt;
    const MediaInfo &item = m_infos[shown[slot]];
    if (item.dimensions) {
        if (item.dimensions->width() > 0 && item.dimensions->height() > 0)
            return item.dimensions;
        return std::nullopt;
    }
    if (slot < m_viewports.size())
        return m_viewports[slot]->naturalSize();
    return std::nullopt;
}

QSizeF VideoCompareWindow::fitTarget(VideoCompareMode mode, const QList<QSizeF> &sizes)
{
    if (sizes.isEmpty())
        return {};
    if (mode == VideoCompareMode::compare && sizes.size() == 2) {
        const double height = std::max(sizes[0].height(), sizes[1].height());
        double width = 2;
        for (const QSizeF &size : sizes)
            width += height * size.width() / std::max(size.height(), 1.0);
        return QSizeF(width, height);
    }
    return sizes.first();
}

QString VideoCompareWindow::fitSignature(VideoCompareMode mode, const QSizeF &target)
{
    return QStringLiteral("%1-%2x%3")
        .arg(mode == VideoCompareMode::focus ? QStringLiteral("focus") : QStringLiteral("compare"),
            sizeText(target.width()), sizeText(target.height()));
}

QSizeF VideoCompareWindow::fittedContentSize(VideoCompareMode mode, const QSizeF &target, const QSizeF &visible)
{
    QSizeF base = target;
    if (mode == VideoCompareMode::focus)
        base = target.width() / target.height() < 1 ? QSizeF(560, 900) : QSizeF(1120, 700);
    const double scale = std::min({visible.width() * 0.96 / base.width(), visible.height() * 0.96 / base.height(), 1.0});
    return QSizeF(std::max<double>(minimumContentSize.width(), base.width() * scale),
        std::max<double>(minimumContentSize.height(), base.height() * scale));
}

void VideoCompareWindow::fitWindowToActiveVideosIfNeeded()
{
    QList<QSizeF> sizes;
    for (int slot = 0; slot < activeIndices().size(); ++slot) {
        const std::optional<QSizeF> size = naturalSizeOfSlot(slot);
        if (!size)
            return;
        sizes << *size;
    }
    if (sizes.isEmpty())
        return;
    const QSizeF target = fitTarget(m_selection.mode, sizes);
    const QString signature = fitSignature(m_selection.mode, target);
    if (signature == m_fittedVideoSignature)
        return;
    const bool refit = !m_fittedVideoSignature.isEmpty();
    m_fittedVideoSignature = signature;
    if (m_liveResize->isActive() || isMaximized() || isFullScreen())
        return;
    const QRect frame = geometry();
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect visible = screen->availableGeometry();
    const QSize content = fittedContentSize(m_selection.mode, target, visible.size()).toSize();
    QRect fitted(QPoint(), content);
    // The first fit centres the window where its initial frame stood, centred on the screen. After that the window
    // stands where the user put it: a refit of a shown window keeps its top-left corner and moves it only as far as
    // the screen needs.
    if (refit && isVisible())
        fitted.moveTopLeft(frame.topLeft());
    else
        fitted.moveCenter(frame.center());
    fitted.moveLeft(std::clamp(fitted.left(), visible.left(), std::max(visible.left(), visible.right() + 1 - fitted.width())));
    fitted.moveTop(std::clamp(fitted.top(), visible.top(), std::max(visible.top(), visible.bottom() + 1 - fitted.height())));
    m_requestedSize = fitted.size();
    m_programmaticResize.restart();
    setGeometry(ScreenManager::clampedToVisible(QRectF(fitted)).toAlignedRect());
    // Fitted before the first show: it may map now, at this frame.
    if (m_showPending)
        QTimer::singleShot(0, this, [this] { finishPendingShow(); });
}

void VideoCompareWindow::layoutContent()
{
    const QSize size = this->size();
    if (size.width() <= 0 || size.height() <= 0)
        return;
    m_canvas->setGeometry(rect());
    m_canvasBorder->setGeometry(m_canvas->rect());
    m_identityBar->setGeometry(0, 0, size.width(), 44);
    const double width = layoutInfoPanel(size);
    const double height = size.height();
    m_closeTrafficButton->setGeometry(20, 18, 12, 12);
    m_minimizeTrafficButton->setGeometry(46, 18, 12, 12);
    m_zoomTrafficButton->setGeometry(72, 18, 12, 12);

    const VideoInspectChromeLayout layout(QSizeF(width, height), int(m_infos.size()));
    m_toolbar->setGeometry(layout.toolbarFrame.toRect());
    const QList<InspectToolbarButton *> buttons
        = {m_captureButton, m_focusButton, m_compareButton, m_widgetMarketButton, m_moreButton};
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setGeometry(14 + 52 * i, 8, 38, 38);
        buttons[i]->setSymbolPointSize(18);
    }

    const QList<int> shown = activeIndices();
    if (m_selection.mode == VideoCompareMode::compare && shown.size() == 2 && m_viewports.size() == 2) {
        const double half = std::max((width - 2) * 0.5, 1.0);
        const double middle = width / 2;
        for (int slot = 0; slot < 2; ++slot) {
            QSizeF fitted(half, height);
            if (const std::optional<QSizeF> natural = naturalSizeOfSlot(slot)) {
                const double k = std::min(half / natural->width(), height / natural->height());
                fitted = *natural * k;
            }
            const double x = slot == 0 ? middle - 1 - fitted.width() : middle + 1;
            m_viewports[slot]->setGeometry(
                QRectF(x, height / 2 - fitted.height() / 2, fitted.width(), fitted.height()).toRect());
        }
    } else {
        for (int slot = 0; slot < m_viewports.size(); ++slot)
            m_viewports[slot]->setGeometry(slot == 0 ? QRect(0, 0, int(width), int(height)) : QRect());
    }

    placeTransportBar();
    m_filmstrip->setGeometry(layout.filmstripFrame.toRect());
    layoutWidgetRuns(width, layout.toolbarFrame);
}

int VideoCompareWindow::timeLabelWidth(const QString &text, int designWidth)
{
    return std::max(designWidth, VideoTimeLabel::textWidth(text));
}

void VideoCompareWindow::placeTransportBar()
{
    const QSize size = this->size();
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const double width = size.width() - (m_infoVisible ? infoPanelWidth(size.width()) : 0);
    const VideoInspectChromeLayout layout(QSizeF(width, size.height()), int(m_infos.size()),
        VideoTimeLabel::textWidth(m_currentLabel->text()), VideoTimeLabel::textWidth(m_durationLabel->text()));
    m_playbackBar->setGeometry(layout.playbackBarFrame.toRect());
    m_playButton->setGeometry(16, 13, 38, 38);
    m_playButton->setSymbolPointSize(18);
    m_timeline->setGeometry(layout.timelineFrame.toRect());
    m_currentLabel->setGeometry(layout.currentLabelFrame.toRect());
    m_separatorLabel->setGeometry(layout.separatorLabelFrame.toRect());
    m_durationLabel->setGeometry(layout.durationLabelFrame.toRect());
}

void VideoCompareWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Showing the window and our own fits are no user resize; the window manager may answer them late.
    if (isVisible() && event->size() != m_requestedSize && m_programmaticResize.elapsed() > liveResizeGapMs)
        m_liveResize->start();
    if (m_layoutScheduled)
        return;
    m_layoutScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_layoutScheduled = false;
        layoutContent();
    });
}

void VideoCompareWindow::showEvent(QShowEvent *event)
{
    m_programmaticResize.restart();
    QWidget::showEvent(event);
}

void VideoCompareWindow::setVisible(bool visible)
{
    if (!visible) {
        m_showPending = false;
        QWidget::setVisible(false);
        return;
    }
    if (m_hasBeenShown || !m_fittedVideoSignature.isEmpty() || m_closed) {
        m_hasBeenShown = true;
        QWidget::setVisible(true);
        return;
    }
    // Shown now, the window would map at its initial frame and jump to the videos' size a moment later. The probe
    // is on its way: the show waits for the fit, or for the probe's answer without a size, and falls back to the
    // initial frame after the limit.
    if (m_showPending)
        return;
    m_showPending = true;
    const QList<int> shown = activeIndices();
    const bool remote = std::any_of(shown.cbegin(), shown.cend(),
        [this](int index) { return !m_infos[index].isLocal() && !m_infos[index].dimensions; });
    QTimer::singleShot(remote ? firstShowWaitMs : firstShowLimitMs, this, [this] { finishPendingShow(); });
}

void VideoCompareWindow::sizeAnswered(int index)
{
    m_sizeAnswered.insert(index);
    if (!m_showPending)
        return;
    const QList<int> shown = activeIndices();
    const bool waiting = std::any_of(shown.cbegin(), shown.cend(), [this](int shownIndex) {
        const MediaInfo &item = m_infos[shownIndex];
        return !item.dimensions && (!item.isLocal() || !m_sizeAnswered.contains(shownIndex));
    });
    if (!waiting)
        QTimer::singleShot(0, this, [this] { finishPendingShow(); });
}

void VideoCompareWindow::finishPendingShow()
{
    if (!m_showPending)
        return;
    m_showPending = false;
    m_hasBeenShown = true;
    QWidget::setVisible(true);
    // The opener raised and activated a window that was not mapped yet.
    raise();
    activateWindow();
}

void VideoCompareWindow::liveResizeEnded()
{
    layoutContent();
}

std::optional<MediaInfo> VideoCompareWindow::pastedRemoteVideo() const
{
    const std::optional<QString> text = ImageInspectWindow::clipboardText();
    if (!text)
        return std::nullopt;
    for (const DetectedPath &path : m_pathDetector->detectAll(*text)) {
        const std::optional<MediaInfo> item = MediaInfo::from(path);
        if (item && item->kind() == MediaInfo::Kind::video && !item->isLocal())
            return item;
    }
    return std::nullopt;
}

bool VideoCompareWindow::takesPaste() const
{
    return pastedRemoteVideo().has_value();
}

bool VideoCompareWindow::pasteRemoteVideoFromClipboard()
{
    const std::optional<MediaInfo> item = pastedRemoteVideo();
    if (!item)
        return false;
    HistoryManager::shared().record(
        QString(), {DetectedPath(DetectedPath::Kind::remoteVideo, item->url())});
    const QString key = item->url().adjusted(QUrl::None).toString();
    int found = -1;
    for (int index = 0; index < m_infos.size(); ++index) {
        if (m_infos[index].url().toString() == key) {
            found = index;
            break;
        }
    }
    if (found < 0) {
        appendItem(*item);
        found = int(m_infos.size()) - 1;
    }
    m_selection.focusedIndex = found;
    m_selection.mode = VideoCompareMode::focus;
    m_selection.compareIndices.reset();
    stopAndRender();
    Logger::info(QStringLiteral("VideoCompareWindow: pasted remote video"));
    return true;
}

void VideoCompareWindow::handleDroppedResource(const QUrl &url, const QPointF &point)
{
    std::optional<MediaInfo> item;
    if (url.isLocalFile()) {
        item = MediaInfo::from(m_pathDetector->localKind(url.toLocalFile()));
    } else {
        for (const DetectedPath &path : m_pathDetector->detectAll(url.toString())) {
            item = MediaInfo::from(path);
            if (item)
                break;
        }
    }
    if (!item) {
        Logger::info(QStringLiteral("VideoCompareWindow: a drop that is no video or picture was ignored"));
        return;
    }
    if (item->kind() == MediaInfo::Kind::video) {
        handleDroppedVideo(item->url(), point);
    } else if (item->kind() == MediaInfo::Kind::image) {
        Logger::info(QStringLiteral("VideoCompareWindow: a dropped picture goes to the image inspector"));
        m_actions.openImage(*item);
    }
}

void VideoCompareWindow::handleDroppedVideo(const QUrl &url, const QPointF &point)
{
    const bool local = url.isLocalFile();
    const QUrl recorded = local ? QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile())) : url;
    HistoryManager::shared().record(QString(),
        {DetectedPath(local ? DetectedPath::Kind::localVideo : DetectedPath::Kind::remoteVideo, recorded)});
    appendItem(MediaInfo(url, local, MediaInfo::Kind::video));
    const int added = int(m_infos.size()) - 1;
    if (m_selection.mode == VideoCompareMode::compare && m_selection.compareIndices) {
        const bool onLeft = !m_viewports.isEmpty() && m_viewports.first()->geometry().contains(point.toPoint());
        const int slot = onLeft ? 0 : 1;
        if (slot == 0)
            m_selection.compareIndices->first = added;
        else
            m_selection.compareIndices->second = added;
        m_selection.activeCompareSlot = slot;
    } else {
        m_selection.focusedIndex = added;
    }
    stopAndRender();
}

bool VideoCompareWindow::hasModalChild() const
{
    const QWidget *modal = QApplication::activeModalWidget();
    return modal && modal != this && modal->parentWidget() && modal->parentWidget()->window() == this;
}

bool VideoCompareWindow::handleKey(QKeyEvent *event)
{
    if (captureEditorTakesKey(event))
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->key() == Qt::Key_Space) {
        const bool capsLock = event->nativeModifiers() & x11LockMask;
        if (event->isAutoRepeat() || capsLock || modifiers != Qt::NoModifier)
            return false;
        if (event->type() == QEvent::KeyPress)
            playTapped();
        return true;
    }
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        if (event->type() == QEvent::KeyPress)
            cancelOperation();
        return true;
    }
    if (!(modifiers & Qt::ControlModifier) || hasModalChild())
        return false;
    if (event->key() == Qt::Key_W) {
        if (event->type() == QEvent::KeyPress)
            close();
        return true;
    }
    if (event->key() == Qt::Key_V) {
        // The main menu keeps Ctrl+V unless this paste will take the clipboard.
        if (event->type() == QEvent::ShortcutOverride)
            return takesPaste();
        return pasteRemoteVideoFromClipboard();
    }
    return false;
}

bool VideoCompareWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (routeFilmstripGesture(watched, event))
        return true;
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this || !isVisible())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool handled = handleKey(key);
    if (!handled)
        return false;
    // Accepted, so that an unaccepted key is not offered to the parents again; a shortcut override only claims
    // the key from the main menu, and the key press that follows does the work.
    event->accept();
    return type == QEvent::KeyPress;
}

void VideoCompareWindow::closeEvent(QCloseEvent *event)
{
    runClosingSequence();
    QWidget::closeEvent(event);
    Q_EMIT closed();
}

void VideoCompareWindow::runClosingSequence()
{
    if (m_closed)
        return;
    m_closed = true;
    m_infoVisible = false;
    closeWidgetRuns();
    closeMenuAndCapture();
    for (VideoComparePane *pane : std::as_const(m_viewports))
        pane->pause();
    m_transport->pausePlayback();
    // Results still on their way belong to no render any more.
    ++m_generation;
}
