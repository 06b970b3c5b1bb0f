#pragma once

#include "UI/LayerAnimation.h"
#include "Widgets/WidgetTaskRecord.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AnimationTicker;
class PanelCenteredTextView;

// How a filmstrip tile looks for its selection and the state of the widget runs on its video. The inset is the
// thumbnail's at a tile height of 96.
struct VideoFilmstripTileLook {
    qreal borderWidth = 1;
    QColor borderColor;
    qreal previewInset = 3;
    bool badgeVisible = false;
    QString badgeText;
    bool breathing = false;
    QString accessibilityLabel;
};

// One square tile of the video window's filmstrip: the first frame of its video (the "film" symbol until it is
// read), a warm border while selected or compared, and the state of widget runs on its video (a breathing border
// while one works, a progress or "NEW" badge, the failure colour after a failed run). To accessibility it is a
// button whose value is 1 while emphasized, else 0. Made by VideoFilmstripView. Main thread.
class VideoFilmstripItem : public QWidget {
    Q_OBJECT
public:
    explicit VideoFilmstripItem(QWidget *parent = nullptr);
    ~VideoFilmstripItem() override;

    // The look for a run phase (none: no run), its progress in percent, whether the video is a widget result, the
    // number of runs working on it, the tile's title and whether it is selected or compared.
    static VideoFilmstripTileLook look(std::optional<WidgetTaskPhase> phase, qint64 progress, bool isResult,
        int activeTaskCount, const QString &title, bool emphasized, bool reduceMotion);

    // Where the parts of a tile of `size` sit (y-down, in the tile), scaled with its height from a 96-point tile.
    struct Metrics {
        qreal cornerRadius = 0;
        QRectF thumbnailFrame;
        qreal thumbnailCornerRadius = 0;
        QRectF badgeFrame;
        qreal badgeCornerRadius = 0;
        qreal badgeFontSize = 0;
        QRectF badgeTextFrame; // in the badge
    };
    static Metrics metrics(const QSizeF &size, qreal previewInset);
    // The part of an image of `image` size that fills a view of `view` size keeping its aspect: the centred band.
    static QRectF aspectFillSource(const QSizeF &image, const QSizeF &view);
    // The side of the square the first frame is fitted into for a tile `tileHeight` points high on a screen of
    // `devicePixelRatio`: its short side then covers the tile's pixels for any video up to 2:1.
    static int thumbnailPixelSize(qreal tileHeight, qreal devicePixelRatio);

    void configure(bool selected, bool compared);
    void setWidgetTaskState(std::optional<WidgetTaskPhase> phase, qint64 progress, bool isResult, int activeTaskCount,
        const QString &title);
    // Reads the first frame off the main thread, at the tile's pixel size once the tile has one; a remote video is
    // read from the remote-media cache's copy, or keeps the placeholder.
    void loadThumbnail(const QUrl &url);
    // Starts a read that waited for the tile's size or a hold; the strip calls it once it has placed the tile (a
    // hidden widget hears of its size only when shown).
    void loadPendingThumbnail();
    // While held, reads wait; releasing starts the one waiting.
    void setLoadsHeld(bool held);
    // The window's picture for a video the tile cannot read itself (a WebM pane's poster or first frame).
    void setThumbnail(const QImage &image);

    std::function<void()> onClick;

    bool isEmphasized() const { return m_emphasized; }
    const VideoFilmstripTileLook &currentLook() const { return m_look; }
    const QImage &thumbnail() const { return m_thumbnail; }
    bool isBreathing() const;
    // The border colour shown now (the breathing animation's value while it runs).
    QColor presentedBorderColor() const;
    // Calls onClick, as a click or an accessibility press does.
    void press();

Q_SIGNALS:
    void thumbnailLoaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLook();
    void placeParts();

    bool m_emphasized = false;
    std::optional<WidgetTaskPhase> m_phase;
    qint64 m_progress = 0;
    bool m_isResult = false;
    int m_activeTaskCount = 0;
    QString m_title;
    VideoFilmstripTileLook m_look;
    AnimatedLayer m_layer;
    AnimationTicker *m_ticker = nullptr;
    PanelCenteredTextView *m_newLabel = nullptr;
    QImage m_thumbnail;
    bool m_thumbnailSet = false;
    bool m_loadsHeld = false;
    std::optional<QUrl> m_pendingLoad;
};
