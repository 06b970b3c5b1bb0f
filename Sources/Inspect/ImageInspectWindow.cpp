#include "Inspect/ImageInspectWindow.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Core/ScreenManager.h"
#include "Detection/PathDetector.h"
#include "Inspect/FilePlaceholderView.h"
#include "Inspect/ImageInfoPanel.h"
#include "Inspect/ImageFilmstripView.h"
#include "Inspect/ImageRevealView.h"
#include "Inspect/InspectDocumentView.h"
#include "Inspect/InspectChrome.h"
#include "Inspect/InspectClipboard.h"
#include "Inspect/InspectImageSource.h"
#include "Inspect/InspectKeyMap.h"
#include "Inspect/InspectLayout.h"
#include "Inspect/InspectWidgetRunState.h"
#include "Inspect/InspectWidgetRunningViews.h"
#include "Media/FileTypeIcon.h"
#include "Media/PictureProtocol.h"
#include "Platform/Compositor.h"
#include "Platform/FileReveal.h"
#include "Platform/FrontmostApplication.h"
#include "Platform/NotificationCenter.h"
#include "Platform/RegularFile.h"
#include "Platform/Theme.h"
#include "Platform/WindowHints.h"
#include "UI/ByteCountFormat.h"
#include "UI/InspectToastWindow.h"
#include "UI/MediaDropCanvasView.h"
#include "UI/PanelStyle.h"
#include "UI/TrafficLightButton.h"
#include "WidgetWindows/WidgetResultURLButton.h"
#include "Widgets/WidgetTaskRecord.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

QColor srgb(int r, int g, int b, qreal alpha = 1)
{
    QColor color = QColor::fromRgb(r, g, b);
    color.setAlphaF(float(alpha));
    return color;
}

// Whether any button of the toolbar shows: a document hides them all, and then no empty plate is drawn either.
bool hasShownButton(const QWidget *toolbar)
{
    const QList<QWidget *> buttons = toolbar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    return std::any_of(buttons.begin(), buttons.end(), [](const QWidget *b) { return !b->isHidden(); });
}

// The canvas backdrop: a dark frosted fill with a faint white rim, rounded with the window.
class FrostedBase : public QWidget {
public:
    explicit FrostedBase(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool translucent = false;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const qreal radius = property("radius").isValid() ? property("radius").toReal() : 16;
        QPainter p(this);
        // There is no blur behind windows here: the material's dark grey under the canvas colour at 58%.
        const QColor material = translucent ? srgb(30, 31, 35, 0.86) : srgb(30, 31, 35);
        if (!translucent) {
            // A change inside the window (a loading sweep, a tile of the strip) repaints only a part of it: where
            // that part is clear of the rim and the rounded corners it is the one colour, filled without drawing
            // the outline (the same pixels, at a fraction of the cost).
            const int corner = int(std::ceil(radius)) + 2;
            const QRect dirty = event->rect();
            const QRect across = rect().adjusted(corner, 2, -corner, -2);
            const QRect down = rect().adjusted(2, corner, -2, -corner);
            if (across.contains(dirty) || down.contains(dirty)) {
                p.fillRect(dirty, interiorColour(material));
                return;
            }
        }
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        if (translucent) {
            p.setBrush(material);
            p.drawRoundedRect(box, radius, radius);
            p.setBrush(PanelStyle::withAlpha(PanelStyle::canvas(), 0.58));
            p.drawRoundedRect(box, radius, radius);
        } else {
            // Over an opaque material the two layers make one colour: it is mixed once and filled once, rather
            // than blending the whole window a second time (the largest part of the inspector's first paint).
            p.setBrush(interiorColour(material));
            p.drawRoundedRect(box, radius, radius);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(srgb(255, 255, 255, 0.1), 1));
        p.drawRoundedRect(box, radius, radius);
    }

private:
    // The canvas colour at 58% over the opaque material, mixed once.
    static QColor interiorColour(const QColor &material)
    {
        const QColor canvas = PanelStyle::canvas();
        const auto mix = [](int over, int under) { return qRound(over * 0.58 + under * 0.42); };
        return QColor(mix(canvas.red(), material.red()), mix(canvas.green(), material.green()),
                      mix(canvas.blue(), material.blue()));
    }
};

// The floating toolbar's plate: dark, rounded, with a faint rim; its shadow is drawn by the window below it.
class ToolbarPlate : public QWidget {
public:
    explicit ToolbarPlate(QWidget *parent)
        : QWidget(parent)
    {
    }
protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal radius = property("radius").isValid() ? property("radius").toReal() : 15;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(srgb(22, 23, 25, 0.9));
        p.setPen(QPen(srgb(255, 255, 255, 0.12), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

// The toolbar's soft shadow (sRGB 20, 23, 26 at 24%, blurred by 12), drawn as rings fading outwards.
class ToolbarShadow : public QWidget {
public:
    ToolbarShadow(QWidget *toolbar, QWidget *parent)
        : QWidget(parent)
        , m_toolbar(toolbar)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!hasShownButton(m_toolbar))
            return;
        const qreal radius = property("radius").isValid() ? property("radius").toReal() : 15;
        const qreal ratio = devicePixelRatioF();
        // The rings are drawn once for a size and kept: the toolbar is painted again whenever anything over it
        // changes, and twelve blended rings each time were a large part of the window's paints.
        if (m_rings.isNull() || m_ringsSize != size() || m_ringsRadius != radius || m_rings.devicePixelRatio() != ratio) {
            m_rings = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            m_rings.setDevicePixelRatio(ratio);
            m_rings.fill(Qt::transparent);
            m_ringsSize = size();
            m_ringsRadius = radius;
            QPainter rings(&m_rings);
            rings.setRenderHint(QPainter::Antialiasing);
            rings.setPen(Qt::NoPen);
            constexpr int count = 12;
            for (int i = count; i >= 1; --i) {
                const qreal inset = 12 - i;
                const qreal falloff = 1 - qreal(i) / (count + 1);
                rings.setBrush(srgb(20, 23, 26, 0.24 * falloff * falloff / 3));
                rings.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius + i, radius + i);
            }
        }
        QPainter p(this);
        p.drawImage(QPointF(0, 0), m_rings);
    }

private:
    QWidget *m_toolbar;
    QImage m_rings;
    QSize m_ringsSize;
    qreal m_ringsRadius = 0;
};

