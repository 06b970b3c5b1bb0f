#pragma once

#include "Media/MediaInfo.h"
#include "Widgets/WidgetTaskRecord.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QScrollArea>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QWheelEvent;
class VideoFilmstripItem;
class WidgetTaskManager;

// The strip's scroll area: no scroll bars, no frame, no background. The wheel scrolls it sideways only (precise
// deltas point for point, wheel notches 20 points a line, a vertical wheel too); pinches go nowhere.
class VideoFilmstripScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit VideoFilmstripScrollView(QWidget *parent = nullptr);

    // The horizontal offset a wheel event moves `current` to, within 0 … limit.
    static qreal scrolledOffset(qreal current, qreal limit, const QWheelEvent &event);
    void scrollWheel(QWheelEvent *event);

protected:
    bool viewportEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

// The horizontal strip of square thumbnails of every video in the video window, one tile per item in order. The
// window configures it at every render; a click on a tile reports its index through onSelect. Tiles are reused by
// URL, so a video keeps its thumbnail across renders. The selected tile is scrolled into view when the selection
// or the list changes, and after a resize. Main thread.
class VideoFilmstripView : public QWidget {
    Q_OBJECT
public:
    explicit VideoFilmstripView(QWidget *parent = nullptr);

    // The tiles' frames in the document for a strip of `stripSize` holding `count` tiles: squares as high as the
    // strip, 8 / 61.44 of that apart, the row centred when narrower than the strip.
    static QList<QRectF> tileFrames(const QSizeF &stripSize, int count);

    void configure(const QList<MediaInfo> &infos, int selectedIndex,
        const std::optional<std::pair<int, int>> &compareIndices, const QSet<QString> &generatedResultPaths);
    // Recomputes every tile's widget-run look from the task list.
    void updateTaskStates(const QList<MediaInfo> &infos, const QSet<QString> &generatedResultPaths);
    // The tile's rectangle on the screen; none for an index outside the tiles or a strip in no window.
    std::optional<QRect> screenFrame(int index) const;
    // While held, tiles read no first frames (each read starts an ffmpeg); releasing starts the reads that waited.
    void holdThumbnailLoads(bool held);
    bool thumbnailLoadsHeld() const { return m_loadsHeld; }
    // A remote video's copy has arrived in the disk cache: every tile of that address still showing the placeholder
    // reads its first frame from the copy (a tile asks the cache once, when made, mostly before the copy is there).
    void reloadMissingThumbnails(const QUrl &remote);
    // Hands a wheel event to the scroll view, which scrolls sideways.
    void scrollWheel(QWheelEvent *event);

    // What the tiles' run states are read from: the runs on a video (active ones, the latest one) and the completed
    // run whose result a video is. Unset, the shared task list answers; tests give their own.
    struct TaskLookups {
        std::function<QList<WidgetTaskRecord>(const QUrl &)> activeRecords;
        std::function<std::optional<WidgetTaskRecord>(const QUrl &)> latestRecord;
        std::function<std::optional<WidgetTaskRecord>(const QUrl &)> completedRecord;
    };
    static TaskLookups lookups(const WidgetTaskManager &tasks);
    void setTaskLookups(TaskLookups lookups) { m_lookups = std::move(lookups); }

    std::function<void(int)> onSelect;

    const QList<VideoFilmstripItem *> &items() const { return m_items; }
    // The tile at `index`, or none.
    VideoFilmstripItem *item(int index) const;
    VideoFilmstripScrollView *scrollView() const { return m_scrollView; }
    qreal scrollOffset() const;
    QWidget *document() const { return m_document; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void layoutTiles();
    TaskLookups taskLookups() const;

    VideoFilmstripScrollView *m_scrollView = nullptr;
    QWidget *m_document = nullptr;
    QList<VideoFilmstripItem *> m_items;
    QList<QUrl> m_itemURLs;
    int m_selectedIndex = 0;
    bool m_revealSelection = false;
    bool m_loadsHeld = false;
    QSizeF m_previousSize;
    std::optional<TaskLookups> m_lookups;
};
