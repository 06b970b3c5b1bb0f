#include "WidgetWindows/WidgetMarketPanel.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Platform/NotificationCenter.h"
#include "Platform/WorkArea.h"
#include "UI/ChildWindowFollower.h"
#include "UI/HistoryStyle.h"
#include "UI/PanelCenteredTextView.h"
#include "UI/PanelStyle.h"
#include "UI/ResizeEdges.h"
#include "UI/RoundedWindowShape.h"
#include "UI/TitlebarMover.h"
#include "UI/TrafficLightButton.h"
#include "Widgets/WidgetCatalogClient.h"
#include "Widgets/WidgetRegistry.h"
#include "WidgetWindows/TaskGhostButton.h"
#include "WidgetWindows/TaskPillBar.h"
#include "WidgetWindows/TaskSearchBox.h"
#include "WidgetWindows/WidgetMarketDetailView.h"
#include "WidgetWindows/WidgetMarketLoadingIndicator.h"
#include "WidgetWindows/WidgetMarketRowView.h"
#include "WidgetWindows/WidgetMarketScrollIndicator.h"
#include "WidgetWindows/WidgetMarketTextView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

namespace {

constexpr int kRowHeight = 84;
constexpr int kRowPitch = 92;

// Held by pointer, not by a static object: a window must not outlive the application object at exit.
QPointer<WidgetMarketPanel> &sharedPanel()
{
    static QPointer<WidgetMarketPanel> panel;
    return panel;
}

QWidget *makeLine(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, HistoryStyle::hairline());
    line->setPalette(palette);
    return line;
}

WidgetMarketTextView *makeLabel(qreal size, QFont::Weight weight, const QColor &color, Qt::Alignment alignment,
                                QWidget *parent, const QString &text = QString())
{
    auto *label = new WidgetMarketTextView(text, parent);
    label->setFont(PanelStyle::inspectFont(size, weight));
    label->setTextColor(color);
    label->setAlignment(alignment);
    return label;
}

} // namespace

// The panel's background: the list windows' dark fill inside a 16-point rounded frame with a faint border.
class WidgetMarketRootView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(path, HistoryStyle::background());
        painter.strokePath(path, QPen(PanelStyle::withAlpha(Qt::white, 0.12), 1));
    }
};

// A strip along an edge (or a corner) of the frameless panel: dragging it resizes the panel through the window
// manager, down to the panel's minimum size.
class WidgetMarketEdgeGrip : public QWidget {
public:
    WidgetMarketEdgeGrip(Qt::Edges edges, QWidget *parent)
        : QWidget(parent)
        , m_edges(edges)
    {
        setCursor(ResizeEdges::cursor(edges));
    }
    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (QWindow *handle = window()->windowHandle())
            handle->startSystemResize(m_edges);
    }

private:
    Qt::Edges m_edges;
};

// The empty state's tile: the search glyph on the field colour in a rounded square.
class WidgetMarketEmptyTile : public QWidget {
public:
    explicit WidgetMarketEmptyTile(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
        painter.fillPath(path, HistoryStyle::field());
        painter.strokePath(path, QPen(PanelStyle::withAlpha(Qt::white, 0.08), 1));
        if (const auto icon = HistoryStyle::icon(QStringLiteral("HistorySearch"), PanelStyle::textTertiary(), 28,
                                                 devicePixelRatioF()))
            painter.drawImage(QRectF(22, 22, 28, 28), *icon);
    }
};

WidgetMarketPanel &WidgetMarketPanel::shared()
{
    if (!sharedPanel())
        sharedPanel() = new WidgetMarketPanel;
    return *sharedPanel();
}

void WidgetMarketPanel::discardForLanguageChange()
{
    // Without a panel yet, the first one is made in the new language anyway.
    if (!sharedPanel())
        return;
    WidgetMarketPanel *old = sharedPanel();
    old->detachFromParent();
    old->hide();
    NotificationCenter::defaultCenter().removeObservers(old);
    // The old panel may be inside one of its own handlers: it goes at the next turn of the loop.
    old->deleteLater();
    sharedPanel() = new WidgetMarketPanel;
}

