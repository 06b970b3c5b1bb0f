#include "Preview/PreviewPanel.h"

#include "Core/LanguageService.h"
#include "Core/Preferences.h"
#include "Core/ScreenManager.h"
#include "Platform/FileReveal.h"
#include "Platform/WindowHints.h"
#include "Platform/WindowPlacement.h"
#include "Preview/ContentChrome.h"
#include "Preview/ContentPages.h"
#include "Preview/ContentPanel.h"
#include "Preview/MediaTileView.h"
#include "Preview/PdfPageView.h"
#include "Preview/PreviewPanelParts.h"
#include "Preview/PreviewText.h"
#include "UI/ChildConnections.h"
#include "Preview/CodeHeaderLine.h"
#include "Preview/LoadedText.h"
#include "UI/CodeTextView.h"
#include "UI/PanelStyle.h"
#include "UI/StyledLabel.h"
#include "Web/WebPageScheme.h"
#include "Web/WebViewFactory.h"

#include <QPointer>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

namespace {

constexpr int remotePageTimeoutMs = 60000;
const QString mediaPauseScript = QStringLiteral("document.querySelectorAll('video,audio').forEach(function(m){ m.pause(); })");

QLabel *makeLabel(QWidget *parent, const QFont &font, const QColor &color)
{
    QLabel *label = StyledLabel::make(parent, font, color);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QWidget *makeFill(QWidget *parent, const QRect &frame)
{
    auto *view = new QWidget(parent);
    view->setGeometry(frame);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, PanelStyle::canvas());
    view->setPalette(palette);
    return view;
}

// Lays out a view's children over its whole bounds (the card's tile, the document pane's contents), below a cut
// text's notice when one is shown: the notice takes the height its words need at the top, the rest fills what is
// left, so the document's lines stay in view under it.
void fillBelowNotice(QWidget *view)
{
    auto *notice = view->findChild<QLabel *>(QStringLiteral("cutNotice"), Qt::FindDirectChildrenOnly);
    int top = 0;
    if (notice && !notice->isHidden()) {
        top = std::min(ContentChrome::noticeHeight(notice, view->width()), view->height());
        notice->setGeometry(0, 0, view->width(), top);
    }
    const QRect area(0, top, view->width(), view->height() - top);
    // A code pane's header line stands above its code.
    auto *header = view->findChild<CodeHeaderLine *>(QString(), Qt::FindDirectChildrenOnly);
    const bool headed = header && !header->isHidden();
    if (headed)
        header->setGeometry(CodeHeaderLine::stripIn(area));
    for (QObject *child : view->children()) {
        if (child->isWidgetType() && child != notice && child != header)
            static_cast<QWidget *>(child)->setGeometry(headed ? CodeHeaderLine::codeBelow(area) : area);
    }
    if (notice)
        notice->raise();
}

class FillingView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *) override { fillBelowNotice(this); }
};

// How often a covered document page is asked whether its first screen is in.
constexpr int paintPollMs = 40;

} // namespace

PreviewPanel::PreviewPanel(Actions actions, QWidget *parent)
    : FloatingPanel(true, parent)
    , onInspectImages(std::move(actions.inspectImages))
    , onInspectVideos(std::move(actions.inspectVideos))
    , onDismiss(std::move(actions.dismiss))
    , documents(std::move(actions.documents))
{
    setCornerRadius(PreviewLayout::cornerRadius);
    setTakesFocusOnClick(true);
    setAlpha(0);
    m_outline = new PreviewOutline(this, PreviewLayout::cornerRadius, isTranslucent());
    reveal = [](const QString &path) { FileReveal::reveal({path}); };
    contentHost.isVisible = [] { return ContentPanel::existing() && ContentPanel::existing()->isVisible(); };
    contentHost.frame = [] { return ContentPanel::existing() ? ContentPanel::existing()->geometry() : QRect(); };
    contentHost.setFrame = [](const QRect &frame) {
        if (ContentPanel::existing())
            ContentPanel::existing()->setFrame(frame);
    };
    contentHost.hasBeenManuallyMoved = [] {
        return ContentPanel::existing() && ContentPanel::existing()->hasBeenManuallyMoved();
    };
    contentHost.setHasBeenManuallyMoved = [](bool moved) {
        if (ContentPanel::existing())
            ContentPanel::existing()->setHasBeenManuallyMoved(moved);
    };
    contentHost.loadAndShow = [this](const MediaInfo &info) {
        ContentPanel &panel = ContentPanel::make(documents);
        panel.load(info);
        panel.present();
    };
    contentHost.load = [this](const MediaInfo &info) { ContentPanel::make(documents).load(info); };
    contentHost.dismiss = [] {
        if (ContentPanel::existing())
            ContentPanel::existing()->dismiss();
    };
}

PreviewPanel::~PreviewPanel()
{
    endConnectionsFromChildren(this);
    teardownTiles();
}

std::optional<LoadedMedia> PreviewPanel::loadedMedia(int index) const
{
    const auto found = m_loaded.find(index);
    if (found == m_loaded.end())
        return std::nullopt;
    return *found;
}

QList<std::optional<LoadedMedia>> PreviewPanel::loadedList() const
{
    QList<std::optional<LoadedMedia>> media;
    for (int i = 0; i < m_infos.size(); ++i)
        media.append(loadedMedia(i));
    return media;
}

// --- Showing and hiding ------------------------------------------------------------------------------------

