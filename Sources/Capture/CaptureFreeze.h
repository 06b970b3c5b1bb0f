#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

// What one image pane shows, handed from a pane to the freeze: its image (unturned, unmirrored), the clockwise
// quarter turns and mirrors applied to it, the pane's size in points, the zoom relative to the fitted size and
// the point of the turned and mirrored image at the pane's centre, in unit coordinates with y from the top.
struct CapturePane {
    QImage image;
    int quarters = 0;
    bool flipX = false;
    bool flipY = false;
    QSizeF paneSize;
    double zoom = 1;
    QPointF center{0.5, 0.5};
};

// Freezes what panes show into one still image at the images' own resolution: a pane's visible part, the
// side-by-side pair with a 2-pixel gap, or the slider comparison, bounded to 12000 pixels on the longer side.
// Every function answers nothing when it cannot make the image (a bitmap that cannot be allocated among them).
// No state; any thread.
class CaptureFreeze {
public:
    CaptureFreeze() = delete;

    static constexpr int maximumSide = 12000;

    // The pane's image mirrored and then turned as the pane shows it; the image itself when neither applies.
    static std::optional<QImage> oriented(const CapturePane &pane);
    // The oriented image cut to what the pane shows.
    static std::optional<QImage> visibleCrop(const CapturePane &pane);
    static std::optional<QImage> sideBySide(const CapturePane &left, const CapturePane &right);
    // `fraction` is the split's place across the base pane's width; the overlay shows left of it.
    static std::optional<QImage> slider(const CapturePane &base, const CapturePane &overlay, double fraction);
    // A still (a video frame) made ready for the editor: itself, or scaled down to 12000 on its longer side.
    static std::optional<QImage> frame(const QImage &image);

    // The sizes the composites are drawn at, computed before anything is allocated.
    struct SideBySideLayout {
        QSize canvas;
        QRectF left;
        QRectF right;
    };
    static SideBySideLayout sideBySideLayout(const QSize &left, const QSize &right);
    static QSize sliderCanvasSize(const QSize &base);
    static QSize frameSize(const QSize &image);
};
