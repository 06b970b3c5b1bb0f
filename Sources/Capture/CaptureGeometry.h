#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

// The aspect-ratio choices of a crop selection, in the order the ratio list shows them.
enum class CaptureRatio { free, square, threeFour, fourThree, nineSixteen, sixteenNine };

// The eight resize handles of a crop selection, in drawing and hit-testing order.
enum class CaptureHandle { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight };

// Pure maps between view points and image pixels for the crop capture: where a zoomed pane's image lies, which
// pixels it shows, and how a selection is drawn, resized and cut. View rectangles are y-down; pixel rectangles
// have their origin at the image's top-left. No state, no allocation; any thread.
class CaptureGeometry {
public:
    CaptureGeometry() = delete;

    static constexpr std::array<CaptureRatio, 6> allRatios{CaptureRatio::free,      CaptureRatio::square,
                                                            CaptureRatio::threeFour, CaptureRatio::fourThree,
                                                            CaptureRatio::nineSixteen, CaptureRatio::sixteenNine};
    static constexpr std::array<CaptureHandle, 8> allHandles{
        CaptureHandle::topLeft,    CaptureHandle::top,    CaptureHandle::topRight,   CaptureHandle::left,
        CaptureHandle::right,      CaptureHandle::bottomLeft, CaptureHandle::bottom, CaptureHandle::bottomRight};
    // The smallest side of a selection, in points.
    static constexpr double minimumSide = 24;

    // Width ÷ height; nothing for free.
    static std::optional<double> aspect(CaptureRatio ratio);
    // "Free" (translated) or the ratio as written ("16:9"). Main thread.
    static QString title(CaptureRatio ratio);
    // Where a handle sits on a rectangle.
    static QPointF handlePoint(const QRectF &rect, CaptureHandle handle);

    // The largest rectangle of the size's proportions centred in rect; rect itself for an empty size or rect.
    static QRectF aspectFit(const QSizeF &size, const QRectF &rect);
    // The pixels under a selection drawn over the displayed image, rounded outwards and kept inside the image;
    // at least 1 × 1, or empty when the image rectangle has no area.
    static QRect cropRect(const QRectF &selection, const QRectF &imageRect, const QSize &imagePixels);
    // The largest rectangle of the ratio inside rect, centred on point as far as rect allows; nothing for free
    // or an empty rect.
    static std::optional<QRectF> fit(CaptureRatio ratio, const QPointF &point, const QRectF &rect);
    // The selection while a handle is dragged to point. Free: edges move independently, never closer than 24
    // points (which may reach past bounds). With an aspect: the aspect is kept exactly and bounds win.
    static QRectF resize(const QRectF &rect, CaptureHandle handle, const QPointF &point,
                         std::optional<double> aspect, const QRectF &bounds);
    // The pixels a pane shows of an image fitted into it and zoomed (1 = fitted) around center, in unit
    // coordinates of the image with y from the top. The whole image when a size is empty.
    static QRect visibleRect(const QSize &imagePixels, const QSizeF &paneSize, double zoom, const QPointF &center);
    // The centred part of the pane the image covers; the whole pane for an empty image.
    static QRectF displayedRect(const QSize &imagePixels, const QSizeF &paneSize, double zoom);
    // The first handle within 9 points of point on both axes.
    static std::optional<CaptureHandle> handleAt(const QRectF &selection, const QPointF &point);
};
