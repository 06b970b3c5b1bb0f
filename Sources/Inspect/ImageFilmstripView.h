#pragma once

#include "Media/MediaInfo.h"
#include "Widgets/WidgetTaskRecord.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;
class QWheelEvent;

// One square tile of the filmstrip: the item's thumbnail, its selection or comparison border, the state of its
// widget runs (a breathing border while running, a dot when failed), a "NEW" or progress tag, and a caption.
class ImageFilmstripItem : public QWidget {
    Q_OBJECT
public:
    explicit ImageFilmstripItem(QWidget *parent = nullptr);

    void configure(const std::optional<QImage> &image, const QString &title, bool selected, bool compared,
                   std::optional<WidgetTaskPhase> taskPhase, qint64 taskProgress, bool isResult,
                   const std::optional<QString> &ossCaption, int activeTaskCount);
    // The thumbnail alone, for a tile whose picture is drawn once it comes into view.
    void setImage(const std::optional<QImage> &image);
    bool hasImage() const { return m_image.has_value(); }

    std::function<void(Qt::KeyboardModifiers)> onClick;

    // What the tile shows, for its owner and tests.
    bool isEmphasized() const { return m_emphasized; }
    bool isFailed() const { return m_failed; }
    bool isBreathing() const;
    std::optional<QString> tagText() const { return m_tag; }
    std::optional<QString> caption() const { return m_caption; }
    QColor borderColor() const;
    qreal previewInset() const { return m_previewInset; }

    // The centre part of an image with the view's aspect, as the thumbnail is drawn (aspect fill).
    static QRectF aspectFillSource(const QSizeF &image, const QSizeF &view);
    // The part `source` of `image` scaled smoothly to `pixels`, at a cost that follows the tile's size rather than
    // the picture's.
    static QImage thumbnail(const QImage &image, const QRect &source, const QSize &pixels);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::optional<QImage> m_image;
    // m_image cut and scaled to the tile's preview, and which image it was made from.
    QImage m_thumbnail;
    qint64 m_thumbnailKey = -1;
    bool m_emphasized = false;
    bool m_failed = false;
    bool m_active = false;
    qreal m_previewInset = 4;
    std::optional<QString> m_tag;
    std::optional<QString> m_caption;
    QVariantAnimation *m_breathing = nullptr;
    qreal m_breathingAlpha = 1;
};

// The row of thumbnail tiles under the inspector's canvas, one per session item in order. A click selects an
// item, Alt- or Ctrl-click asks to compare it; the wheel scrolls the row sideways when it overflows. The strip holds
// nothing beyond what the last configure gave it, its geometry and its scroll position. A long row's tiles are made
// a few per turn of the event loop, from its start (`items()` grows until it has one per item). Main thread.
class ImageFilmstripView : public QWidget {
    Q_OBJECT
public:
    // What the widget-run services answer about an item (newest first); until they are wired, nothing.
    struct TaskLookups {
        std::function<QList<WidgetTaskRecord>(const QUrl &)> activeRecords;
        std::function<std::optional<WidgetTaskRecord>(const QUrl &)> latestRecord;
        std::function<std::optional<WidgetTaskRecord>(const QUrl &)> completedRecord;
    };

    explicit ImageFilmstripView(QWidget *parent = nullptr);

    void configure(const QList<MediaInfo> &infos, const QList<std::optional<QImage>> &images, int selectedIndex,
                   std::optional<std::pair<int, int>> compareIndices, const QSet<QString> &generatedResultPaths);
    void setTileGeometry(qreal tileSize, qreal gap);
    std::optional<QRect> screenFrame(int index) const;
    // Scrolls sideways: precise deltas as they come, wheel notches × 20; vertical gestures scroll too.
    void scrollBy(const QWheelEvent &event);
    // The strip's opacity as its owner fades it; below 0.05 clicks pass through.
    void setAlpha(qreal alpha);

    std::function<void(int)> onSelect;
    std::function<void(int)> onCompare;
    TaskLookups tasks;

    qreal scrollOffset() const { return m_scrollOffset; }
    qreal maxScrollOffset() const;
    const QList<ImageFilmstripItem *> &items() const { return m_itemViews; }

    static constexpr const char *ossCaptionWidgetID = "55e64c7e-f079-448a-b5bd-7315b2589019";
    // At most this many new tiles in one turn, and no more once a turn's tiles took this long.
    static constexpr int tilesPerStep = 24;
    static constexpr int stepBudgetMs = 12;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void rebuild(const QList<MediaInfo> &previous);
    void revealItem(int index);
    void adjustOffset(int index);
    void placeTiles();
    // The item's picture, or the icon of its file type; the icon only when already drawn unless `draw`.
    std::optional<QImage> thumbnail(int index, bool draw);
    void drawVisibleIcons();
    bool isResult(const MediaInfo &info) const;

    QList<ImageFilmstripItem *> m_itemViews;
    QList<MediaInfo> m_infos;
    QList<std::optional<QImage>> m_images;
    QSet<QString> m_generatedResultPaths;
    int m_selectedIndex = 0;
    std::optional<std::pair<int, int>> m_compareIndices;
    // File-type icons by what they show (the same for every item of a kind and extension), kept across configures;
    // a tile out of view gets its icon when it scrolls in.
    QHash<QString, QImage> m_iconCache;
    QSet<int> m_iconPending;
    qreal m_tileSize = 96;
    qreal m_itemGap = 10;
    qreal m_scrollOffset = 0;
    std::optional<int> m_pendingRevealIndex;
    // Makes the next tiles of a row not yet whole, in the next turn.
    QTimer *m_makeMore = nullptr;
};