// Fills each "%@" of a translated text in turn.
QString filled(const char *key, const QStringList &values)
{
    QString text = LanguageService::tr(key);
    for (const QString &value : values) {
        const qsizetype at = text.indexOf(QLatin1String("%@"));
        if (at >= 0)
            text.replace(at, 2, value);
    }
    return text;
}

// Why a picture is not shown, in the user's words; empty when no reason is known. `fileSize` is the file's, once
// known.
QString drawingRefusalText(std::optional<PictureHelper::Refusal> refusal, std::optional<qint64> fileSize)
{
    if (!refusal)
        return {};
    switch (*refusal) {
    case PictureHelper::Refusal::tooLarge: {
        const QString limit = ByteCountFormat::file(qint64(PictureProtocol::maxBytes));
        return fileSize ? filled("This drawing is %@: drawings larger than %@ are not read",
                                 {ByteCountFormat::file(*fileSize), limit})
                        : filled("Drawings larger than %@ are not read", {limit});
    }
    case PictureHelper::Refusal::tooComplex:
    case PictureHelper::Refusal::overBudget:
        return LanguageService::tr("This drawing is too complex to show");
    case PictureHelper::Refusal::helperMissing:
        return LanguageService::tr("The picture helper is missing: reinstall Tobrel");
    case PictureHelper::Refusal::noHelper:
        return LanguageService::tr("The picture helper did not answer in time");
    case PictureHelper::Refusal::helperFailed:
        return LanguageService::tr("The picture helper stopped twice while drawing this picture");
    case PictureHelper::Refusal::notWellFormed:
        return LanguageService::tr("This drawing is not valid SVG");
    case PictureHelper::Refusal::namesOtherFiles:
        return LanguageService::tr("This drawing refers to other files and is not shown");
    case PictureHelper::Refusal::unwanted:
    case PictureHelper::Refusal::none:
        break;
    }
    return {};
}

} // namespace

ImageInspectWindow::ImageInspectWindow(ImageLoader &loader, Actions actions, QWidget *parent)
    : ImageInspectWindow(std::make_unique<LoaderImageSource>(loader), std::move(actions), parent)
{
    attachWidgetRuns(InspectWidgetServices::standard());
}