WidgetMarketPanel::WidgetMarketPanel()
    : WidgetMarketPanel(WidgetCatalogClient::shared(), WidgetRegistry::shared())
{
}

WidgetMarketPanel::WidgetMarketPanel(WidgetCatalogClient &catalog, WidgetRegistry &registry)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    , m_catalog(catalog)
    , m_registry(registry)
    , m_shape(new RoundedWindowShape(this, 16))
    , m_follower(new ChildWindowFollower(this))
{
    setWindowTitle(LanguageService::tr("Widget Market"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(448, 824);
    setMinimumSize(400, 600);
    buildUI();
    refreshInstalledState();
    NotificationCenter::defaultCenter().addObserver(WidgetRegistry::didChange, this,
                                                    [this](const Notification &) { refreshInstalledState(); });
}

WidgetMarketPanel::~WidgetMarketPanel()
{
    detachFromParent();
}

void WidgetMarketPanel::buildUI()
{
    m_rootView = new WidgetMarketRootView(this);
    // The header strip: dragging moves the panel, a double click zooms it.
    m_dragRegion = new QWidget(m_rootView);
    TitlebarMover::install(m_dragRegion, [this] { zoom(); });
    for (const Qt::Edges edges : {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::BottomEdge),
                                  Qt::LeftEdge | Qt::BottomEdge, Qt::RightEdge | Qt::BottomEdge})
        m_edgeGrips.append(new WidgetMarketEdgeGrip(edges, m_rootView));
    const QColor colors[3] = {QColor(0xED, 0x6A, 0x5E), QColor(0xF4, 0xBF, 0x4F), QColor(0x61, 0xC5, 0x54)};
    const std::function<void()> actions[3] = {[this] { closePanel(); }, [this] { showMinimized(); },
                                              [this] { zoom(); }};
    for (int i = 0; i < 3; ++i)
        m_lights[i] = new TrafficLightButton(colors[i], actions[i], m_rootView);

    m_titleLabel = new PanelCenteredTextView(m_rootView);
    m_titleLabel->setFont(PanelStyle::inspectFont(13, QFont::DemiBold));
    m_titleLabel->setTextColor(PanelStyle::textPrimary());
    m_titleLabel->setString(LanguageService::tr("Widget Market"));
    m_subtitleLabel = new PanelCenteredTextView(m_rootView);
    m_subtitleLabel->setFont(PanelStyle::inspectFont(11, QFont::Normal));
    m_subtitleLabel->setTextColor(PanelStyle::textTertiary());

    auto ghost = [this](const char *icon, const QColor &tint, const char *text, std::function<void()> click) {
        auto *button = new TaskGhostButton(QString::fromLatin1(icon), tint, false, std::move(click), m_rootView);
        const QString label = LanguageService::tr(text);
        button->setToolTip(label);
        button->setAccessibleName(label);
        return button;
    };
    m_refreshButton = ghost("TaskIconRefresh", PanelStyle::textPrimary(), "Refresh", [this] { refreshTapped(); });
    m_closeButton = ghost("HistoryClose", PanelStyle::textPrimary(), "Close", [this] { closePanel(); });
    m_headerEdge = makeLine(m_rootView);

    m_searchBox = new TaskSearchBox(m_rootView);
    m_searchBox->onChange = [this] { refreshCatalog(true); };
    m_pills = new TaskPillBar(WidgetMarketCatalog::pillTitles(), m_rootView);
    m_pills->setShowsCounts(true);
    m_pills->setSelectedSegment(0);
    m_pills->onSelect = [this](int index) { selectFilter(index); };
    m_sortButton = ghost("MarketIconSort", PanelStyle::textSecondary(), "Sort by name", [this] { toggleNameSort(); });

    m_scrollView = new QScrollArea(m_rootView);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setWidgetResizable(false);
    m_catalogContainer = new QWidget;
    // The list's surfaces take the panel's own dark fill, whatever the application's palette.
    for (QWidget *surface : {m_scrollView->viewport(), m_catalogContainer}) {
        QPalette palette = surface->palette();
        palette.setColor(QPalette::Window, HistoryStyle::background());
        surface->setPalette(palette);
        surface->setAutoFillBackground(true);
    }
    m_scrollView->setWidget(m_catalogContainer);
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        makeVisibleRows();
        updateScrollIndicator();
    });
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &WidgetMarketPanel::updateScrollIndicator);
    m_scrollIndicator = new WidgetMarketScrollIndicator(m_rootView);

    m_emptyTile = new WidgetMarketEmptyTile(m_rootView);
    m_emptyTitle = makeLabel(16, QFont::DemiBold, PanelStyle::textPrimary(), Qt::AlignHCenter, m_rootView);
    m_emptyHint = makeLabel(12, QFont::Normal, PanelStyle::textTertiary(), Qt::AlignHCenter, m_rootView);
    m_emptyHint->setMaximumNumberOfLines(3); // a failed load says why, then what to do

    m_footerEdge = makeLine(m_rootView);
    m_footerCountLabel = makeLabel(11, QFont::Normal, PanelStyle::textTertiary(), Qt::AlignLeft, m_rootView);
    m_footerHintLabel = makeLabel(11, QFont::Normal, PanelStyle::textTertiary(), Qt::AlignRight, m_rootView,
                                  LanguageService::tr("Scroll for more"));

    m_loadingOverlay = new QWidget(m_rootView);
    m_loadingOverlay->setAutoFillBackground(true);
    QPalette palette = m_loadingOverlay->palette();
    palette.setColor(QPalette::Window, HistoryStyle::background());
    m_loadingOverlay->setPalette(palette);
    m_loadingSpinner = new WidgetMarketLoadingIndicator(m_loadingOverlay);
    m_loadingLabel = makeLabel(13, QFont::Medium, PanelStyle::textSecondary(), Qt::AlignHCenter, m_loadingOverlay,
                               LanguageService::tr("Loading…"));
    m_loadingOverlay->hide();

    m_rootView->setGeometry(rect());
    layoutContent(m_rootView->rect());
}

void WidgetMarketPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_rootView->setGeometry(rect());
    layoutContent(m_rootView->rect());
}

void WidgetMarketPanel::layoutContent(const QRect &bounds)
{
    const int w = bounds.width(), h = bounds.height();
    m_dragRegion->setGeometry(0, 0, w, 44);
    for (int i = 0; i < 3; ++i)
        m_lights[i]->setGeometry(20 + 26 * i, 18, 12, 12);
    m_titleLabel->setGeometry(0, 12, w, 16);
    m_subtitleLabel->setGeometry(0, 31, w, 13);
    m_refreshButton->setGeometry(w - 96, 10, 32, 32);
    m_closeButton->setGeometry(w - 56, 10, 32, 32);
    m_headerEdge->setGeometry(0, 52, w, 1);
    m_searchBox->setGeometry(24, 68, w - 48, 36);
    m_pills->setGeometry(24, 118, w - 88, 30);
    m_sortButton->setGeometry(w - 56, 117, 32, 32);
    const int listHeight = std::max(0, h - 196);
    m_scrollView->setGeometry(24, 166, w - 48, listHeight);
    m_catalogContainer->resize(w - 48, m_catalogContainer->height());
    for (const auto &row : m_rows) {
        if (row)
            row->resize(w - 48, row->height());
    }
    m_scrollIndicator->setGeometry(w - 12, 174, 3, std::max(0, listHeight - 16));
    m_emptyTile->setGeometry((w - 72) / 2, 300, 72, 72);
    m_emptyTitle->setGeometry(0, 392, w, 20);
    m_emptyHint->setGeometry(40, 420, w - 80, 48);
    m_footerEdge->setGeometry(0, h - 30, w, 1);
    m_footerCountLabel->setGeometry(24, h - 22, 230, 14);
    m_footerHintLabel->setGeometry(w - 150, h - 22, 126, 14);
    if (m_detailView)
        m_detailView->setGeometry(0, 52, w, std::max(0, h - 52));
    m_loadingOverlay->setGeometry(0, 166, w, listHeight);
    m_loadingSpinner->setGeometry((w - 20) / 2, listHeight / 2 - 28, 20, 20);
    m_loadingLabel->setGeometry(0, listHeight / 2 + 8, w, 16);
    constexpr int grip = 6;
    for (WidgetMarketEdgeGrip *edge : m_edgeGrips) {
        const Qt::Edges edges = edge->edges();
        if (edges == Qt::LeftEdge)
            edge->setGeometry(0, 44, grip, std::max(0, h - 44 - grip));
        else if (edges == Qt::RightEdge)
            edge->setGeometry(w - grip, 44, grip, std::max(0, h - 44 - grip));
        else if (edges == Qt::BottomEdge)
            edge->setGeometry(grip, h - grip, std::max(0, w - 2 * grip), grip);
        else if (edges & Qt::LeftEdge)
            edge->setGeometry(0, h - grip, grip, grip);
        else
            edge->setGeometry(w - grip, h - grip, grip, grip);
        edge->raise();
    }
    makeVisibleRows();
    updateScrollIndicator();
}