void PreviewPanel::showLoading(const QList<MediaInfo> &infos, const QPointF &anchor)
{
    ++m_showGeneration;
    if (infos.isEmpty()) {
        forceHidePanel(true);
        return;
    }
    buildLoading(infos, anchor);

    stopAnimation();
    setAlpha(0);
    if (!isVisible()) {
        show();
        WindowHints::setOnAllDesktops(this, true);
    }
    raise();
    animate(1, std::nullopt, fadeInSeconds, {}, QEasingCurve::OutQuad);
}

void PreviewPanel::drawLoadingOffScreen(const QList<MediaInfo> &infos)
{
    if (isVisible() || infos.isEmpty())
        return;
    buildLoading(infos, QPointF());
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    render(&image);
    teardownTiles();
}

void PreviewPanel::buildLoading(const QList<MediaInfo> &infos, const QPointF &anchor)
{
    m_contentPanelOpenedByTileClick = false;
    contentHost.setHasBeenManuallyMoved(false);
    m_following = true;
    teardownTiles();

    m_anchor = anchor;
    QList<MediaInfo::Kind> kinds;
    for (const MediaInfo &info : infos)
        kinds.append(info.kind());
    m_mode = PreviewLayout::mode(kinds);
    m_infos = infos;
    m_selectedIndex = 0;

    // Hidden at once: until the event loop deletes it, the old content would be painted under the new.
    if (m_root) {
        m_root->hide();
        m_root->deleteLater();
    }
    m_root = new QWidget(this);
    switch (m_mode) {
    case Mode::singleCard:
        m_main = buildSingleCard(infos.first());
        break;
    case Mode::imageGrid:
        m_main = buildImageGrid(infos);
        break;
    case Mode::splitView:
        m_main = buildSplitView(infos);
        break;
    case Mode::contentOnly:
        m_main = buildContentOnly(infos.first());
        break;
    }
    const QSizeF mainSize = PreviewLayout::mainViewSize(m_mode, infos.size());
    m_navigationBar = buildNavigationBar(int(mainSize.width()));
    m_navigationBar->setParent(m_root);
    m_main->setParent(m_root);

    QSize size = QSizeF(mainSize.width(), mainSize.height() + PreviewLayout::barHeight).toSize();
    if (m_hasUserResized)
        if (const auto stored = Preferences::shared().previewPanelUserSize())
            size = stored->toSize();
    // A user's size made for pictures would leave a document a line or two.
    size.setHeight(std::max(size.height(), int(PreviewLayout::minimumPanelHeight(m_mode))));
    m_root->setGeometry(QRect(QPoint(), size));
    m_navigationBar->setGeometry(0, 0, size.width(), int(PreviewLayout::barHeight));
    m_main->setGeometry(0, int(PreviewLayout::barHeight), size.width(), size.height() - int(PreviewLayout::barHeight));
    relayoutPanel(size);
    m_root->show();
    m_navigationBar->show();
    m_main->show();
    // The new content casts no shadow until the panel is brought forward again.
    m_outline->setContentShadow(false);
    m_outline->raise();
    // The pane has its final size before its content is made: a tile lays itself out only when made.
    updateSplitView();
    if (m_mode == Mode::splitView && !m_rows.isEmpty())
        selectSplitItem(0);
    else if (m_mode == Mode::contentOnly)
        loadContent(infos.first(), m_body);
}

void PreviewPanel::orderFront()
{
    show();
    raise();
    m_outline->setContentShadow(true);
}

bool PreviewPanel::hasContentShadow() const
{
    return m_outline->hasContentShadow();
}

void PreviewPanel::hidePanel()
{
    if (onDismiss)
        onDismiss();
    forceHidePanel(!m_contentPanelOpenedByTileClick);
}

void PreviewPanel::forceHidePanel(bool dismissContent)
{
    m_following = false;
    const quint64 generation = m_showGeneration;
    QPointer<PreviewPanel> weak(this);
    animate(0, std::nullopt, fadeOutSeconds, [weak, generation, dismissContent] {
        // A newer request shown meanwhile owns the panel now.
        if (!weak || weak->m_showGeneration != generation)
            return;
        weak->hide();
        weak->teardownTiles();
        if (dismissContent)
            weak->contentHost.dismiss();
    }, QEasingCurve::InQuad);
}

void PreviewPanel::contentPanelDidClose()
{
    if (!m_contentPanelOpenedByTileClick && isVisible())
        forceHidePanel(true);
}

void PreviewPanel::teardownTiles()
{
    for (MediaTileView *tile : std::as_const(m_tiles))
        if (tile)
            tile->teardown();
    m_tiles.clear();
    m_infos.clear();
    m_rows.clear();
    m_loaded.clear();
    if (m_webView) {
        m_webView->stop();
        m_webView->page()->runJavaScript(mediaPauseScript);
    }
    m_webView = nullptr;
    keepDocumentView();
}

// --- Placing -----------------------------------------------------------------------------------------------

void PreviewPanel::relayoutPanel(const QSize &contentSize)
{
    m_applyingProgrammaticFrame = true;
    QRectF frame;
    if (m_savedPosition)
        frame = ScreenManager::clampedToVisible(QRectF(*m_savedPosition, QSizeF(contentSize)));
    else
        frame = ScreenManager::centeredFrame(QSizeF(contentSize), m_anchor);
    applyFrame(frame.toRect());
    m_applyingProgrammaticFrame = false;
}

void PreviewPanel::applyFrame(const QRect &frame)
{
    WindowPlacement::place(this, frame);
    layoutRoot();
    if (contentHost.isVisible() && !contentHost.hasBeenManuallyMoved())
        dockContentPanel();
}