ImageInspectWindow::ImageInspectWindow(std::unique_ptr<InspectImageSource> source, Actions actions, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_actions(std::move(actions))
    , m_source(std::move(source))
    , m_pathDetector(std::make_unique<PathDetector>())
    , m_frames(std::make_unique<InspectLayoutFrames>())
{
    setWindowTitle(LanguageService::tr("Image Inspect"));
    setMinimumSize(240, 160);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    applyWindowShape();
    buildUI();
    buildToolViews();
    setGeometry(initialDesignFrame().toAlignedRect());
    // Like a panel, the inspector follows the user to whichever desktop they are on.
    WindowHints::setOnAllDesktops(this, true);

    openExternally = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    revealFiles = [](const QStringList &paths) { FileReveal::reveal(paths); };

    // The window sees keys and gestures before any of its views, the web view included.
    qApp->installEventFilter(this);
    m_renderSoon = new QTimer(this);
    m_renderSoon->setSingleShot(true);
    m_renderSoon->setInterval(0);
    connect(m_renderSoon, &QTimer::timeout, this, &ImageInspectWindow::renderSession);
    m_pointerPoll = new QTimer(this);
    m_pointerPoll->setInterval(33);
    connect(m_pointerPoll, &QTimer::timeout, this, &ImageInspectWindow::pollPointer);
    NotificationCenter::defaultCenter().addObserver(Preferences::languageDidChange, this,
                                                    [this](const auto &) { localizationDidChange(); });
}

ImageInspectWindow::~ImageInspectWindow()
{
    m_autoHide.cancel();
    NotificationCenter::defaultCenter().removeObservers(this);
    qApp->removeEventFilter(this);
    delete m_toastWindow;
    // A menu still open (a window destroyed without closing) has no parent to take it along.
    delete m_actionsPanel;
}

QRectF ImageInspectWindow::initialDesignFrame()
{
    return ScreenManager::initialDesignFrame(QCursor::pos());
}

void ImageInspectWindow::applyWindowShape()
{
    const bool translucent = Compositor::isRunning();
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setAttribute(Qt::WA_NoSystemBackground, translucent);
    if (auto *base = static_cast<FrostedBase *>(m_frostedBase))
        base->translucent = translucent;
}

void ImageInspectWindow::buildUI()
{
    m_canvas = new MediaDropCanvasView(this);
    m_canvas->setMouseTracking(true);
    m_canvas->acceptsExtension = [](const QString &) { return true; };
    m_canvas->acceptsImageData = true;
    QPointer<ImageInspectWindow> guard(this);
    m_canvas->onDrop = [guard](const QUrl &url, const QPointF &point) {
        if (guard)
            guard->handleDroppedResource(url, point);
    };
    auto *base = new FrostedBase(m_canvas);
    base->translucent = Compositor::isRunning();
    m_frostedBase = base;

    m_primaryViewport = new InspectImageViewport(m_canvas);
    m_secondaryViewport = new InspectImageViewport(m_canvas);
    m_compareDivider = new InspectNonHitTestingView(m_canvas);
    m_compareDivider->setFillColor(srgb(11, 12, 14));
    m_compareDivider->hide();
    m_sliderViewport = new ImageRevealView(m_canvas);
    m_filePlaceholder = new FilePlaceholderView(m_canvas);
    m_filePlaceholder->hide();
    for (InspectImageViewport *pane : {m_primaryViewport, m_secondaryViewport})
        pane->setDropTarget(m_canvas);
    m_sliderViewport->setDropTarget(m_canvas);
    m_filePlaceholder->setDropTarget(m_canvas);
    m_primaryViewport->onViewportChange = [this](const InspectViewportState &state) {
        syncViewport(state, m_primaryViewport);
    };
    m_secondaryViewport->onViewportChange = [this](const InspectViewportState &state) {
        syncViewport(state, m_secondaryViewport);
    };
    for (InspectImageViewport *pane : {m_primaryViewport, m_sliderViewport->viewport()})
        connect(pane, &InspectImageViewport::imageFramePainted, this, &ImageInspectWindow::imageFramePainted);
    connect(this, &ImageInspectWindow::imageFramePainted, this, [this] {
        Logger::info(QStringLiteral("ImageInspectWindow: picture painted %1 ms after show").arg(m_shownClock.elapsed()));
    });

    m_taskOverlayShade = new InspectNonHitTestingView(m_canvas);
    m_taskOverlayShade->setFillColor(srgb(7, 8, 10, 0.34));
    m_taskOverlayShade->hide();

    m_titlebar = new VexlaInspectTitlebar(m_canvas);
    m_closeTrafficButton = new TrafficLightButton(QColor(0xED, 0x6A, 0x5E), [this] { closeFromCommand(); },
                                                  m_titlebar);
    m_minimizeTrafficButton = new TrafficLightButton(QColor(0xF4, 0xBF, 0x4F), [this] { showMinimized(); },
                                                     m_titlebar);
    m_zoomTrafficButton = new TrafficLightButton(QColor(0x61, 0xC5, 0x54), [this] {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    }, m_titlebar);

    m_toolbarBar = new ToolbarPlate(m_canvas);
    m_toolbarShadow = new ToolbarShadow(m_toolbarBar, m_canvas);
    struct ButtonSpec {
        InspectToolbarButton **field;
        const char *symbol;
        const char *tooltip;
        const char *design;
        std::function<void()> action;
    };
    const ButtonSpec buttons[] = {
        {&m_focusIconButton, "photo", "Focus", "ToolbarFocus", [this] { focusModeTapped(); }},
        {&m_compareIconButton, "rectangle.split.2x1", "Compare", "ToolbarCompare",
         [this] { activateCompare(ImageInspectSession::ComparisonStyle::sideBySide); }},
        {&m_sliderIconButton, "slider.horizontal.3", "Slider", "ToolbarSlider",
         [this] { activateCompare(ImageInspectSession::ComparisonStyle::slider); }},
        {&m_captureIconButton, "crop", "Capture", "ToolbarCapture", [this] { beginCapture(); }},
        // The widget market is reached through a hook its own service fills.
        {&m_widgetMarketButton, "square.grid.2x2", "Widget Market", "ToolbarGrid",
         [this] {
             if (widgetMenu.toggleMarket)
                 widgetMenu.toggleMarket();
         }},
        {&m_actionsButton, "ellipsis", "More", nullptr, [this] { actionsTapped(); }},
    };
    for (const ButtonSpec &spec : buttons) {
        auto *button = new InspectToolbarButton(QString::fromLatin1(spec.symbol),
                                                LanguageService::tr(spec.tooltip), m_toolbarBar);
        button->setUsesVexlaStyle(true);
        button->setBorderlessVexlaTile(true);
        if (spec.design)
            button->setDesignIconName(QString::fromLatin1(spec.design));
        connect(button, &QAbstractButton::clicked, this, spec.action);
        *spec.field = button;
    }

    m_runningImageBorder = new InspectRunningBorderView(m_canvas);
    m_runningImageBorder->hide();
    m_runningImageIndicator = new InspectRunningIndicatorView(m_canvas);
    m_runningImageIndicator->setAccessibleName(LanguageService::tr("Task running"));
    m_runningImageIndicator->hide();
    m_copyResultURLButton = new WidgetResultURLButton(m_canvas);
    m_copyResultURLButton->hide();
    layoutContent();
}

// MARK: session and entry operations

void ImageInspectWindow::show(const QList<MediaInfo> &infos, const QList<std::optional<LoadedMedia>> &loaded,
                              int focusedIndex, std::optional<ImageInspectSession::Mode> preferredMode)
{
    std::optional<ImageInspectSession> session = ImageInspectSession::make(infos, loaded, focusedIndex, preferredMode);
    if (!session)
        return;
    m_session = std::move(session);
    m_shownClock.start();
    const bool compare = m_session->mode == ImageInspectSession::Mode::compare;
    Logger::info(QStringLiteral("ImageInspectWindow: opened %1 item(s) in %2 mode")
                     .arg(infos.size())
                     .arg(compare ? QStringLiteral("compare") : QStringLiteral("focus")));
    setInfoVisible(false);
    closeWidgetWindows();

    m_fittedImageSize.reset();
    if (!compare)
        if (const std::optional<QImage> image = m_session->imageAt(m_session->focusedIndex))
            fitWindowToImage(image->deviceIndependentSize());
    // A new session reads its documents afresh: the file shown last time may have changed since.
    m_documentKey.clear();
    m_documentFailed = false;

    m_chromeIsHidden = false;
    ++m_chromeAnimation;
    m_toolbarBar->show();
    m_toolbarShadow->show();
    setChromeAlpha(1, 1);

    m_loadGeneration = QUuid::createUuid();
    m_primaryViewport->expectFrame();
    m_sliderViewport->viewport()->expectFrame();
    renderSession();
    loadSessionImages(m_loadGeneration);
    activateWindowFront();
    if (m_autoHideChromeEnabled && isVisible())
        handleAutoHideMouse(m_canvas->mapFromGlobal(QCursor::pos()));
}

void ImageInspectWindow::appendImage(const MediaInfo &info)
{
    if (!m_session || !isVisible()) {
        show({info}, {std::nullopt}, 0, std::nullopt);
        return;
    }
    m_session->append(info);
    m_session->mode = m_session->listMode();
    m_session->compareIndices.reset();
    m_session->focusedIndex = int(m_session->infos.size()) - 1;
    renderSession();
    loadDroppedItem(m_session->focusedIndex, m_loadGeneration);
    activateWindowFront();
}

void ImageInspectWindow::appendOrFocusImage(const MediaInfo &info)
{
    if (!m_session) {
        show({info}, {std::nullopt}, 0, ImageInspectSession::Mode::focus);
        return;
    }
    if (!m_session->appendOrFocus(info)) {
        renderSession();
        loadFullResolutionForActiveItems(m_loadGeneration);
        return;
    }
    renderSession();
    loadDroppedItem(int(m_session->infos.size()) - 1, m_loadGeneration);
    if (!info.isLocal())
        Logger::info(QStringLiteral("ImageInspectWindow: pasted remote image"));
}

void ImageInspectWindow::focus(int index)
{
    if (!m_session || !m_session->focus(index))
        return;
    refitFocusedImageIfNeeded();
    renderSession();
    loadFullResolutionForActiveItems(m_loadGeneration);
}

void ImageInspectWindow::navigate(int delta)
{
    if (!m_session || !m_session->navigate(delta))
        return;
    refitFocusedImageIfNeeded();
    renderSession();
    loadFullResolutionForActiveItems(m_loadGeneration);
}

std::optional<int> ImageInspectWindow::currentActionIndex() const
{
    return m_session ? m_session->currentActionIndex() : std::nullopt;
}

std::optional<MediaInfo> ImageInspectWindow::currentRevealInfo() const
{
    const std::optional<int> index = currentActionIndex();
    if (!index || *index < 0 || *index >= m_session->infos.size())
        return std::nullopt;
    return m_session->infos[*index];
}

bool ImageInspectWindow::activeItemIsImage() const
{
    return m_session && m_session->activeItemIsImage();
}

InspectToastWindow *ImageInspectWindow::toastWindow()
{
    if (!m_toastWindow)
        m_toastWindow = new InspectToastWindow();
    return m_toastWindow;
}

void ImageInspectWindow::activateWindowFront()
{
    // A minimised inspector comes back: show() alone leaves it minimised (the toolkit counts it as shown).
    if (windowState() & Qt::WindowMinimized)
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    QWidget::show();
    raise();
    activateWindow();
    FrontmostApplication::activate(quint64(winId()));
}

// MARK: window size

void ImageInspectWindow::fitWindowToImage(const QSizeF &size)
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    if (m_fittedImageSize && *m_fittedImageSize == size)
        return;
    m_fittedImageSize = size;
    setAspectRatioHint(size);
    const QPointF centre = QRectF(geometry()).center();
    QScreen *screen = ScreenManager::screenForMouseLocation(centre);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    if (const std::optional<QRectF> frame =
            InspectLayout::fittedWindowFrame(size, centre, QRectF(screen->availableGeometry())))
        setGeometry(frame->toRect());
}

