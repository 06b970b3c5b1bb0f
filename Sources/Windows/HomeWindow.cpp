#include "Windows/HomeWindow.h"

#include "Core/LanguageService.h"
#include "Core/Preferences.h"
#include "Core/ScreenManager.h"
#include "Detection/PathDetector.h"
#include "Inspect/InspectClipboard.h"
#include "History/HistoryManager.h"
#include "Media/ImageLoader.h"
#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "Platform/StandardPaths.h"
#include "UI/DropHandOff.h"
#include "UI/HistoryStyle.h"
#include "UI/PanelButton.h"
#include "UI/PanelCenteredTextView.h"
#include "UI/PanelStyle.h"
#include "UI/TrafficLightButton.h"
#include "Windows/HistoryCardView.h"
#include "Windows/HomeFolderStrip.h"
#include "Windows/HomeViews.h"
#include "Windows/WindowChrome.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>

#include <cmath>

namespace {

QList<QUrl> fileURLs(const QStringList &files)
{
    QList<QUrl> urls;
    for (const QString &file : files)
        urls.append(QUrl::fromLocalFile(file));
    return urls;
}

constexpr QSizeF defaultSize(1080, 720);
constexpr QSizeF smallestSize(900, 580);
// How long after a history change the recent cards are made again.
constexpr double recentRebuildDelaySeconds = 0.3;

enum class HomeKey { none, openFiles, openFolder, paste };

HomeKey homeKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return HomeKey::none;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (event->key() == Qt::Key_O)
        return shift ? HomeKey::openFolder : HomeKey::openFiles;
    if (event->key() == Qt::Key_V && !shift)
        return HomeKey::paste;
    return HomeKey::none;
}

void bordered(QWidget *view, const QString &name, const QColor &color)
{
    view->setObjectName(name);
    view->setAttribute(Qt::WA_StyledBackground);
    view->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; }")
                            .arg(name, color.name(), PanelStyle::inspectLine().name(QColor::HexArgb)));
}