void WidgetMarketPanel::makeVisibleRows()
{
    // The list has no frame and no scroll bars, so its viewport is the scroll view's own size, known even while
    // the panel is hidden. Rows are made as they come into view (and a screen beyond): a long list is rebuilt on every keystroke of
    // a search, and rows far below the visible part would only cost time.
    if (m_listed.isEmpty())
        return;
    const int viewport = std::max(m_scrollView->height(), 1);
    const int top = m_scrollView->verticalScrollBar()->value() - viewport;
    const int bottom = m_scrollView->verticalScrollBar()->value() + 2 * viewport;
    const int first = std::max(0, top / kRowPitch);
    const int last = std::min(int(m_listed.size()) - 1, bottom / kRowPitch);
    const int width = m_catalogContainer->width();
    QPointer<WidgetMarketPanel> self(this);
    for (int i = first; i <= last; ++i) {
        if (m_rows[i])
            continue;
        const WidgetManifest &manifest = m_listed[i];
        auto *row = new WidgetMarketRowView(manifest, m_installedIDs.contains(manifest.id),
                                            m_listedUpdates.contains(manifest.id), !m_catalogIDs.contains(manifest.id),
                                            m_catalogContainer);
        row->setGeometry(0, kRowPitch * i, width, kRowHeight);
        row->onInstall = [self, manifest] {
            if (self)
                self->install(manifest);
        };
        row->onShowDetails = [self, id = manifest.id] {
            if (self)
                self->showDetails(id);
        };
        row->show();
        m_rows[i] = row;
    }
}

void WidgetMarketPanel::updateScrollIndicator()
{
    const qreal content = m_catalogContainer->height();
    const qreal viewport = m_scrollView->height();
    const qreal offset = m_scrollView->verticalScrollBar()->value();
    m_scrollIndicator->update(content, viewport, offset);
    const bool scrolls = viewport + 1 < content && !m_scrollView->isHidden();
    if (!scrolls)
        m_scrollIndicator->hide();
    m_footerHintLabel->setVisible(scrolls);
}

QRect WidgetMarketPanel::panelFrame(const QRect &parentFrame, const QRect &availableArea)
{
    const QRect &a = availableArea;
    const int w = std::min(448, a.width());
    const int h = std::min(824, a.height());
    const int x = std::max(a.left(), std::min(a.x() + a.width() - w, parentFrame.x() + parentFrame.width() + 2));
    const int y = std::max(a.top(), std::min(a.y() + a.height() - h, parentFrame.top()));
    return QRect(x, y, w, h);
}

void WidgetMarketPanel::position(QWidget *parent)
{
    const QRect parentFrame = parent->frameGeometry();
    QRect area = parentFrame;
    // The screen's work area, so the panel keeps clear of the desktop's bars on every monitor.
    if (QScreen *screen = parent->screen())
        area = WorkArea::of(screen);
    else if (QScreen *primary = QGuiApplication::primaryScreen())
        area = WorkArea::of(primary);
    const QRect frame = panelFrame(parentFrame, area);
    if (isMaximized() || isMinimized())
        showNormal();
    if (geometry() != frame)
        setGeometry(frame);
}