void PreviewPanel::dockContentPanel()
{
    const QRect content = contentHost.frame();
    const QRectF docked(QPointF(geometry().right() + 1, geometry().top()), QSizeF(content.size()));
    contentHost.setFrame(ScreenManager::clampedToVisible(docked).toRect());
}

void PreviewPanel::userMoved(const QPoint &topLeft)
{
    move(topLeft);
    m_savedPosition = topLeft;
    if (m_following && contentHost.isVisible() && !contentHost.hasBeenManuallyMoved())
        dockContentPanel();
}

void PreviewPanel::userResized(const QSize &size)
{
    const QSize bounded = size.expandedTo(QSize(200, 150));
    resize(bounded);
    m_hasUserResized = true;
    Preferences::shared().setPreviewPanelUserSize(QSizeF(bounded));
    layoutRoot();
    updateSplitView();
    // Every frame change docks a content panel that has not been placed elsewhere, as a move does: its left edge
    // stays on the panel's right edge.
    if (contentHost.isVisible() && !contentHost.hasBeenManuallyMoved())
        dockContentPanel();
}

void PreviewPanel::resizeEvent(QResizeEvent *event)
{
    FloatingPanel::resizeEvent(event);
    layoutRoot();
}

// Done directly, not only on resize events: a hidden panel gets those only when it is shown, and the pane must
// have its size before its content is made.
void PreviewPanel::layoutRoot()
{
    if (m_outline)
        m_outline->setGeometry(rect());
    if (!m_root)
        return;
    m_root->setGeometry(rect());
    if (m_navigationBar)
        m_navigationBar->setGeometry(0, 0, width(), int(PreviewLayout::barHeight));
    if (m_main)
        m_main->setGeometry(0, int(PreviewLayout::barHeight), width(), height() - int(PreviewLayout::barHeight));
}

void PreviewPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    switch (PreviewLayout::grip(QSizeF(size()), event->position())) {
    case PreviewLayout::Grip::none:
        m_drag = Drag::move;
        break;
    case PreviewLayout::Grip::right:
        m_drag = Drag::resizeRight;
        break;
    case PreviewLayout::Grip::bottom:
        m_drag = Drag::resizeBottom;
        break;
    case PreviewLayout::Grip::corner:
        m_drag = Drag::resizeCorner;
        break;
    }
    m_dragStart = event->globalPosition().toPoint();
    m_dragStartFrame = geometry();
    event->accept();
}

void PreviewPanel::mouseMoveEvent(QMouseEvent *event)
{
    dragTo(event->globalPosition().toPoint());
}

void PreviewPanel::dragTo(const QPoint &global)
{
    if (m_drag == Drag::none)
        return;
    const QPoint delta = global - m_dragStart;
    if (m_drag == Drag::move) {
        userMoved(m_dragStartFrame.topLeft() + delta);
        return;
    }
    QSize size = m_dragStartFrame.size();
    if (m_drag != Drag::resizeBottom)
        size.setWidth(size.width() + delta.x());
    if (m_drag != Drag::resizeRight)
        size.setHeight(size.height() + delta.y());
    userResized(size);
}

void PreviewPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // The release stands where the drag ends, also when the last movement before it never arrived as a move
    // event (a quick hand on a busy machine).
    dragTo(event->globalPosition().toPoint());
    m_drag = Drag::none;
}

bool PreviewPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Every object of the application passes here, the web engine's own too: only mouse events are looked at, and
    // only then is the object asked what it is.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return FloatingPanel::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    const bool ours = widget && widget->window() == this;
    // A click into the inactive panel brings it forward (the base class activates and raises it).
    if (type == QEvent::MouseButtonPress && ours && !isActiveWindow())
        m_outline->setContentShadow(true);
    // The edges resize the panel even where a tile covers them: presses there never reach the tile.
    if (watched != this && ours) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint p = mapFromGlobal(mouse->globalPosition().toPoint());
            if (mouse->button() == Qt::LeftButton &&
                PreviewLayout::grip(QSizeF(size()), QPointF(p)) != PreviewLayout::Grip::none) {
                FloatingPanel::eventFilter(watched, event);
                QMouseEvent local(mouse->type(), QPointF(p), mouse->globalPosition(), mouse->button(), mouse->buttons(),
                                  mouse->modifiers());
                mousePressEvent(&local);
                return true;
            }
        } else if (event->type() == QEvent::MouseMove && m_drag != Drag::none) {
            mouseMoveEvent(static_cast<QMouseEvent *>(event));
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease && m_drag != Drag::none) {
            m_drag = Drag::none;
            return true;
        }
    }
    return FloatingPanel::eventFilter(watched, event);
}

void PreviewPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hidePanel();
        return;
    }
    FloatingPanel::keyPressEvent(event);
}

void PreviewPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The tint over the canvas is the canvas again: one opaque fill. The outline, and the corners where the
    // window is translucent, are painted above the content.
    painter.fillRect(rect(), PanelStyle::canvas());
}

// --- Main views --------------------------------------------------------------------------------------------