QLabel *makeLabel(QWidget *parent, qreal size, QFont::Weight weight, const QColor &color, Qt::Alignment alignment)
{
    auto *label = new QLabel(parent);
    label->setFont(PanelStyle::inspectFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

} // namespace

HomeWindow::HomeWindow(ImageLoader &imageLoader, Preferences &preferences, HistoryManager &history, Openers openers,
                       QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_imageLoader(imageLoader)
    , m_preferences(preferences)
    , m_history(history)
    , m_pathDetector(std::make_unique<PathDetector>())
    , m_openers(std::move(openers))
{
    setWindowTitle(LanguageService::tr("Tobrel"));
    setMinimumSize(smallestSize.toSize());
    WindowChrome::fillBackground(this, PanelStyle::inspectBackground());
    setAcceptDrops(true);
    buildUI();
    rebuildRecent();

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(Preferences::languageDidChange, this, [this](const Notification &) { languageChanged(); });
    center.addObserver(
        HistoryManager::didChange, this,
        [this](const Notification &) {
            // A hidden window catches up when it shows; changes that come together are taken in one build. The
            // change comes from a press whose own window is opening now: the cards are made once it has painted.
            if (!isVisible()) {
                m_recentStale = true;
                return;
            }
            if (m_recentRebuildQueued)
                return;
            m_recentRebuildQueued = true;
            Dispatch::mainAfter(recentRebuildDelaySeconds, this, [this] { rebuildRecent(); });
        },
        &m_history);

    const QSizeF size = openingSize(m_preferences.homeWindowUserSize());
    const QPointF mouse = QCursor::pos();
    QRectF frame(mouse, size);
    if (QScreen *screen = ScreenManager::screenForMouseLocation(mouse))
        frame = ScreenManager::centerFrame(size, screen);
    setGeometry(frame.toRect());
    layoutContent();
    Dispatch::main(this, [this] { layoutContent(); });
}

HomeWindow::~HomeWindow()
{
    NotificationCenter::defaultCenter().removeObservers(this);
}

QSizeF HomeWindow::openingSize(const std::optional<QSizeF> &stored)
{
    if (stored && std::isfinite(stored->width()) && std::isfinite(stored->height()) &&
        stored->width() >= smallestSize.width() && stored->height() >= smallestSize.height())
        return *stored;
    return defaultSize;
}

QString HomeWindow::clipboardFolder()
{
    const QString temporary = StandardPaths::privateTemporaryFolder();
    return temporary.isEmpty() ? QString() : temporary + QStringLiteral("/TobrelClipboard");
}

void HomeWindow::buildUI()
{
    m_contentContainer = new DropContainerView(this);
    WindowChrome::fillBackground(m_contentContainer, PanelStyle::inspectBackground());
    QPointer<HomeWindow> window(this);
    m_contentContainer->accepts = [this](const QList<QUrl> &urls) { return opensAny(urls); };
    m_contentContainer->onFilesDropped = [window](const QList<QUrl> &urls) {
        if (window)
            window->handleDroppedURLs(urls);
    };

    m_titlebar = new HomeTitlebar(m_contentContainer);
    WindowChrome::fillBackground(m_titlebar, PanelStyle::inspectChrome());
    m_windowTitleLabel = makeLabel(m_titlebar, 15, QFont::DemiBold, PanelStyle::textPrimary(), Qt::AlignHCenter);
    m_subtitleLabel = makeLabel(m_titlebar, 11, QFont::Normal, PanelStyle::textTertiary(), Qt::AlignHCenter);
    for (QLabel *label : {m_windowTitleLabel, m_subtitleLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_closeTrafficButton = new TrafficLightButton(QColor(0xED, 0x6A, 0x5E), [this] { close(); }, m_titlebar);
    m_minimizeTrafficButton =
        new TrafficLightButton(QColor(0xF4, 0xBF, 0x4F), [this] { WindowChrome::minimize(this); }, m_titlebar);
    m_zoomTrafficButton =
        new TrafficLightButton(QColor(0x61, 0xC5, 0x54), [this] { WindowChrome::zoom(this); }, m_titlebar);

    m_openSurface = new QWidget(m_contentContainer);
    WindowChrome::fillBackground(m_openSurface, PanelStyle::inspectCanvas());
    buildOpenSurface();

    m_recentColumn = new QWidget(m_contentContainer);
    bordered(m_recentColumn, QStringLiteral("recentColumn"), PanelStyle::surface());
    buildRecentColumn();

    m_statusbar = new QWidget(m_contentContainer);
    bordered(m_statusbar, QStringLiteral("statusbar"), PanelStyle::inspectStatus());
    m_leftStatusLabel = makeLabel(m_statusbar, 12, QFont::Normal, PanelStyle::textSecondary(), Qt::AlignLeft);
    m_centerHintLabel = makeLabel(m_statusbar, 12, QFont::Normal, PanelStyle::textSecondary(), Qt::AlignHCenter);
    m_centerHintLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    retranslate();
}

void HomeWindow::buildOpenSurface()
{
    QPointer<HomeWindow> window(this);
    m_welcomeLabel = new PanelCenteredTextView(m_openSurface);
    m_welcomeLabel->setFont(PanelStyle::inspectFont(22, QFont::DemiBold));
    m_welcomeLabel->setTextColor(PanelStyle::textPrimary());
    m_welcomeLabel->setAlignment(Qt::AlignLeft);
    m_welcomeSubLabel = makeLabel(m_openSurface, 13, QFont::Normal, PanelStyle::textSecondary(), Qt::AlignLeft);
    m_welcomeSubLabel->setWordWrap(true);
    m_welcomeSubLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_dropZone = new DropZoneView(m_openSurface);
    m_dropZone->accepts = [this](const QList<QUrl> &urls) { return opensAny(urls); };
    m_dropZone->onFilesDropped = [window](const QList<QUrl> &urls) {
        if (window)
            window->handleDroppedURLs(urls);
    };
    m_dropIconView = new QLabel(m_dropZone);
    m_dropIconView->setScaledContents(true);
    m_dropTitleLabel = makeLabel(m_dropZone, 16, QFont::DemiBold, PanelStyle::textPrimary(), Qt::AlignHCenter);
    m_dropHintLabel = makeLabel(m_dropZone, 11, QFont::Normal, PanelStyle::textTertiary(), Qt::AlignHCenter);
    for (QWidget *view : {static_cast<QWidget *>(m_dropIconView), static_cast<QWidget *>(m_dropTitleLabel),
                          static_cast<QWidget *>(m_dropHintLabel)})
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (const auto image = HistoryStyle::icon(QStringLiteral("photo"), PanelStyle::accent(), 80, 1))
        m_dropIconView->setPixmap(QPixmap::fromImage(*image));

    m_openFilesButton = PanelStyle::makePrimaryButton(QString(), [this] { openFilesTapped(); }, m_openSurface);
    m_openFolderButton = PanelStyle::makeQuietButton(QString(), [this] { openFolderTapped(); }, m_openSurface);

    m_folderGroupLabel = makeLabel(m_openSurface, 11, QFont::DemiBold, PanelStyle::textTertiary(), Qt::AlignLeft);
    m_folderCountLabel = makeLabel(m_openSurface, 11, QFont::Normal, PanelStyle::textSecondary(), Qt::AlignRight);
    m_folderStrip = new HomeFolderStrip(m_imageLoader, m_openSurface);
    m_inspectAllButton = PanelStyle::makePrimaryButton(QString(), [this] { inspectAllTapped(); }, m_openSurface);
    for (QWidget *view : {static_cast<QWidget *>(m_folderGroupLabel), static_cast<QWidget *>(m_folderCountLabel),
                          static_cast<QWidget *>(m_folderStrip), static_cast<QWidget *>(m_inspectAllButton)})
        view->hide();
}

void HomeWindow::buildRecentColumn()
{
    m_recentHeadingLabel = new PanelCenteredTextView(m_recentColumn);
    m_recentHeadingLabel->setFont(PanelStyle::inspectFont(19, QFont::DemiBold));
    m_recentHeadingLabel->setTextColor(PanelStyle::textPrimary());
    m_recentHeadingLabel->setAlignment(Qt::AlignLeft);
    m_recentSubLabel = makeLabel(m_recentColumn, 11, QFont::Normal, PanelStyle::textTertiary(), Qt::AlignLeft);
    m_recentEmptyLabel = makeLabel(m_recentColumn, 12, QFont::Normal, PanelStyle::textTertiary(), Qt::AlignHCenter);
    m_recentEmptyLabel->hide();
    m_recentDocView = new QWidget;
    m_recentScroll =
        WindowChrome::makeDocumentScrollArea(m_recentColumn, m_recentDocView, Qt::ScrollBarAlwaysOff, this);
}

bool HomeWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The cards follow the column's visible width, known only once the scroll view has laid itself out.
    if (watched == m_recentScroll->viewport() && event->type() == QEvent::Resize)
        relayoutRecentTiles();
    return QWidget::eventFilter(watched, event);
}

void HomeWindow::retranslate()
{
    m_windowTitleLabel->setText(LanguageService::tr("Tobrel"));
    m_subtitleLabel->setText(LanguageService::tr("Open media to inspect"));
    const QString welcome = LanguageService::tr("Open something to inspect");
    m_welcomeLabel->setString(welcome);
    m_welcomeLabel->setAccessibleName(welcome);
    m_welcomeSubLabel->setText(LanguageService::tr("Drop images or videos here, or choose files and folders."));
    m_dropTitleLabel->setText(LanguageService::tr("Drag images, videos or a folder here"));
    m_dropHintLabel->setText(LanguageService::tr("PNG · JPEG · HEIC · WebP · MP4 · MOV · WebM  and more"));
    const QString recent = LanguageService::tr("Recent");
    m_recentHeadingLabel->setString(recent);
    m_recentHeadingLabel->setAccessibleName(recent);
    m_recentSubLabel->setText(LanguageService::tr("Reopen what you inspected before."));
    m_leftStatusLabel->setText(LanguageService::tr("No file open  •  Open images to begin"));
    m_centerHintLabel->setText(LanguageService::tr("Drop files anywhere  •  ⌘O to open  •  ⌘⇧O for a folder"));
    m_openFilesButton->setText(LanguageService::tr("Open Files…"));
    m_openFolderButton->setText(LanguageService::tr("Open Folder…"));
}

void HomeWindow::languageChanged()
{
    retranslate();
    layoutContent();
}

void HomeWindow::setMenuBar(QMenuBar *menuBar)
{
    if (m_menuBar == menuBar)
        return;
    m_menuBar = menuBar;
    if (m_menuBar) {
        m_menuBar->setParent(m_contentContainer);
        m_menuBar->setNativeMenuBar(false);
        m_menuBar->show();
    }
    layoutContent();
}

void HomeWindow::resizeEvent(QResizeEvent *)
{
    layoutContent();
    m_preferences.setHomeWindowUserSize(QSizeF(size()));
}

void HomeWindow::layoutContent()
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    m_contentContainer->setGeometry(rect());
    m_titlebar->setGeometry(0, 0, w, 52);
    m_closeTrafficButton->setGeometry(20, 20, 12, 12);
    m_minimizeTrafficButton->setGeometry(40, 20, 12, 12);
    m_zoomTrafficButton->setGeometry(60, 20, 12, 12);
    m_windowTitleLabel->setGeometry(100, 6, w - 200, 20);
    m_subtitleLabel->setGeometry(100, 29, w - 200, 14);
    int top = 52;
    if (m_menuBar) {
        const int menuHeight = m_menuBar->sizeHint().height();
        m_menuBar->setGeometry(0, top, w, menuHeight);
        top += menuHeight;
    }
    m_statusbar->setGeometry(0, h - 30, w, 30);
    m_leftStatusLabel->setGeometry(QRectF(20, 7.5, 460, 15).toRect());
    m_centerHintLabel->setGeometry(QRectF(0, 7.5, w, 15).toRect());
    const int surfaceHeight = std::max(0, h - 30 - top);
    m_openSurface->setGeometry(0, top, w - 380, surfaceHeight);
    m_recentColumn->setGeometry(w - 380, top, 380, surfaceHeight);
    layoutOpenSurface();
    layoutRecentColumn();
}

void HomeWindow::layoutOpenSurface()
{
    const qreal surfaceHeight = m_openSurface->height();
    const qreal w = m_openSurface->width() - 80;
    m_welcomeLabel->setGeometry(QRectF(40, 40, w, 34).toRect());
    m_welcomeSubLabel->setGeometry(QRectF(40, 82, std::min<qreal>(w, 620), 40).toRect());
    const qreal d = m_folderImageURLs.isEmpty() ? 260 : std::min(std::max(surfaceHeight - 416, 80.0), 260.0);
    m_dropZone->setGeometry(QRectF(40, 128, w, d).toRect());
    if (d >= 210) {
        m_dropIconView->setGeometry(QRectF((w - 40) / 2, 62, 40, 40).toRect());
        m_dropTitleLabel->setGeometry(QRectF(0, 140, w, 22).toRect());
        m_dropHintLabel->setGeometry(QRectF(0, 170, w, 15).toRect());
    } else {
        const qreal s = std::min(std::max(0.22 * d, 24.0), 40.0);
        const qreal t = std::max((d - s - 50) / 2, 8.0);
        m_dropIconView->setGeometry(QRectF((w - s) / 2, t, s, s).toRect());
        m_dropTitleLabel->setGeometry(QRectF(0, t + s + 6, w, 22).toRect());
        m_dropHintLabel->setGeometry(QRectF(0, t + s + 30, w, 15).toRect());
    }
    const qreal y1 = 128 + d + 20;
    m_openFilesButton->setGeometry(QRectF(40, y1, 150, 36).toRect());
    m_openFolderButton->setGeometry(QRectF(202, y1, 150, 36).toRect());
    const qreal y2 = y1 + 36 + 30;
    m_folderGroupLabel->setGeometry(QRectF(40, y2, w - 120, 15).toRect());
    m_folderCountLabel->setGeometry(QRectF(w - 120, y2, 160, 15).toRect());
    const qreal y3 = y2 + 26;
    m_folderStrip->setGeometry(QRectF(40, y3, w, 108).toRect());
    m_inspectAllButton->setGeometry(QRectF(40, y3 + 108 + 16, 220, 36).toRect());
}

void HomeWindow::layoutRecentColumn()
{
    const int w = m_recentColumn->width();
    const int h = m_recentColumn->height();
    m_recentHeadingLabel->setGeometry(40, 40, w - 80, 28);
    m_recentSubLabel->setGeometry(40, 72, w - 80, 16);
    m_recentScroll->setGeometry(20, 104, std::max(w - 40, 0), std::max(h - 104 - 16, 0));
    m_recentEmptyLabel->setGeometry(0, 144, w, 20);
    relayoutRecentTiles();
}

void HomeWindow::relayoutRecentTiles()
{
    int width = m_recentScroll->viewport()->width();
    if (width <= 0)
        width = m_recentScroll->width();
    if (width <= 0)
        return;
    const qreal cardWidth = std::floor((width - 16) / 2.0);
    const qreal cardHeight = std::round(0.92 * cardWidth);
    for (qsizetype i = 0; i < m_recentCards.size(); ++i)
        m_recentCards[i]->setGeometry(int(std::round((cardWidth + 16) * (i % 2))),
                                      int(std::round((cardHeight + 16) * (i / 2))), int(cardWidth), int(cardHeight));
    const qsizetype rows = (m_recentCards.size() + 1) / 2;
    m_recentDocView->resize(width, int(std::max<qreal>((cardHeight + 16) * rows, m_recentScroll->viewport()->height())));
}

namespace {

QString recentKey(const MediaInfo &info)
{
    return QString::number(int(info.kind())) + QLatin1Char(' ') + info.url().toString(QUrl::FullyEncoded);
}

// A turn of the event loop makes cards for about this long, and at least a few.
constexpr qint64 recentSliceMilliseconds = 6;
constexpr int fewestRecentCardsPerSlice = 2;

} // namespace

void HomeWindow::rebuildRecent()
{
    m_recentRebuildQueued = false;
    m_recentStale = false;
    ++m_recentGeneration;
    for (RecentCardView *card : std::as_const(m_recentCards)) {
        card->hide();
        m_recentSpare[recentKey(card->info)].append(card);
    }
    m_recentCards.clear();
    m_recentPending.clear();
    for (const HistoryEntry &entry : HistoryEntry::distinct(m_history.records()))
        m_recentPending.append(entry.info);
    m_recentEmptyLabel->setText(LanguageService::tr("Nothing here yet. Inspected files show up here."));
    m_recentEmptyLabel->setVisible(m_recentPending.isEmpty());
    continueRecent(m_recentGeneration);
}

void HomeWindow::continueRecent(quint64 generation)
{
    if (generation != m_recentGeneration)
        return;
    QElapsedTimer clock;
    clock.start();
    QPointer<HomeWindow> window(this);
    int made = 0;
    while (m_recentCards.size() < m_recentPending.size()) {
        if (made >= fewestRecentCardsPerSlice && clock.elapsed() >= recentSliceMilliseconds) {
            Dispatch::main(this, [this, generation] { continueRecent(generation); });
            break;
        }
        const MediaInfo info = m_recentPending[m_recentCards.size()];
        RecentCardView *card = nullptr;
        auto spare = m_recentSpare.find(recentKey(info));
        if (spare != m_recentSpare.end() && !spare->isEmpty()) {
            card = spare->takeFirst();
        } else {
            card = new RecentCardView(info, m_recentDocView);
            card->onTap = [window, info] {
                if (window)
                    window->m_openers.openRecent(info);
            };
            loadThumbnail(card);
            ++made;
        }
        card->show();
        m_recentCards.append(card);
    }
    if (m_recentCards.size() == m_recentPending.size()) {
        for (const QList<RecentCardView *> &left : std::as_const(m_recentSpare))
            qDeleteAll(left);
        m_recentSpare.clear();
    }
    relayoutRecentTiles();
}

void HomeWindow::loadThumbnail(RecentCardView *card)
{
    QPointer<RecentCardView> weakCard(card);
    const auto show = [weakCard](std::optional<QImage> image, bool failIfMissing) {
        // Handed on once more, so a result that arrives inside a rebuild lands after it.
        Dispatch::main([weakCard, image = std::move(image), failIfMissing] {
            if (!weakCard)
                return;
            if (image && !image->isNull())
                weakCard->showImage(*image);
            else if (failIfMissing)
                weakCard->setFailed();
        });
    };
    switch (card->info.kind()) {
    case MediaInfo::Kind::image:
        m_imageLoader.loadImage(card->info.url(), [show](std::optional<QImage> image) { show(std::move(image), true); });
        return;
    case MediaInfo::Kind::video:
        card->setPlaceholder(MediaInfo::Kind::video);
        m_imageLoader.loadVideoThumbnail(card->info.url(),
                                         [show](std::optional<QImage> image) { show(std::move(image), false); });
        return;
    default:
        card->setPlaceholder(card->info.kind());
        return;
    }
}

void HomeWindow::showFolder(const QUrl &folder, const QList<QUrl> &imageURLs)
{
    m_folderImageURLs = imageURLs;
    const qsizetype count = imageURLs.size();
    m_folderGroupLabel->setText(LanguageService::tr("FOLDER") + QStringLiteral("  ·  ")
        + StandardPaths::tildeAbbreviated(folder.toLocalFile(), QDir::homePath()));
    m_folderCountLabel->setText(LanguageService::tr("%d images found").replace(QLatin1String("%d"), QString::number(count)));
    m_inspectAllButton->setText(
        LanguageService::tr("Inspect all %d images").replace(QLatin1String("%d"), QString::number(count)));
    m_inspectAllButton->refresh();
    for (QWidget *view : {static_cast<QWidget *>(m_folderGroupLabel), static_cast<QWidget *>(m_folderCountLabel),
                          static_cast<QWidget *>(m_folderStrip), static_cast<QWidget *>(m_inspectAllButton)})
        view->setVisible(count > 0);
    m_leftStatusLabel->setText(
        count == 0 ? LanguageService::tr("No images in that folder")
                   : LanguageService::tr("%d images ready").replace(QLatin1String("%d"), QString::number(count)));
    m_folderStrip->retranslate();
    layoutOpenSurface();
    m_folderStrip->setImages(imageURLs);
}

void HomeWindow::inspectAllTapped()
{
    if (!m_folderImageURLs.isEmpty())
        m_openers.openImages(m_folderImageURLs);
}

void HomeWindow::handleDroppedURLs(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    if (urls.size() == 1 && m_pathDetector->localKind(urls.first().toLocalFile()).kind() ==
                                DetectedPath::Kind::localFolder) {
        m_openers.openFolder(urls.first());
        return;
    }
    QList<QUrl> media;
    for (const QUrl &url : urls) {
        const DetectedPath::Kind kind = m_pathDetector->localKind(url.toLocalFile()).kind();
        if (kind == DetectedPath::Kind::localImage || kind == DetectedPath::Kind::localVideo)
            media.append(url);
    }
    if (!media.isEmpty())
        m_openers.openMedia(media);
}

bool HomeWindow::opensAny(const QList<QUrl> &urls) const
{
    if (urls.size() == 1
        && m_pathDetector->localKind(urls.first().toLocalFile()).kind() == DetectedPath::Kind::localFolder)
        return true;
    return std::any_of(urls.begin(), urls.end(), [this](const QUrl &url) {
        const DetectedPath::Kind kind = m_pathDetector->localKind(url.toLocalFile()).kind();
        return kind == DetectedPath::Kind::localImage || kind == DetectedPath::Kind::localVideo;
    });
}

bool HomeWindow::openPastedLocation(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QUrl address(trimmed, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !address.host().isEmpty()) {
        m_openers.openImages({address});
        return true;
    }
    QString path = trimmed;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    if (!QDir::isAbsolutePath(path))
        return false;
    if (m_pathDetector->localKind(path).kind() != DetectedPath::Kind::localImage)
        return false;
    m_openers.openImages({QUrl::fromLocalFile(path)});
    return true;
}

std::optional<QUrl> HomeWindow::materializeClipboardImage()
{
    // The inspector's reading of the clipboard: a new PNG in the private TobrelClipboard folder, never a name in
    // the shared temporary folder.
    const std::optional<QString> path = InspectClipboard::materializeImage(QGuiApplication::clipboard()->mimeData());
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

bool HomeWindow::pasteFromClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const QList<QUrl> files = localFileURLs(data);
    if (!files.isEmpty()) {
        handleDroppedURLs(files);
        return true;
    }
    if (data && data->hasText() && openPastedLocation(data->text()))
        return true;
    if (const std::optional<QUrl> png = materializeClipboardImage()) {
        m_openers.openImages({*png});
        return true;
    }
    const std::optional<QString> text = InspectClipboard::text(data);
    if (text && openPastedLocation(*text))
        return true;
    QApplication::beep();
    return false;
}

void HomeWindow::openFilesTapped()
{
    auto *dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // From the user's home, not from wherever the program was started.
    dialog->setDirectory(QDir::homePath());
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<HomeWindow> window(this);
    // Qt's own dialog reports only filesSelected (a desktop's dialog reports both), so that is the one to hear.
    connect(dialog, &QFileDialog::filesSelected, this, [window](const QStringList &files) {
        if (window)
            window->handleDroppedURLs(fileURLs(files));
    });
    dialog->open();
}

void HomeWindow::openFolderTapped()
{
    auto *dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setDirectory(QDir::homePath());
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<HomeWindow> window(this);
    connect(dialog, &QFileDialog::filesSelected, this, [window](const QStringList &files) {
        if (window && !files.isEmpty())
            window->m_openers.openFolder(QUrl::fromLocalFile(files.first()));
    });
    dialog->open();
}

bool HomeWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Show && m_recentStale)
        rebuildRecent();
    // The main menu has these keys too; here they belong to the window.
    if (event->type() == QEvent::ShortcutOverride && homeKey(static_cast<QKeyEvent *>(event)) != HomeKey::none) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void HomeWindow::keyPressEvent(QKeyEvent *event)
{
    switch (homeKey(event)) {
    case HomeKey::openFiles:
        openFilesTapped();
        return;
    case HomeKey::openFolder:
        openFolderTapped();
        return;
    case HomeKey::paste:
        pasteFromClipboard();
        return;
    case HomeKey::none:
        break;
    }
    QWidget::keyPressEvent(event);
}

void HomeWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!opensAny(localFileURLs(event->mimeData()))) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void HomeWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (!opensAny(localFileURLs(event->mimeData()))) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void HomeWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = localFileURLs(event->mimeData());
    if (!opensAny(urls)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    DropHandOff::afterDrop(this, [this, urls] { handleDroppedURLs(urls); });
}