void ImageInspectWindow::refitFocusedImageIfNeeded()
{
    if (!m_session || m_session->mode == ImageInspectSession::Mode::compare)
        return;
    m_fittedImageSize.reset();
    if (const std::optional<QImage> image = m_session->imageAt(m_session->focusedIndex))
        fitWindowToImage(image->deviceIndependentSize());
}

void ImageInspectWindow::setAspectRatioHint(const QSizeF &ratio)
{
    // Edge drags keep the image's proportions until the next fit sets another ratio.
    m_aspectRatio = ratio;
    WindowHints::setAspectRatio(this, ratio);
}

// MARK: rendering

void ImageInspectWindow::renderSessionSoon()
{
    if (!m_renderSoon->isActive())
        m_renderSoon->start();
}

void ImageInspectWindow::renderSession()
{
    if (m_renderSoon)
        m_renderSoon->stop();
    if (!m_session || m_session->focusedIndex < 0 || m_session->focusedIndex >= m_session->infos.size())
        return;
    const ImageInspectSession &session = *m_session;
    const MediaInfo &focused = session.infos[session.focusedIndex];

    const bool focusedIsResult = taskQueries.isWidgetResult && taskQueries.isWidgetResult(focused.url());
    const bool strip = stripRule() && (!m_chromeIsHidden || focusedIsResult);
    m_taskOverlayShade->setVisible(strip);
    opacityEffect(m_taskOverlayShade)->setOpacity(strip ? 1 : 0);

    updateMediaToolbarVisibility(focused);
    setWindowTitle(LanguageService::tr("Image Inspect"));

    const bool compareMode = session.mode == ImageInspectSession::Mode::compare;
    const bool slider = session.comparisonStyle == ImageInspectSession::ComparisonStyle::slider;
    m_focusIconButton->setEnabled(true);
    const bool severalImages = session.imageIndices().size() > 1;
    m_compareIconButton->setEnabled(severalImages);
    m_sliderIconButton->setEnabled(severalImages);
    m_focusIconButton->setActive(!compareMode);
    m_compareIconButton->setActive(compareMode && !slider);
    m_sliderIconButton->setActive(compareMode && slider);

    std::optional<QString> resultURL;
    if (!compareMode && taskQueries.copyableResultURL)
        resultURL = taskQueries.copyableResultURL(focused.url());
    m_copyResultURLButton->setVisible(resultURL.has_value());

    auto activeRun = [this](int index) -> std::optional<WidgetTaskRecord> {
        if (!taskQueries.firstActiveRun || index < 0 || index >= m_session->infos.size())
            return std::nullopt;
        return taskQueries.firstActiveRun(m_session->infos[index].url());
    };
    // The panes this session shows are shown below and the others hidden at the end: hidden and shown again at
    // each render (a preview of any item of a hundred comes in), the whole canvas was painted again each time.
    for (InspectImageViewport *pane : {m_primaryViewport, m_secondaryViewport}) {
        pane->setActiveSlot(false);
        pane->setCompareDimmed(false);
        pane->setWidgetProcessing(std::nullopt);
    }
    m_sliderViewport->viewport()->setWidgetProcessing(std::nullopt);
    auto failureOf = [this, &session](int index) -> QString {
        if (index < 0 || index >= m_session->infos.size() || !session.failedIndices.contains(index))
            return {};
        // A FIFO, a socket or a device dropped here (or swapped in for a picture): no reader opened it.
        const MediaInfo &item = m_session->infos[index];
        if (item.isLocal() && RegularFile::isSpecial(item.url().toLocalFile()))
            return LanguageService::tr(
                "This is not a regular file (it is a pipe, a socket or a device), so it cannot be opened.");
        return drawingRefusalText(m_source->drawingRefusal(item.url()), item.fileSize);
    };

    const bool documentShown = !session.isCompared() && (focused.kind() == MediaInfo::Kind::markdown ||
                                                         focused.kind() == MediaInfo::Kind::text ||
                                                         focused.kind() == MediaInfo::Kind::pdf ||
                                                         focused.kind() == MediaInfo::Kind::webPage);
    if (!documentShown)
        m_documentKey.clear();
    if (session.isCompared()) {
        const auto [a, b] = *session.compareIndices;
        const int slot = session.activeCompareSlot;
        if (!slider) {
            m_primaryViewport->show();
            m_secondaryViewport->show();
            m_primaryViewport->setLoadFailed(session.failedIndices.contains(a), failureOf(a));
            m_secondaryViewport->setLoadFailed(session.failedIndices.contains(b), failureOf(b));
            m_primaryViewport->setImage(session.imageAt(a));
            m_secondaryViewport->setImage(session.imageAt(b));
            // Both panes show the same region; the second follows the first after a new image.
            m_secondaryViewport->apply(m_primaryViewport->state(), false);
            m_primaryViewport->setWidgetProcessing(activeRun(a));
            m_secondaryViewport->setWidgetProcessing(activeRun(b));
            m_primaryViewport->setActiveSlot(slot == 0);
            m_secondaryViewport->setActiveSlot(slot == 1);
            m_primaryViewport->setCompareDimmed(slot != 0);
            m_secondaryViewport->setCompareDimmed(slot != 1);
        } else {
            m_sliderViewport->show();
            m_sliderViewport->setImages(session.imageAt(a), session.imageAt(b),
                                        session.failedIndices.contains(a) || session.failedIndices.contains(b));
            m_sliderViewport->viewport()->setWidgetProcessing(activeRun(slot != 0 ? b : a));
        }
    } else {
        switch (focused.kind()) {
        case MediaInfo::Kind::image:
            m_primaryViewport->show();
            m_primaryViewport->setLoadFailed(session.failedIndices.contains(session.focusedIndex),
                                             failureOf(session.focusedIndex));
            m_primaryViewport->setImage(session.imageAt(session.focusedIndex));
            m_primaryViewport->setWidgetProcessing(activeRun(session.focusedIndex));
            break;
        case MediaInfo::Kind::markdown:
        case MediaInfo::Kind::text:
        case MediaInfo::Kind::pdf:
        case MediaInfo::Kind::webPage:
            if (!m_fileWebView) {
                m_fileWebView = new InspectDocumentView(m_actions.documents, m_canvas, m_canvas);
                connect(m_fileWebView, &InspectDocumentView::loadFinished, this, [this](bool ok) {
                    if (!ok)
                        m_documentFailed = true;
                });
            }
            m_fileWebView->show();
            loadFileContent(focused);
            break;
        default:
            m_filePlaceholder->show();
            m_filePlaceholder->setContent(FileTypeIcon::makeImage(focused, QSizeF(128, 128), devicePixelRatioF()),
                                          QFileInfo(focused.url().path()).fileName());
            break;
        }
    }
    const bool comparedSideBySide = session.isCompared() && !slider;
    const bool comparedInSlider = session.isCompared() && slider;
    m_primaryViewport->setVisible(comparedSideBySide || (!session.isCompared() && focused.kind() == MediaInfo::Kind::image));
    m_secondaryViewport->setVisible(comparedSideBySide);
    m_sliderViewport->setVisible(comparedInSlider);
    m_filePlaceholder->setVisible(!session.isCompared() && !documentShown && focused.kind() != MediaInfo::Kind::image);
    if (m_fileWebView)
        m_fileWebView->setVisible(documentShown);
    updateRunningImageIndicator(session);
    renderToolViews();
    layoutContent();
}