QWidget *PreviewPanel::buildNavigationBar(int width)
{
    auto *bar = new QWidget;
    bar->resize(width, int(PreviewLayout::barHeight));
    auto *backdrop = new PreviewBackdrop(bar);
    backdrop->setGeometry(bar->rect());
    auto *hairline = makeFill(bar, QRect(0, int(PreviewLayout::barHeight) - 1, width, 1));
    QPalette palette = hairline->palette();
    palette.setColor(QPalette::Window, PanelStyle::hairline());
    hairline->setPalette(palette);
    m_closeButton = makePreviewSymbolButton(QStringLiteral("xmark"), PanelStyle::textPrimary(), bar);
    m_closeButton->setGeometry(16, 12, 28, 28);
    m_closeButton->setAccessibleName(LanguageService::tr("Close"));
    connect(m_closeButton, &QToolButton::clicked, this, &PreviewPanel::closeButtonTapped);
    m_navigationTitle = makeLabel(bar, PanelStyle::systemFont(15, QFont::Bold), PanelStyle::textPrimary());
    m_navigationTitle->setAlignment(Qt::AlignCenter);
    m_navigationTitle->setGeometry(52, 15, width - 104, 22);
    const QString title = PreviewText::navigationTitle(m_infos);
    m_navigationTitle->setText(m_navigationTitle->fontMetrics().elidedText(title, Qt::ElideMiddle, width - 104));
    m_navigationTitle->setToolTip(title);
    // Keep the bar's parts the bar's width when the panel is resized.
    class BarResizer : public QObject {
    public:
        BarResizer(QWidget *bar, QWidget *backdrop, QWidget *hairline, QLabel *title)
            : QObject(bar), m_backdrop(backdrop), m_hairline(hairline), m_title(title) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Resize) {
                const int w = static_cast<QWidget *>(watched)->width();
                m_backdrop->setGeometry(0, 0, w, int(PreviewLayout::barHeight));
                m_hairline->setGeometry(0, int(PreviewLayout::barHeight) - 1, w, 1);
                m_title->setGeometry(52, 15, std::max(w - 104, 0), 22);
            }
            return false;
        }
    private:
        QWidget *m_backdrop, *m_hairline;
        QLabel *m_title;
    };
    bar->installEventFilter(new BarResizer(bar, backdrop, hairline, m_navigationTitle));
    return bar;
}

void PreviewPanel::closeButtonTapped()
{
    hidePanel();
}

QWidget *PreviewPanel::buildSingleCard(const MediaInfo &info)
{
    const QSizeF size = PreviewLayout::mainViewSize(Mode::singleCard, 1);
    auto *card = new FillingView;
    card->resize(size.toSize());
    // In a single card the selection is always the first item, so the card's tile is the pane's.
    makePaneTile(info, card);
    return card;
}

QWidget *PreviewPanel::buildImageGrid(const QList<MediaInfo> &infos)
{
    const PreviewLayout::Grid grid = PreviewLayout::grid(infos.size());
    auto *view = makeFill(nullptr, QRect(QPoint(), grid.size.toSize()));
    QPointer<PreviewPanel> weak(this);
    for (int i = 0; i < grid.tiles.size(); ++i) {
        auto *tile = new MediaTileView(infos[i], MediaTileStyle::masonry, grid.tiles[i].toRect(), view);
        tile->desktop.reveal = reveal;
        tile->onTileTap = [weak, i] {
            if (weak && weak->onInspectImages)
                weak->onInspectImages(weak->m_infos, weak->loadedList(), i);
        };
        QPointer<MediaTileView> weakTile(tile);
        tile->onDownload = [weak, weakTile, url = infos[i].url()] {
            if (weak && weakTile)
                weak->downloadRemote(url, weakTile);
        };
        m_tiles.append(tile);
    }
    if (grid.moreButton) {
        m_moreButton = new PreviewMoreButton(grid.moreTitle, view);
        m_moreButton->setGeometry(grid.moreButton->toRect());
        connect(m_moreButton, &QPushButton::clicked, this, &PreviewPanel::openEntireImageGroup);
    }
    return view;
}

void PreviewPanel::openEntireImageGroup()
{
    if (onInspectImages)
        onInspectImages(m_infos, loadedList(), 0);
}

QWidget *PreviewPanel::buildContentOnly(const MediaInfo &)
{
    const QSizeF size = PreviewLayout::mainViewSize(Mode::contentOnly, 1);
    auto *outer = new FillingView;
    outer->resize(size.toSize());
    auto *fill = makeFill(outer, outer->rect());
    m_pane = fill;
    m_body = new FillingView(fill);
    m_body->setGeometry(fill->rect());
    return outer;
}

