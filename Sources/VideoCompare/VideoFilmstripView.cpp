#include "VideoCompare/VideoFilmstripView.h"

#include "VideoCompare/VideoFilmstripItem.h"
#include "WidgetTasks/WidgetTaskManager.h"

#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Wheel notches move the strip this many points per line; precise (touchpad) deltas move it point for point.
constexpr qreal wheelLinePoints = 20;

} // namespace

VideoFilmstripScrollView::VideoFilmstripScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

qreal VideoFilmstripScrollView::scrolledOffset(qreal current, qreal limit, const QWheelEvent &event)
{
    const bool precise = !event.pixelDelta().isNull();
    const QPointF deltas = precise ? QPointF(event.pixelDelta()) : QPointF(event.angleDelta()) / 120.0;
    // A vertical wheel scrolls the strip sideways; a horizontal delta wins when there is one.
    const qreal delta = std::abs(deltas.x()) > 0.01 ? deltas.x() : deltas.y();
    const qreal factor = precise ? 1 : wheelLinePoints;
    return std::clamp(current - delta * factor, 0.0, std::max(limit, 0.0));
}

void VideoFilmstripScrollView::scrollWheel(QWheelEvent *event)
{
    event->accept();
    if (!widget())
        return;
    const qreal limit = std::max(0, widget()->width() - viewport()->width());
    QScrollBar *bar = horizontalScrollBar();
    bar->setRange(0, int(limit));
    bar->setValue(int(std::lround(scrolledOffset(bar->value(), limit, *event))));
}

void VideoFilmstripScrollView::wheelEvent(QWheelEvent *event)
{
    scrollWheel(event);
}

bool VideoFilmstripScrollView::viewportEvent(QEvent *event)
{
    // Pinches over the strip zoom nothing and reach nothing behind it.
    if (event->type() == QEvent::NativeGesture) {
        event->accept();
        return true;
    }
    return QScrollArea::viewportEvent(event);
}

bool VideoFilmstripScrollView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        event->accept();
        return true;
    }
    return QScrollArea::event(event);
}

VideoFilmstripView::VideoFilmstripView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_scrollView = new VideoFilmstripScrollView(this);
    m_document = new QWidget;
    m_document->setAutoFillBackground(false);
    m_scrollView->setWidget(m_document);
}

QList<QRectF> VideoFilmstripView::tileFrames(const QSizeF &stripSize, int count)
{
    QList<QRectF> frames;
    const qreal h = stripSize.height();
    const qreal gap = 8 * h / 61.44;
    const int n = std::max(count, 0);
    const qreal contentWidth = n * h + gap * std::max(n - 1, 0);
    const qreal x0 = std::max(0.0, (stripSize.width() - contentWidth) / 2);
    for (int i = 0; i < n; ++i)
        frames << QRectF(x0 + i * (h + gap), 0, h, h);
    return frames;
}

VideoFilmstripView::TaskLookups VideoFilmstripView::lookups(const WidgetTaskManager &tasks)
{
    const QPointer<const WidgetTaskManager> manager(&tasks);
    TaskLookups lookups;
    lookups.activeRecords = [manager](const QUrl &url) {
        return manager ? manager->activeRecords(url) : QList<WidgetTaskRecord>();
    };
    lookups.latestRecord = [manager](const QUrl &url) {
        return manager ? manager->latestRecord(url) : std::nullopt;
    };
    lookups.completedRecord = [manager](const QUrl &url) {
        return manager ? manager->completedRecord(url) : std::nullopt;
    };
    return lookups;
}

VideoFilmstripView::TaskLookups VideoFilmstripView::taskLookups() const
{
    return m_lookups ? *m_lookups : lookups(WidgetTaskManager::shared());
}