void WidgetMarketPanel::toggle(QWidget *parent)
{
    if (!parent)
        return;
    parent = parent->window();
    if (isVisible() && m_attachedParent == parent) {
        closePanel();
        return;
    }
    detachFromParent();
    m_attachedParent = parent;
    // Installed before the follower's own filter, so the follower's shift runs first and this one places the
    // panel exactly.
    parent->installEventFilter(this);
    m_follower->attachTo(parent);
    position(parent);
    if (!m_hasAttemptedLoad)
        loadCatalog();
    else if (!m_isLoading)
        refreshFromServer(false);
    show();
    raise();
    activateWindow();
}

void WidgetMarketPanel::detachFromParent()
{
    if (!m_attachedParent)
        return;
    m_attachedParent->removeEventFilter(this);
    m_follower->detach();
    m_attachedParent = nullptr;
}

void WidgetMarketPanel::closePanel()
{
    detachFromParent();
    hide();
}

void WidgetMarketPanel::zoom()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

bool WidgetMarketPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_attachedParent && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        position(m_attachedParent);
    return QWidget::eventFilter(watched, event);
}

bool WidgetMarketPanel::event(QEvent *event)
{
    // Whenever it becomes the active window it goes to the top of its parent's other windows.
    if (event->type() == QEvent::WindowActivate)
        raise();
    return QWidget::event(event);
}

void WidgetMarketPanel::closeEvent(QCloseEvent *event)
{
    // Closing only hides: the catalog, filter, search, sort and an open page wait for the next showing.
    event->ignore();
    closePanel();
}

// --- Catalog state -----------------------------------------------------------------------------------------

void WidgetMarketPanel::loadCatalog()
{
    if (m_hasAttemptedLoad)
        return;
    m_hasAttemptedLoad = true;
    m_catalogIDs.clear();
    m_manifests = WidgetMarketCatalog::mergeInstalled({}, m_registry.installed());
    refreshFromServer(true);
}

void WidgetMarketPanel::refreshFromServer(bool showLoading)
{
    if (m_isLoading)
        return;
    startCatalogRequest(showLoading || m_catalogIDs.isEmpty());
}

void WidgetMarketPanel::refreshTapped()
{
    m_hasAttemptedLoad = true;
    if (m_isLoading)
        return;
    startCatalogRequest(true);
}

void WidgetMarketPanel::startCatalogRequest(bool overlay)
{
    m_isLoading = true;
    m_catalogLoadFailed = false;
    m_catalogFailure.clear();
    showLoadingOverlay(overlay);
    refreshCatalog(false);
    QPointer<WidgetMarketPanel> self(this);
    m_catalog.fetchAll([self](WidgetCatalogResult<QList<WidgetManifest>> result) {
        if (!self)
            return;
        self->m_isLoading = false;
        self->m_hasFinishedLoad = true;
        self->showLoadingOverlay(false);
        if (!result.ok()) {
            self->m_catalogLoadFailed = true;
            self->m_catalogFailure = result.error->errorDescription();
            Logger::info(QStringLiteral("WidgetMarketPanel: catalog fetch failed: ") +
                         result.error->errorDescription());
        } else {
            const QList<WidgetManifest> &list = *result.value;
            Logger::info(QStringLiteral("WidgetMarketPanel: refreshed %1 widgets from server").arg(list.size()));
            self->m_catalogIDs.clear();
            for (const WidgetManifest &manifest : list)
                self->m_catalogIDs.insert(manifest.id);
            self->m_manifests = WidgetMarketCatalog::mergeInstalled(list, self->m_registry.installed());
        }
        self->refreshCatalog(true);
    });
}

void WidgetMarketPanel::showLoadingOverlay(bool shown)
{
    m_loadingOverlay->setVisible(shown);
    if (shown)
        m_loadingOverlay->raise();
    if (m_detailView)
        m_detailView->raise();
    m_loadingSpinner->setAnimating(shown);
}

void WidgetMarketPanel::refreshInstalledState()
{
    m_installedIDs.clear();
    for (const WidgetManifest &manifest : m_registry.installed())
        m_installedIDs.insert(manifest.id);
    if (m_hasAttemptedLoad)
        m_manifests = WidgetMarketCatalog::mergeInstalled(m_manifests, m_registry.installed());
    refreshCatalog(false);
}