QWidget *PreviewPanel::buildSplitView(const QList<MediaInfo> &infos)
{
    const double sidebarWidth = PreviewLayout::sidebarWidth(Preferences::shared().previewPanelSidebarWidth());
    const QSizeF size = PreviewLayout::mainViewSize(Mode::splitView, infos.size());
    const PreviewLayout::Split split = PreviewLayout::split(size, sidebarWidth, infos.size());
    auto *root = new QWidget;
    root->resize(size.toSize());

    m_sidebar = new QWidget(root);
    auto *backdrop = new PreviewBackdrop(m_sidebar);
    backdrop->setObjectName(QStringLiteral("sidebarBackdrop"));
    m_sidebarScroll = new QScrollArea(m_sidebar);
    m_sidebarScroll->setFrameShape(QFrame::NoFrame);
    m_sidebarScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebarScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_sidebarScroll->viewport()->setAutoFillBackground(false);
    m_sidebarDocument = new QWidget;
    m_sidebarDocument->resize(int(sidebarWidth), int(split.documentHeight));
    QPointer<PreviewPanel> weak(this);
    for (int i = 0; i < infos.size(); ++i) {
        auto *row = new SplitSidebarItem(infos[i], split.rows[i].toRect(), m_sidebarDocument);
        row->onSelect = [weak, i] {
            if (weak)
                weak->selectSplitItem(i);
        };
        m_rows.append(row);
    }
    m_sidebarScroll->setWidget(m_sidebarDocument);
    m_sidebarDocument->setAutoFillBackground(false);
    m_sidebarScroll->setWidgetResizable(false);

    m_splitter = new SplitterView(root);
    m_splitter->onDrag = [weak](double delta) {
        if (weak)
            weak->handleSplitterDrag(delta);
    };

    m_pane = makeFill(root, split.pane.toRect());
    m_toolbar = new QWidget(m_pane);
    auto *toolbarBackdrop = new PreviewBackdrop(m_toolbar);
    toolbarBackdrop->setObjectName(QStringLiteral("toolbarBackdrop"));
    auto *hairline = makeFill(m_toolbar, QRect());
    hairline->setObjectName(QStringLiteral("toolbarHairline"));
    QPalette palette = hairline->palette();
    palette.setColor(QPalette::Window, PanelStyle::hairline());
    hairline->setPalette(palette);
    m_toolbarTitle = makeLabel(m_toolbar, PanelStyle::systemFont(13, QFont::DemiBold), PanelStyle::textPrimary());
    m_toolbarSubtitle = makeLabel(m_toolbar, PanelStyle::systemFont(11, QFont::Normal), PanelStyle::textSecondary());
    m_toolbarSubtitle->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_folderButton = makePreviewSymbolButton(QStringLiteral("folder"), PanelStyle::textPrimary(), m_toolbar);
    m_folderButton->setAccessibleName(LanguageService::tr("Reveal in Finder"));
    m_folderButton->setToolTip(LanguageService::tr("Reveal in Finder"));
    connect(m_folderButton, &QToolButton::clicked, this, &PreviewPanel::splitFolderTapped);
    m_compareButton =
        makePreviewSymbolButton(QStringLiteral("rectangle.split.2x1"), PanelStyle::textPrimary(), m_toolbar);
    m_compareButton->setAccessibleName(LanguageService::tr("Compare videos"));
    m_compareButton->setToolTip(LanguageService::tr("Compare videos"));
    connect(m_compareButton, &QToolButton::clicked, this, &PreviewPanel::splitCompareTapped);
    const bool twoVideos = infos.size() == 2 && infos[0].kind() == MediaInfo::Kind::video &&
                           infos[1].kind() == MediaInfo::Kind::video;
    m_compareButton->setVisible(twoVideos);
    m_body = new FillingView(m_pane);
    return root;
}

void PreviewPanel::updateSplitView()
{
    if (!m_main)
        return;
    const QSize mainSize = m_main->size();
    if (m_mode == Mode::contentOnly) {
        if (m_pane)
            m_pane->setGeometry(QRect(QPoint(), mainSize));
        if (m_body && m_pane)
            m_body->setGeometry(m_pane->rect());
        return;
    }
    if (m_mode != Mode::splitView || m_rows.isEmpty())
        return;
    const double sidebarWidth = PreviewLayout::sidebarWidth(Preferences::shared().previewPanelSidebarWidth());
    const PreviewLayout::Split split = PreviewLayout::split(QSizeF(mainSize), sidebarWidth, m_rows.size());
    m_sidebar->setGeometry(split.sidebar.toRect());
    m_sidebar->findChild<QWidget *>(QStringLiteral("sidebarBackdrop"))->setGeometry(m_sidebar->rect());
    m_sidebarScroll->setGeometry(m_sidebar->rect());
    m_sidebarDocument->resize(int(sidebarWidth), int(split.documentHeight));
    m_splitter->setGeometry(split.divider.toRect());
    m_pane->setGeometry(split.pane.toRect());
    m_toolbar->setGeometry(split.toolbar.toRect());
    m_toolbar->findChild<QWidget *>(QStringLiteral("toolbarBackdrop"))->setGeometry(m_toolbar->rect());
    m_toolbar->findChild<QWidget *>(QStringLiteral("toolbarHairline"))
        ->setGeometry(0, m_toolbar->height() - 1, m_toolbar->width(), 1);
    m_body->setGeometry(split.body.toRect());
    layoutSplitToolbar();
    for (int i = 0; i < m_rows.size() && i < m_infos.size(); ++i) {
        m_rows[i]->setGeometry(split.rows[i].toRect());
        m_rows[i]->setInfo(m_infos[i]);
    }
}

void PreviewPanel::layoutSplitToolbar()
{
    if (!m_toolbar)
        return;
    const PreviewLayout::Toolbar frames = PreviewLayout::toolbar(m_toolbar->width(), !m_folderButton->isHidden(),
                                                                 !m_compareButton->isHidden());
    m_folderButton->setGeometry(frames.folder.toRect());
    m_compareButton->setGeometry(frames.compare.toRect());
    m_toolbarTitle->setGeometry(frames.title.toRect());
    m_toolbarSubtitle->setGeometry(frames.subtitle.toRect());
    m_toolbarTitle->setText(m_toolbarTitle->fontMetrics().elidedText(m_toolbarTitle->toolTip(), Qt::ElideMiddle,
                                                                     int(frames.title.width())));
    m_toolbarSubtitle->setText(m_toolbarSubtitle->fontMetrics().elidedText(
        m_toolbarSubtitle->property("fullText").toString(), Qt::ElideLeft, int(frames.subtitle.width())));
}