std::optional<QImage> ImageInspectWindow::currentActionImage() const
{
    const std::optional<int> index = currentActionIndex();
    if (!index || !m_session->isImage(*index))
        return std::nullopt;
    std::optional<QImage> image = m_session->imageAt(*index);
    if (!image)
        return std::nullopt;
    const int quarters = currentActionViewport()->rotationQuarters() % 4;
    if (quarters == 0)
        return image;
    return image->transformed(QTransform().rotate(90.0 * quarters));
}

InspectImageViewport *ImageInspectWindow::currentActionViewport() const
{
    if (m_session && m_session->isCompareWithPair()) {
        if (m_session->comparisonStyle == ImageInspectSession::ComparisonStyle::slider)
            return m_sliderViewport->viewport();
        return m_session->activeCompareSlot != 0 ? m_secondaryViewport : m_primaryViewport;
    }
    return m_primaryViewport;
}

QList<InspectImageViewport *> ImageInspectWindow::activeViewports() const
{
    if (!m_session)
        return {};
    // A compare mode without a pair draws the focused image alone, so the commands act on that pane.
    if (m_session->isCompared()) {
        if (m_session->comparisonStyle == ImageInspectSession::ComparisonStyle::slider)
            return {m_sliderViewport->viewport()};
        return {m_primaryViewport, m_secondaryViewport};
    }
    return {m_primaryViewport};
}