QSet<QString> WidgetMarketPanel::updatesAvailable() const
{
    return WidgetMarketCatalog::updatesAvailable(m_manifests, m_catalogIDs, m_registry.installed());
}

QSet<QString> WidgetMarketPanel::pillIDs(const QSet<QString> &updates) const
{
    switch (m_catalogFilter) {
    case WidgetMarketCatalog::Filter::installed:
        return m_installedIDs;
    case WidgetMarketCatalog::Filter::updates:
        return updates;
    case WidgetMarketCatalog::Filter::marketplace:
        break;
    }
    return m_catalogIDs;
}

QList<WidgetManifest> WidgetMarketPanel::visibleManifests() const
{
    return WidgetMarketCatalog::visibleManifests(m_manifests, pillIDs(updatesAvailable()), m_searchBox->query(),
                                                 m_sortsByName);
}

void WidgetMarketPanel::refreshCatalog(bool resetScroll)
{
    // Rows may be inside their own click handler: they go at the next turn of the loop.
    for (const auto &row : std::as_const(m_rows)) {
        if (row) {
            row->hide();
            row->deleteLater();
        }
    }
    m_rows.clear();

    const QSet<QString> updates = updatesAvailable();
    const QList<WidgetManifest> visible =
        WidgetMarketCatalog::visibleManifests(m_manifests, pillIDs(updates), m_searchBox->query(), m_sortsByName);
    const int rowsHeight = visible.isEmpty() ? 0 : kRowPitch * int(visible.size()) - 8;
    const int documentWidth = std::max(0, m_scrollView->width());
    m_catalogContainer->setGeometry(0, 0, documentWidth,
                                    std::max(rowsHeight, m_scrollView->height()));
    m_listed = visible;
    m_listedUpdates = updates;
    m_rows = QList<QPointer<WidgetMarketRowView>>(visible.size());

    WidgetMarketCatalog::State state;
    state.isLoading = m_isLoading;
    state.hasFinishedLoad = m_hasFinishedLoad;
    state.loadFailed = m_catalogLoadFailed;
    state.loadFailure = m_catalogFailure;
    state.catalogCount = int(m_catalogIDs.size());
    state.installedCount = int(m_installedIDs.size());
    state.updateCount = int(updates.size());
    state.visibleCount = int(visible.size());
    state.filter = m_catalogFilter;
    state.searchText = m_searchBox->query();
    m_texts = WidgetMarketCatalog::texts(state);

    if (!m_detailView)
        m_subtitleLabel->setString(m_texts.subtitle);
    m_subtitleLabel->setAccessibleName(m_subtitleLabel->string());
    m_footerCountLabel->setStringValue(m_texts.footer);
    m_searchBox->setPlaceholder(m_texts.placeholder);
    m_pills->setShowsCounts(m_texts.showsCounts);
    m_pills->setCounts({state.catalogCount, state.installedCount, state.updateCount});
    m_pills->setSelectedSegment(int(m_catalogFilter));
    m_pills->update();

    m_scrollView->setVisible(!visible.isEmpty());
    m_emptyTile->setVisible(m_texts.showsEmptyState);
    m_emptyTitle->setVisible(m_texts.showsEmptyState);
    m_emptyHint->setVisible(m_texts.showsEmptyState);
    m_emptyTitle->setStringValue(m_texts.emptyTitle);
    m_emptyHint->setStringValue(m_texts.emptyHint);

    if (resetScroll)
        m_scrollView->verticalScrollBar()->setValue(0);
    makeVisibleRows();
    updateScrollIndicator();
    refreshDetail();
}

QString WidgetMarketPanel::subtitleText() const
{
    return m_subtitleLabel->string();
}

QString WidgetMarketPanel::footerText() const
{
    return m_footerCountLabel->stringValue();
}

QString WidgetMarketPanel::placeholderText() const
{
    return m_searchBox->placeholder();
}

bool WidgetMarketPanel::isEmptyStateShown() const
{
    return !m_emptyTitle->isHidden();
}