void PreviewPanel::updateSplitToolbar(const MediaInfo &info)
{
    if (!m_toolbar)
        return;
    m_toolbarTitle->setToolTip(PreviewText::lastPathComponent(info.url()));
    m_toolbarSubtitle->setProperty("fullText", ContentPages::subtitleString(info.url()));
    m_toolbarSubtitle->setToolTip(info.isLocal() ? info.url().toLocalFile() : info.url().toString());
    m_folderButton->setVisible(info.isLocal());
    layoutSplitToolbar();
}

void PreviewPanel::selectSplitItem(int index)
{
    if (index < 0 || index >= m_infos.size())
        return;
    m_selectedIndex = index;
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(i == index);
    if (m_body) {
        keepDocumentView();
        for (QObject *child : m_body->children())
            if (child->isWidgetType())
                delete child;
        m_tiles.clear();
        m_webView = nullptr;
        loadContent(m_infos[index], m_body);
        updateSplitToolbar(m_infos[index]);
        if (contentHost.isVisible())
            contentHost.load(m_infos[index]);
    }
    if (m_sidebarScroll && index < m_rows.size())
        m_sidebarScroll->ensureWidgetVisible(m_rows[index], 0, 0);
}

void PreviewPanel::handleSplitterDrag(double delta)
{
    const auto width = PreviewLayout::draggedSidebarWidth(Preferences::shared().previewPanelSidebarWidth(), delta);
    if (!width)
        return;
    Preferences::shared().setPreviewPanelSidebarWidth(*width);
    updateSplitView();
}

void PreviewPanel::splitFolderTapped()
{
    if (m_selectedIndex >= 0 && m_selectedIndex < m_infos.size() && m_infos[m_selectedIndex].isLocal())
        reveal(m_infos[m_selectedIndex].url().toLocalFile());
}

void PreviewPanel::splitCompareTapped()
{
    const bool twoVideos = m_infos.size() == 2 && m_infos[0].kind() == MediaInfo::Kind::video &&
                           m_infos[1].kind() == MediaInfo::Kind::video;
    if (twoVideos && onInspectVideos)
        onInspectVideos(m_infos, m_selectedIndex);
}

// --- The content pane --------------------------------------------------------------------------------------

MediaTileView *PreviewPanel::makePaneTile(const MediaInfo &info, QWidget *body)
{
    auto *tile = new MediaTileView(info, MediaTileStyle::singleCard, body->rect(), body);
    tile->desktop.reveal = reveal;
    QPointer<PreviewPanel> weak(this);
    QPointer<MediaTileView> weakTile(tile);
    tile->onTileTap = [weak] {
        if (weak && !weak->m_infos.isEmpty() && weak->m_selectedIndex < weak->m_infos.size())
            weak->openInViewer(weak->m_infos[weak->m_selectedIndex], weak->m_selectedIndex);
    };
    tile->onDownload = [weak, weakTile, url = info.url()] {
        if (weak && weakTile)
            weak->downloadRemote(url, weakTile);
    };
    tile->onOpenExternally = [weak] {
        if (weak)
            weak->hidePanel();
    };
    m_tiles = {tile};
    if (const auto media = loadedMedia(m_selectedIndex))
        tile->setLoaded(*media);
    tile->show();
    return tile;
}

void PreviewPanel::loadContent(const MediaInfo &info, QWidget *body)
{
    if (!body)
        return;
    switch (info.kind()) {
    case MediaInfo::Kind::markdown:
    case MediaInfo::Kind::webPage:
        loadPage(info, body);
        return;
    case MediaInfo::Kind::text:
        loadText(info, body);
        return;
    case MediaInfo::Kind::pdf: {
        auto *pdf = new PdfPageView(body);
        pdf->setGeometry(body->rect());
        pdf->load(info.url());
        pdf->show();
        return;
    }
    case MediaInfo::Kind::image:
    case MediaInfo::Kind::video:
    case MediaInfo::Kind::other:
    case MediaInfo::Kind::folder:
        makePaneTile(info, body);
        return;
    }
}