// MARK: loading

void ImageInspectWindow::loadSessionImages(const QUuid &generation)
{
    if (!m_session)
        return;
    // The shown items first, then the others in the list's order, a step of them per turn of the event loop: a
    // request of a hundred items shows its first at once and keeps the window answering while the rest load.
    const QList<int> shown = m_session->shownIndices();
    QList<QUrl> order;
    for (int i : shown)
        order.append(m_session->infos[i].url());
    for (int i = 0; i < m_session->infos.size(); ++i)
        if (!shown.contains(i))
            order.append(m_session->infos[i].url());
    // The shown items' pictures are asked for first, preview and whole together: a drawing is then read once for
    // both.
    m_previewsAsked.clear();
    loadFullResolutionForActiveItems(generation);
    loadSessionItems(order, 0, generation);
}

void ImageInspectWindow::loadSessionItems(const QList<QUrl> &order, qsizetype from, const QUuid &generation)
{
    if (!m_session || m_loadGeneration != generation)
        return;
    const QList<int> shown = m_session->shownIndices();
    QPointer<ImageInspectWindow> guard(this);
    const qsizetype to = std::min<qsizetype>(order.size(), from + loadsPerStep);
    for (qsizetype k = from; k < to; ++k) {
        // Looked up again: the list may have grown or taken a derived item in since the first step.
        const std::optional<int> index = m_session->indexOf(order[k]);
        if (!index)
            continue;
        const int i = *index;
        const MediaInfo &item = m_session->infos[i];
        const QUrl url = item.url();
        if (item.kind() == MediaInfo::Kind::image && !m_session->imageAt(i) && !m_previewsAsked.contains(url)) {
            m_previewsAsked.insert(url);
            // A shown item also gets its preview: it is on screen long before the full decode ends.
            const bool isShown = shown.contains(i);
            m_source->loadImage(url, [guard, url, generation, isShown](std::optional<QImage> image) {
                if (guard)
                    guard->acceptPreview(url, generation, image, !isShown);
            });
        }
        if (item.isLocal())
            loadFileFacts(i, generation);
    }
    if (to < order.size())
        QTimer::singleShot(0, this, [this, order, to, generation] { loadSessionItems(order, to, generation); });
}

void ImageInspectWindow::loadDroppedItem(int index, const QUuid &generation)
{
    if (!m_session || index < 0 || index >= m_session->infos.size())
        return;
    // The first picture comes from the loader's preview, never from a read on this thread.
    loadWholePicture(index, generation);
    loadFileFacts(index, generation);
}

void ImageInspectWindow::loadWholePicture(int index, const QUuid &generation)
{
    const QUrl url = m_session->infos[index].url();
    const bool local = m_session->infos[index].isLocal();
    QPointer<ImageInspectWindow> guard(this);
    const auto whole = [guard, url, generation](std::optional<QImage> image) {
        if (guard)
            guard->acceptFullResolution(url, generation, image);
    };
    // A shown item whose preview was not asked for yet gets it on the way, from the same reading where the loader
    // can (see loadSessionImages).
    if (local && !m_session->imageAt(index) && !m_previewsAsked.contains(url)) {
        m_previewsAsked.insert(url);
        m_source->loadPreviewAndFullResolution(url,
            [guard, url, generation](std::optional<QImage> image) {
                if (guard)
                    guard->acceptPreview(url, generation, image, false);
            },
            whole);
    } else {
        m_source->loadFullResolutionImage(url, whole);
    }
}

void ImageInspectWindow::loadFileFacts(int index, const QUuid &generation)
{
    const QUrl url = m_session->infos[index].url();
    QPointer<ImageInspectWindow> guard(this);
    auto accepted = [guard, url, generation]() -> std::optional<int> {
        if (!guard || guard->m_loadGeneration != generation || !guard->m_session)
            return std::nullopt;
        return guard->m_session->indexOf(url);
    };
    m_source->loadFileSize(url, [guard, accepted](std::optional<qint64> size) {
        const std::optional<int> i = accepted();
        if (!i)
            return;
        guard->m_session->infos[*i].fileSize = size;
        guard->renderSessionSoon();
    });
    m_source->loadTechnicalMetadata(url, [guard, accepted](ImageTechnicalMetadata metadata) {
        const std::optional<int> i = accepted();
        if (!i || *i >= guard->m_session->metadata.size())
            return;
        guard->m_session->metadata[*i] = metadata;
        guard->renderSessionSoon();
    });
}

void ImageInspectWindow::loadFullResolutionForActiveItems(const QUuid &generation)
{
    if (!m_session)
        return;
    for (int i : m_session->shownIndices()) {
        if (m_session->isImage(i))
            loadWholePicture(i, generation);
    }
}