QString WidgetMarketPanel::emptyTitleText() const
{
    return m_emptyTitle->stringValue();
}

QString WidgetMarketPanel::emptyHintText() const
{
    return m_emptyHint->stringValue();
}

bool WidgetMarketPanel::isLoadingOverlayShown() const
{
    return !m_loadingOverlay->isHidden();
}

bool WidgetMarketPanel::isScrollHintShown() const
{
    return !m_footerHintLabel->isHidden();
}

QList<WidgetMarketRowView *> WidgetMarketPanel::rows() const
{
    QList<WidgetMarketRowView *> result;
    for (const auto &row : m_rows) {
        if (row)
            result.append(row);
    }
    return result;
}

void WidgetMarketPanel::selectFilter(int index)
{
    if (index < 0 || index > 2 || index == int(m_catalogFilter))
        return;
    m_catalogFilter = WidgetMarketCatalog::Filter(index);
    refreshCatalog(true);
}

void WidgetMarketPanel::toggleNameSort()
{
    m_sortsByName = !m_sortsByName;
    m_sortButton->setActive(m_sortsByName);
    m_sortButton->update();
    refreshCatalog(true);
}

void WidgetMarketPanel::showDetails(const QString &widgetID)
{
    m_selectedWidgetID = widgetID;
    refreshDetail();
}

void WidgetMarketPanel::setSearchControlsVisible(bool visible)
{
    m_searchBox->setVisible(visible);
    m_pills->setVisible(visible);
    m_sortButton->setVisible(visible);
}

void WidgetMarketPanel::refreshDetail()
{
    if (!m_selectedWidgetID)
        return;
    const auto found = std::find_if(m_manifests.cbegin(), m_manifests.cend(),
                                    [&](const WidgetManifest &m) { return m.id == *m_selectedWidgetID; });
    std::optional<QPoint> offset;
    if (m_detailView) {
        offset = m_detailView->scrollOffset();
        // The page may be inside its own button's handler (Remove): it goes at the next turn of the loop.
        m_detailView->hide();
        m_detailView->deleteLater();
        m_detailView = nullptr;
    }
    if (found == m_manifests.cend()) {
        m_selectedWidgetID.reset();
        setSearchControlsVisible(true);
        m_subtitleLabel->setString(m_texts.subtitle);
        return;
    }
    const WidgetManifest manifest = *found;
    auto *page = new WidgetMarketDetailView(manifest, m_installedIDs.contains(manifest.id),
                                            updatesAvailable().contains(manifest.id),
                                            m_catalogIDs.contains(manifest.id), m_rootView);
    QPointer<WidgetMarketPanel> self(this);
    page->onBack = [self] {
        if (self)
            self->closeDetails();
    };
    page->onInstall = [self, manifest] {
        if (self)
            self->install(manifest);
    };
    WidgetRegistry *registry = &m_registry;
    page->onRemove = [registry, id = manifest.id] { registry->uninstall(id); };
    m_detailView = page;
    setSearchControlsVisible(false);
    m_subtitleLabel->setString(LanguageService::tr("Widget details"));
    layoutContent(m_rootView->rect());
    page->show();
    page->raise();
    if (offset)
        page->restoreScrollOffset(*offset);
}

void WidgetMarketPanel::closeDetails()
{
    m_selectedWidgetID.reset();
    if (m_detailView) {
        m_detailView->hide();
        m_detailView->deleteLater();
        m_detailView = nullptr;
    }
    setSearchControlsVisible(true);
    refreshCatalog(false);
}

void WidgetMarketPanel::install(const WidgetManifest &manifest)
{
    // The installation completes even when the panel is gone by then; the registry's announcement redraws it.
    WidgetRegistry *registry = &m_registry;
    m_catalog.fetch(manifest.id, [registry](WidgetCatalogResult<WidgetManifest> result) {
        if (result.ok())
            registry->install(*result.value);
        else
            Logger::info(QStringLiteral("WidgetMarketPanel: install failed: ") + result.error->errorDescription());
    });
}

WidgetMarketDetailView *WidgetMarketPanel::detailView() const
{
    return m_detailView;
}