void PreviewPanel::loadPage(const MediaInfo &info, QWidget *body)
{
    if (info.kind() == MediaInfo::Kind::webPage) {
        QWebEngineView *view = WebViewFactory::makeView(WebViewFactory::PageKind::web, body);
        view->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        view->setGeometry(body->rect());
        view->show();
        m_webView = view;
        view->load(info.url());
        // A page that never finishes is stopped, as remote documents are elsewhere.
        auto *timeout = new QTimer(view);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, view, &QWebEngineView::stop);
        connect(view, &QWebEngineView::loadFinished, timeout, &QTimer::stop);
        timeout->start(remotePageTimeoutMs);
        return;
    }
    // Markdown and code pages share one view for the panel's life: a new view would start a new renderer for every
    // selection, which costs more than the page itself.
    if (!m_documentView) {
        m_documentView = WebViewFactory::makeView(WebViewFactory::PageKind::generated, this);
        QPointer<QWidget> view(m_documentView);
        WebViewFactory::setLinkOpener(m_documentView->page(), documents.openLink,
                                      [documents = documents, view](const QString &path) {
                                          documents.openLocalFile(path, view);
                                      });
        m_documentView->hide();
        // The pane scrolls without a bar: a bar would eat into the page's narrow column and the pane has no edge
        // to hold it.
        m_documentView->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        // The pages are dark: no white frame before the first one is painted.
        m_documentView->page()->setBackgroundColor(PanelStyle::canvas());
        connect(m_documentView, &QWebEngineView::loadFinished, this, [this] {
            // Uncovered once the selected item's page is there, so the previous page never shows for it.
            if (m_documentView && m_documentView->url() == m_documentPage && m_documentCover &&
                m_documentCover->parentWidget() == m_documentView->parentWidget())
                m_documentCover->hide();
        });
    }
    QWebEngineView *view = m_documentView;
    view->setParent(body);
    view->setGeometry(body->rect());
    // Shown at once, under a cover until its page paints its first screen: a hidden view's page loads at a
    // renderer's background pace.
    view->show();
    m_documentCover = makeFill(body, body->rect());
    m_documentCover->show();
    m_webView = view;
    const quint64 generation = ++m_pageGeneration;
    const QUrl url = info.url();
    QPointer<PreviewPanel> weak(this);
    QPointer<QWidget> pane(body);
    ContentPages::fetchTextContent(url, this, [weak, pane, generation, url](TextContent content) {
        // A page for a selection that has moved on is dropped.
        if (!weak || weak->m_pageGeneration != generation || !weak->m_documentView)
            return;
        showReadNotice(content, pane);
        if (!weak->m_documentPage.isEmpty())
            WebPageScheme::withdraw(weak->m_documentPage);
        weak->m_documentPage = WebPageScheme::publish(ContentPages::markdownPage(content.text, url, content.utf8),
                                                      weak->m_documentView);
        weak->m_documentView->load(weak->m_documentPage);
        weak->uncoverOnceShown(generation);
    });
}