void ImageInspectWindow::acceptPreview(const QUrl &url, const QUuid &generation, const std::optional<QImage> &image,
                                       bool markFailure)
{
    if (m_loadGeneration != generation || !m_session)
        return;
    const std::optional<int> index = m_session->indexOf(url);
    if (!index || *index >= m_session->images.size())
        return;
    Logger::info(QStringLiteral("ImageInspectWindow: preview came %1 ms after show").arg(m_shownClock.elapsed()));
    if (image) {
        // A preview never replaces a picture already there (the full-resolution one may have come first).
        if (m_session->images[*index])
            return;
        m_session->failedIndices.remove(*index);
        m_session->images[*index] = image;
    } else {
        if (!markFailure)
            return;
        m_session->failedIndices.insert(*index);
    }
    renderSessionSoon();
}

void ImageInspectWindow::acceptFullResolution(const QUrl &url, const QUuid &generation,
                                              const std::optional<QImage> &image)
{
    if (m_loadGeneration != generation || !m_session)
        return;
    const std::optional<int> index = m_session->indexOf(url);
    if (!index || *index >= m_session->images.size())
        return;
    Logger::info(QStringLiteral("ImageInspectWindow: full picture came %1 ms after show").arg(m_shownClock.elapsed()));
    if (image) {
        m_session->failedIndices.remove(*index);
        m_session->images[*index] = image;
        // Pixels: the information panel says "1600 × 1000" for such a file whatever density it declares (its
        // size on screen follows the density).
        m_session->infos[*index].dimensions = QSizeF(image->size());
        if (m_session->mode != ImageInspectSession::Mode::compare && *index == m_session->focusedIndex)
            fitWindowToImage(image->deviceIndependentSize());
    } else {
        m_session->failedIndices.insert(*index);
    }
    renderSessionSoon();
}

void ImageInspectWindow::loadFileContent(const MediaInfo &item)
{
    // Renders come for every load result and task change; the document loads only when it became the focused
    // item, or when its last load failed.
    const QString key = ImageInspectSession::mediaKey(item.url());
    if (key == m_documentKey && !m_documentFailed)
        return;
    m_documentKey = key;
    m_documentFailed = false;
    m_fileContentGeneration = QUuid::createUuid();
    ++m_documentLoads;
    m_fileWebView->load(item);
}

// MARK: intake

void ImageInspectWindow::handleDroppedResource(const QUrl &url, const QPointF &point)
{
    std::optional<MediaInfo> item;
    if (url.isLocalFile()) {
        item = MediaInfo::from(m_pathDetector->localKind(url.toLocalFile()));
    } else {
        for (const DetectedPath &path : m_pathDetector->detectAll(url.toString(QUrl::FullyEncoded)))
            if ((item = MediaInfo::from(path)))
                break;
    }
    if (!item)
        return;
    switch (item->kind()) {
    case MediaInfo::Kind::image:
        handleDroppedImage(item->url(), point);
        break;
    case MediaInfo::Kind::video:
        m_actions.openVideo(*item);
        break;
    case MediaInfo::Kind::markdown:
    case MediaInfo::Kind::text:
    case MediaInfo::Kind::pdf:
    case MediaInfo::Kind::webPage:
        m_actions.openContent(*item);
        break;
    case MediaInfo::Kind::other:
    case MediaInfo::Kind::folder: {
        m_isClosingProgrammatically = true;
        close();
        m_isClosingProgrammatically = false;
        const QUrl target = item->url();
        if (target.isLocalFile()) {
            if (revealFiles)
                revealFiles({target.toLocalFile()});
        } else {
            // Only web addresses go to the desktop's opener: any other scheme could start a program.
            const QString scheme = target.scheme().toLower();
            if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && openExternally)
                openExternally(target);
        }
        break;
    }
    }
}

void ImageInspectWindow::handleDroppedImage(const QUrl &url, const QPointF &point)
{
    if (!m_session)
        return;
    const bool onPrimary = m_primaryViewport->geometry().contains(point.toPoint());
    const MediaInfo info(url, url.isLocalFile(), MediaInfo::Kind::image);
    if (!m_session->placeDroppedImage(info, onPrimary)) {
        renderSession();
        loadFullResolutionForActiveItems(m_loadGeneration);
        return;
    }
    renderSession();
    loadDroppedItem(int(m_session->infos.size()) - 1, m_loadGeneration);
}

bool ImageInspectWindow::pasteRemoteImageFromClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasText() && !data->text().isEmpty() && pasteRemoteImage(data->text()))
        return true;
    if (const std::optional<QString> file = InspectClipboard::materializeImage(data)) {
        appendOrFocusImage(MediaInfo(QUrl::fromLocalFile(*file), true, MediaInfo::Kind::image));
        return true;
    }
    const std::optional<QString> text = clipboardText();
    return text && pasteRemoteImage(*text);
}

bool ImageInspectWindow::pasteRemoteImage(const QString &text)
{
    for (const DetectedPath &path : m_pathDetector->detectAll(text)) {
        const std::optional<MediaInfo> info = MediaInfo::from(path);
        if (!info)
            continue;
        if (info->kind() == MediaInfo::Kind::webPage) {
            appendOrFocusImage(MediaInfo(info->url(), false, MediaInfo::Kind::image));
            return true;
        }
        if (info->kind() == MediaInfo::Kind::image) {
            // Local paths are not taken by this road.
            if (info->isLocal())
                return false;
            appendOrFocusImage(*info);
            return true;
        }
    }
    return false;
}

std::optional<QString> ImageInspectWindow::clipboardText()
{
    return InspectClipboard::text(QGuiApplication::clipboard()->mimeData());
}

// MARK: modes and view commands

void ImageInspectWindow::focusModeTapped()
{
    if (m_session && m_session->leaveCompare())
        renderSession();
}

void ImageInspectWindow::activateCompare(ImageInspectSession::ComparisonStyle style)
{
    if (!m_session)
        return;
    std::function<std::optional<std::pair<int, int>>(int)> pairing;
    if (taskQueries.comparePair)
        pairing = [this](int anchor) { return taskQueries.comparePair(*m_session, anchor); };
    if (!m_session->activateCompare(style, pairing))
        return;
    renderSession();
    loadFullResolutionForActiveItems(m_loadGeneration);
}