VideoFilmstripItem *VideoFilmstripView::item(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

void VideoFilmstripView::reloadMissingThumbnails(const QUrl &remote)
{
    for (int i = 0; i < std::min(m_items.size(), m_itemURLs.size()); ++i)
        if (m_itemURLs[i] == remote && m_items[i]->thumbnail().isNull())
            m_items[i]->loadThumbnail(remote);
}

void VideoFilmstripView::configure(const QList<MediaInfo> &infos, int selectedIndex,
    const std::optional<std::pair<int, int>> &compareIndices, const QSet<QString> &generatedResultPaths)
{
    const int previousSelection = m_selectedIndex;
    const QList<QUrl> previousURLs = m_itemURLs;
    m_selectedIndex = selectedIndex;

    QList<std::pair<QUrl, VideoFilmstripItem *>> reusable;
    for (int i = 0; i < std::min(m_itemURLs.size(), m_items.size()); ++i)
        reusable.append({m_itemURLs[i], m_items[i]});
    for (VideoFilmstripItem *tile : std::as_const(m_items))
        tile->hide();

    QList<VideoFilmstripItem *> tiles;
    QList<QUrl> urls;
    QPointer<VideoFilmstripView> self(this);
    for (int i = 0; i < infos.size(); ++i) {
        const QUrl url = infos[i].url();
        // A tile is reused at most once: two items with one URL get the old tile and a new one.
        VideoFilmstripItem *tile = nullptr;
        const auto found = std::find_if(
            reusable.begin(), reusable.end(), [&url](const auto &pair) { return pair.first == url; });
        const bool reused = found != reusable.end();
        if (reused) {
            tile = found->second;
            reusable.erase(found);
        } else {
            tile = new VideoFilmstripItem(m_document);
            tile->setLoadsHeld(m_loadsHeld);
        }
        const bool selected = !compareIndices && i == selectedIndex;
        const bool compared = compareIndices && (i == compareIndices->first || i == compareIndices->second);
        tile->configure(selected, compared);
        const QString name = url.fileName();
        tile->setToolTip(name);
        tile->setAccessibleName(name);
        if (!reused)
            tile->loadThumbnail(url);
        tile->onClick = [self, i] {
            if (self && self->onSelect)
                self->onSelect(i);
        };
        tile->show();
        tiles << tile;
        urls << url;
    }
    for (const auto &[url, tile] : reusable)
        tile->deleteLater();

    m_items = tiles;
    m_itemURLs = urls;
    updateTaskStates(infos, generatedResultPaths);
    m_revealSelection = m_selectedIndex != previousSelection || m_itemURLs != previousURLs;
    layoutTiles();
}

void VideoFilmstripView::updateTaskStates(const QList<MediaInfo> &infos, const QSet<QString> &generatedResultPaths)
{
    const TaskLookups tasks = taskLookups();
    for (int i = 0; i < std::min(m_items.size(), infos.size()); ++i) {
        const QUrl url = infos[i].url();
        const QList<WidgetTaskRecord> active = tasks.activeRecords ? tasks.activeRecords(url) : QList<WidgetTaskRecord>();
        std::optional<WidgetTaskRecord> record;
        if (!active.isEmpty())
            record = active.first();
        else if (tasks.latestRecord)
            record = tasks.latestRecord(url);
        const bool isResult = (tasks.completedRecord && tasks.completedRecord(url).has_value())
            || (url.isLocalFile() && generatedResultPaths.contains(QDir::cleanPath(url.toLocalFile())));
        m_items[i]->setWidgetTaskState(record ? std::optional(record->phase) : std::nullopt,
            active.isEmpty() ? 0 : active.first().progress, isResult, int(active.size()), url.fileName());
    }
}

void VideoFilmstripView::holdThumbnailLoads(bool held)
{
    m_loadsHeld = held;
    for (VideoFilmstripItem *tile : std::as_const(m_items))
        tile->setLoadsHeld(held);
}

std::optional<QRect> VideoFilmstripView::screenFrame(int index) const
{
    const VideoFilmstripItem *tile = item(index);
    if (!tile || isWindow() || !window())
        return std::nullopt;
    return QRect(tile->mapToGlobal(QPoint(0, 0)), tile->size());
}

qreal VideoFilmstripView::scrollOffset() const
{
    return m_scrollView->horizontalScrollBar()->value();
}

void VideoFilmstripView::scrollWheel(QWheelEvent *event)
{
    m_scrollView->scrollWheel(event);
}

void VideoFilmstripView::wheelEvent(QWheelEvent *event)
{
    scrollWheel(event);
}

bool VideoFilmstripView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void VideoFilmstripView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

void VideoFilmstripView::layoutTiles()
{
    const QSizeF size = this->size();
    m_scrollView->setGeometry(rect());
    const QList<QRectF> frames = tileFrames(size, int(m_items.size()));
    const qreal h = size.height();
    const qreal contentWidth = frames.isEmpty() ? 0 : frames.last().right() - frames.first().left();
    m_document->resize(int(std::ceil(std::max(contentWidth, size.width()))), int(std::ceil(h)));
    for (int i = 0; i < m_items.size(); ++i) {
        m_items[i]->setGeometry(frames[i].toAlignedRect());
        m_items[i]->loadPendingThumbnail();
    }

    QScrollBar *bar = m_scrollView->horizontalScrollBar();
    const int limit = std::max(0, m_document->width() - int(size.width()));
    bar->setRange(0, limit);
    if (!m_revealSelection && size == m_previousSize)
        return;
    if (m_selectedIndex >= 0 && m_selectedIndex < frames.size()) {
        // The least scroll that shows the whole tile.
        const QRectF tile = frames[m_selectedIndex];
        int offset = bar->value();
        if (tile.left() < offset)
            offset = int(std::floor(tile.left()));
        else if (tile.right() > offset + size.width())
            offset = int(std::ceil(tile.right() - size.width()));
        bar->setValue(std::clamp(offset, 0, limit));
    }
    m_revealSelection = false;
    m_previousSize = size;
}