// Texts and code show as the content panel shows them: in the code view, coloured by their language, whatever
// their length (a page of many megabytes would keep the pane blank while the engine lays it out). Read-only: the
// pane has no Save.
void PreviewPanel::loadText(const MediaInfo &info, QWidget *body)
{
    auto *header = new CodeHeaderLine(body);
    header->hide();
    CodeTextView *view = PanelStyle::makeCodeTextView(body);
    view->setReadOnly(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setGeometry(body->rect());
    view->show();
    const quint64 generation = ++m_pageGeneration;
    const QUrl url = info.url();
    QPointer<PreviewPanel> weak(this);
    QPointer<QWidget> pane(body);
    QPointer<CodeTextView> shown(view);
    QPointer<CodeHeaderLine> headerShown(header);
    ContentChrome::fetchText(url, this, [weak, pane, shown, headerShown, generation, url](
                                            const TextContent &content, std::shared_ptr<CodeTextView::Pieces> pieces) {
        if (!weak || weak->m_pageGeneration != generation || !shown)
            return;
        const std::optional<QString> language = ContentPages::hljsLanguage(url);
        ContentChrome::showLoadedText(shown, content, url, language, std::move(pieces));
        shown->setReadOnly(true);
        // The header names the language by its identifier.
        if (headerShown && pane) {
            headerShown->showHeader(ContentPages::languageIdentifier(url), LoadedText::shownText(content.text));
            headerShown->show();
            fillBelowNotice(pane);
        }
        // The pane is made for this text and goes with it: its follower needs no generation of its own.
        ContentChrome::followTextNotice(ContentChrome::readNotice(content), language, shown, pane,
                                        [pane](const QString &notice, bool quiet) { showNotice(notice, quiet, pane); });
    });
}

// A cut text, or one that is not UTF-8 text, says so above its lines, as every view of a document does.
void PreviewPanel::showReadNotice(const TextContent &content, QWidget *body)
{
    showNotice(ContentChrome::readNotice(content), false, body);
}

void PreviewPanel::showNotice(const QString &notice, bool quiet, QWidget *body)
{
    if (!body)
        return;
    auto *label = body->findChild<QLabel *>(QStringLiteral("cutNotice"), Qt::FindDirectChildrenOnly);
    if (notice.isEmpty() && !label)
        return;
    if (!label)
        label = ContentChrome::makeNoticeLabel(body);
    ContentChrome::setNoticeQuiet(label, quiet);
    label->setText(notice);
    label->setVisible(!notice.isEmpty());
    fillBelowNotice(body);
}

// The engine says nothing when a page first paints, and its load ends only once every part of the page is in:
// the page is asked instead, and uncovered as soon as it is the selected item's and holds its first screen, which
// paints with the same frame.
void PreviewPanel::uncoverOnceShown(quint64 generation)
{
    static const QString firstScreenShown = QStringLiteral(
        "(function () { var s = document.getElementById('first-screen'), r = document.getElementById('rendered');"
        " return (s && s.firstChild) || (r && r.firstChild) ? location.href : ''; })()");
    QPointer<PreviewPanel> weak(this);
    QTimer::singleShot(paintPollMs, this, [weak, generation] {
        if (!weak || weak->m_pageGeneration != generation || !weak->m_documentView || !weak->m_documentCover
            || weak->m_documentCover->isHidden())
            return;
        weak->m_documentView->page()->runJavaScript(
            firstScreenShown, QWebEngineScript::ApplicationWorld, [weak, generation](const QVariant &shown) {
                if (!weak || weak->m_pageGeneration != generation || !weak->m_documentCover)
                    return;
                if (QUrl(shown.toString()) == weak->m_documentPage)
                    weak->m_documentCover->hide();
                else
                    weak->uncoverOnceShown(generation);
            });
    });
}

void PreviewPanel::keepDocumentView()
{
    ++m_pageGeneration;
    if (!m_documentView || m_documentView->parentWidget() == this)
        return;
    // A page still under its cover has not finished loading: a long text's page can keep its renderer busy for
    // minutes, and the next document would wait behind it. Such a view is not kept; the next one starts afresh.
    const bool stillLoading = m_documentCover && !m_documentCover->isHidden();
    m_documentView->stop();
    m_documentView->hide();
    m_documentView->setParent(this);
    if (stillLoading) {
        if (m_webView == m_documentView)
            m_webView = nullptr;
        m_documentView->deleteLater();
        m_documentView = nullptr;
    }
}

// --- Loader results ----------------------------------------------------------------------------------------

void PreviewPanel::updateTile(int index, const std::optional<LoadedMedia> &media,
                              const std::optional<QString> &failedMessage)
{
    if (index < 0)
        return;
    switch (m_mode) {
    case Mode::singleCard: {
        if (index >= m_tiles.size())
            return;
        MediaTileView *tile = m_tiles[index];
        if (!media) {
            tile->setFailed(failedMessage);
            return;
        }
        m_loaded.insert(index, *media);
        tile->setLoaded(*media);
        if (index < m_infos.size()) {
            MediaInfo &info = m_infos[index];
            switch (media->kind()) {
            case LoadedMedia::Kind::image:
                info.dimensions = media->image().deviceIndependentSize();
                break;
            case LoadedMedia::Kind::video:
                info.dimensions = media->naturalSize();
                break;
            case LoadedMedia::Kind::openable:
                info.dimensions = QSizeF(320, 200);
                break;
            }
            tile->setInfo(info);
            tile->updateText(info);
        }
        if (m_tiles.size() == 1)
            tile->relayoutChildren();
        return;
    }
    case Mode::imageGrid: {
        if (index >= m_infos.size())
            return;
        if (!media) {
            if (index < m_tiles.size())
                m_tiles[index]->setFailed(failedMessage);
            return;
        }
        m_loaded.insert(index, *media);
        m_infos[index].dimensions = media->info().dimensions;
        m_infos[index].fileSize = media->info().fileSize;
        if (index < m_tiles.size()) {
            m_tiles[index]->setInfo(m_infos[index]);
            m_tiles[index]->updateText(m_infos[index]);
            m_tiles[index]->setLoaded(*media);
        }
        return;
    }
    case Mode::splitView:
    case Mode::contentOnly:
        if (index >= m_infos.size())
            return;
        if (!media) {
            m_loaded.remove(index);
            if (index == m_selectedIndex && !m_tiles.isEmpty())
                m_tiles.first()->setFailed(failedMessage);
        } else {
            m_loaded.insert(index, *media);
            MediaInfo &info = m_infos[index];
            info.dimensions = media->info().dimensions;
            info.fileSize = media->info().fileSize;
            info.duration = media->info().duration;
            if (m_mode == Mode::splitView && index < m_rows.size()) {
                m_rows[index]->setInfo(info);
                if (media->kind() == LoadedMedia::Kind::image)
                    m_rows[index]->setThumbnail(media->image());
            }
            if (index == m_selectedIndex && !m_tiles.isEmpty())
                m_tiles.first()->setLoaded(*media);
        }
        updateSplitView();
        return;
    }
}

void PreviewPanel::applyHint(int index, const std::optional<QString> &hint)
{
    if (index < 0 || index >= m_infos.size())
        return;
    m_infos[index].disambiguationHint = hint;
    const MediaInfo &info = m_infos[index];
    if (m_mode == Mode::singleCard || m_mode == Mode::imageGrid) {
        if (index < m_tiles.size()) {
            m_tiles[index]->setInfo(info);
            m_tiles[index]->updateText(info);
        }
        return;
    }
    if (m_mode == Mode::splitView && index < m_rows.size())
        m_rows[index]->setInfo(info);
    if (index == m_selectedIndex && !m_tiles.isEmpty()) {
        m_tiles.first()->setInfo(info);
        m_tiles.first()->updateText(info);
    }
}

// --- Handing items on --------------------------------------------------------------------------------------

void PreviewPanel::openInViewer(const MediaInfo &info, int index)
{
    switch (info.kind()) {
    case MediaInfo::Kind::video: {
        QList<MediaInfo> videos;
        int focus = -1;
        for (const MediaInfo &item : std::as_const(m_infos)) {
            if (item.kind() != MediaInfo::Kind::video)
                continue;
            if (focus < 0 && item.url() == info.url())
                focus = int(videos.size());
            videos.append(item);
        }
        focus = std::max(focus, 0);
        if (videos.isEmpty())
            videos = {info};
        if (onInspectVideos)
            onInspectVideos(videos, focus);
        return;
    }
    case MediaInfo::Kind::image:
        if (onInspectImages)
            onInspectImages(m_infos, loadedList(), index);
        return;
    default:
        m_contentPanelOpenedByTileClick = true;
        contentHost.loadAndShow(info);
        return;
    }
}

void PreviewPanel::downloadRemote(const QUrl &url, MediaTileView *tile)
{
    tile->setDownloadState(MediaTileView::DownloadState::downloading, std::nullopt);
    QPointer<MediaTileView> weakTile(tile);
    m_downloader.download(url, tile, [weakTile](std::optional<QString> saved) {
        if (!weakTile)
            return;
        if (saved)
            weakTile->setDownloadState(MediaTileView::DownloadState::downloaded, saved);
        else
            weakTile->setDownloadState(MediaTileView::DownloadState::failed, std::nullopt);
    });
}