void ImageInspectWindow::compareFocusedWith(int index)
{
    if (!m_session || !m_session->compareFocusedWith(index))
        return;
    renderSession();
    loadFullResolutionForActiveItems(m_loadGeneration);
}

void ImageInspectWindow::selectCompareSlot(int slot)
{
    if (!m_session || !m_session->selectCompareSlot(slot))
        return;
    m_primaryViewport->setActiveSlot(slot == 0);
    m_primaryViewport->setCompareDimmed(slot != 0);
    m_secondaryViewport->setActiveSlot(slot == 1);
    m_secondaryViewport->setCompareDimmed(slot != 1);
    m_infoView->highlight(m_session->currentActionIndex());
}

void ImageInspectWindow::syncViewport(const InspectViewportState &state, InspectImageViewport *source)
{
    if (!m_session || m_session->mode != ImageInspectSession::Mode::compare ||
        m_session->comparisonStyle != ImageInspectSession::ComparisonStyle::sideBySide)
        return;
    for (InspectImageViewport *pane : {m_primaryViewport, m_secondaryViewport})
        if (pane != source && pane->hasImage())
            pane->apply(state, false);
}

void ImageInspectWindow::rotateActive(int quarters)
{
    if (m_session && m_session->isCompareWithPair() &&
        m_session->comparisonStyle == ImageInspectSession::ComparisonStyle::slider)
        m_sliderViewport->rotate(quarters);
    else
        currentActionViewport()->rotate(quarters);
}

void ImageInspectWindow::flipActive(bool horizontal)
{
    if (m_session && m_session->isCompareWithPair() &&
        m_session->comparisonStyle == ImageInspectSession::ComparisonStyle::slider)
        m_sliderViewport->flip(horizontal);
    else
        currentActionViewport()->flip(horizontal);
}

void ImageInspectWindow::toggleInfo()
{
    setInfoVisible(!m_infoVisible);
}

void ImageInspectWindow::updateInfoHighlight(const QPointF &p)
{
    if (!m_session || !m_infoVisible)
        return;
    std::optional<int> index = m_session->focusedIndex;
    if (m_session->isCompareWithPair()) {
        const auto [a, b] = *m_session->compareIndices;
        index = m_session->activeCompareSlot == 0 ? a : b;
        auto over = [&p](const QWidget *view) { return QRectF(view->geometry()).contains(p); };
        if (m_session->comparisonStyle == ImageInspectSession::ComparisonStyle::slider) {
            if (over(m_sliderViewport))
                index = a;
        } else if (over(m_primaryViewport)) {
            index = a;
        } else if (over(m_secondaryViewport)) {
            index = b;
        }
    }
    m_infoView->highlight(index);
}

void ImageInspectWindow::handleEscape()
{
    if (m_session && m_session->leaveCompare()) {
        renderSession();
        return;
    }
    if (m_infoVisible) {
        setInfoVisible(false);
        return;
    }
    closeFromCommand();
}

void ImageInspectWindow::closeFromCommand()
{
    m_isClosingProgrammatically = true;
    hide();
    m_isClosingProgrammatically = false;
    if (m_session) {
        QList<QUrl> urls;
        for (const MediaInfo &info : std::as_const(m_session->infos))
            urls.append(info.url());
        releaseImages(urls);
    }
    if (onClose)
        onClose();
}

void ImageInspectWindow::closeEvent(QCloseEvent *event)
{
    windowWillClose();
    event->accept();
}

void ImageInspectWindow::windowWillClose()
{
    m_autoHide.cancel();
    if (m_toastWindow) {
        m_toastWindow->detach();
        m_toastWindow->hide();
    }
    if (m_actionsPanel)
        m_actionsPanel->dismissChain();
    setInfoVisible(false);
    dismissOCRWindow();
    closeWidgetWindows();
    QList<QUrl> urls;
    if (m_session)
        for (const MediaInfo &info : std::as_const(m_session->infos))
            urls.append(info.url());
    m_session.reset();
    m_loadGeneration = QUuid::createUuid();
    releaseImages(urls);
    if (taskQueries.clearFailed)
        taskQueries.clearFailed(urls);
    if (!m_isClosingProgrammatically && onClose)
        onClose();
}

void ImageInspectWindow::releaseImages(const QList<QUrl> &urls)
{
    // The window stays made for the next press, hidden: what it showed goes now, not when the next session replaces
    // it. A 50-megapixel picture is 200 MB, its pyramid a third more, and the filmstrip's pictures join them.
    m_primaryViewport->setImage(std::nullopt);
    m_secondaryViewport->setImage(std::nullopt);
    m_sliderViewport->setImages(std::nullopt, std::nullopt, false);
    m_filmstrip->configure({}, {}, -1, std::nullopt, {});
    m_source->release(urls);
}

void ImageInspectWindow::localizationDidChange()
{
    setWindowTitle(LanguageService::tr("Image Inspect"));
    const char *tips[] = {"Focus", "Compare", "Slider", "Capture", "Widget Market", "More"};
    const QList<InspectToolbarButton *> buttons = toolbarButtons();
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setToolTip(LanguageService::tr(tips[i]));
        buttons[i]->setAccessibleName(LanguageService::tr(tips[i]));
    }
    m_runningImageIndicator->setAccessibleName(LanguageService::tr("Task running"));
    renderSession();
}

QList<InspectToolbarButton *> ImageInspectWindow::toolbarButtons() const
{
    return {m_focusIconButton,  m_compareIconButton,  m_sliderIconButton,
            m_captureIconButton, m_widgetMarketButton, m_actionsButton};
}
