#include "Capture/CaptureGeometry.h"

#include "Core/LanguageService.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double minimumZoom = 0.0001;

bool isLeft(CaptureHandle h)
{
    return h == CaptureHandle::topLeft || h == CaptureHandle::left || h == CaptureHandle::bottomLeft;
}

bool isRight(CaptureHandle h)
{
    return h == CaptureHandle::topRight || h == CaptureHandle::right || h == CaptureHandle::bottomRight;
}

bool isTop(CaptureHandle h)
{
    return h == CaptureHandle::topLeft || h == CaptureHandle::top || h == CaptureHandle::topRight;
}

bool isBottom(CaptureHandle h)
{
    return h == CaptureHandle::bottomLeft || h == CaptureHandle::bottom || h == CaptureHandle::bottomRight;
}

// The fit of the image into the pane, times the zoom; 0 for an empty size.
double zoomedScale(const QSize &pixels, const QSizeF &pane, double zoom)
{
    const double z = std::max(zoom, minimumZoom);
    return std::min(pane.width() / pixels.width(), pane.height() / pixels.height()) * z;
}

} // namespace

std::optional<double> CaptureGeometry::aspect(CaptureRatio ratio)
{
    switch (ratio) {
    case CaptureRatio::free:
        return std::nullopt;
    case CaptureRatio::square:
        return 1.0;
    case CaptureRatio::threeFour:
        return 0.75;
    case CaptureRatio::fourThree:
        return 4.0 / 3.0;
    case CaptureRatio::nineSixteen:
        return 0.5625;
    case CaptureRatio::sixteenNine:
        return 16.0 / 9.0;
    }
    return std::nullopt;
}

QString CaptureGeometry::title(CaptureRatio ratio)
{
    switch (ratio) {
    case CaptureRatio::free:
        return LanguageService::tr("Free");
    case CaptureRatio::square:
        return QStringLiteral("1:1");
    case CaptureRatio::threeFour:
        return QStringLiteral("3:4");
    case CaptureRatio::fourThree:
        return QStringLiteral("4:3");
    case CaptureRatio::nineSixteen:
        return QStringLiteral("9:16");
    case CaptureRatio::sixteenNine:
        return QStringLiteral("16:9");
    }
    return {};
}

QPointF CaptureGeometry::handlePoint(const QRectF &r, CaptureHandle handle)
{
    const QRectF n = r.normalized();
    const double x = isLeft(handle) ? n.left() : isRight(handle) ? n.right() : n.center().x();
    const double y = isTop(handle) ? n.top() : isBottom(handle) ? n.bottom() : n.center().y();
    return {x, y};
}

QRectF CaptureGeometry::aspectFit(const QSizeF &size, const QRectF &rect)
{
    const QRectF r = rect.normalized();
    if (!(size.width() > 0) || !(size.height() > 0) || !(r.width() > 0) || !(r.height() > 0))
        return rect;
    const double scale = std::min(r.width() / size.width(), r.height() / size.height());
    const double w = size.width() * scale;
    const double h = size.height() * scale;
    return {r.center().x() - w / 2, r.center().y() - h / 2, w, h};
}

QRect CaptureGeometry::cropRect(const QRectF &selection, const QRectF &imageRect, const QSize &imagePixels)
{
    const QRectF s = selection.normalized();
    const QRectF img = imageRect.normalized();
    if (!(img.width() > 0) || !(img.height() > 0))
        return QRect(0, 0, 0, 0);
    const double sx = imagePixels.width() / img.width();
    const double sy = imagePixels.height() / img.height();
    // Rounding noise of the view-to-pixel scale must not grow a selection that lies on pixel edges by one.
    auto snap = [](double v) {
        const double nearest = std::round(v);
        return std::abs(v - nearest) < 1e-6 ? nearest : v;
    };
    double left = std::floor(snap((s.left() - img.left()) * sx));
    double top = std::floor(snap((s.top() - img.top()) * sy));
    double right = std::ceil(snap((s.right() - img.left()) * sx));
    double bottom = std::ceil(snap((s.bottom() - img.top()) * sy));
    left = std::max(left, 0.0);
    top = std::max(top, 0.0);
    right = std::min(right, double(imagePixels.width()));
    bottom = std::min(bottom, double(imagePixels.height()));
    const double x = std::min(left, right);
    const double y = std::min(top, bottom);
    const double w = std::max(std::abs(right - left), 1.0);
    const double h = std::max(std::abs(bottom - top), 1.0);
    return QRect(int(x), int(y), int(w), int(h));
}

std::optional<QRectF> CaptureGeometry::fit(CaptureRatio ratio, const QPointF &point, const QRectF &rect)
{
    const std::optional<double> a = aspect(ratio);
    const QRectF r = rect.normalized();
    if (!a || !(r.width() > 0) || !(r.height() > 0))
        return std::nullopt;
    double w = r.width();
    double h = w / *a;
    if (r.height() < w / *a) {
        h = r.height();
        w = *a * h;
    }
    double x = std::min(std::max(point.x() - w / 2, r.left()), r.right() - w);
    double y = std::min(std::max(point.y() - h / 2, r.top()), r.bottom() - h);
    return QRectF(x, y, w, h);
}

QRectF CaptureGeometry::resize(const QRectF &rect, CaptureHandle handle, const QPointF &point,
                               std::optional<double> aspect, const QRectF &bounds)
{
    const QRectF r = rect.normalized();
    const QRectF b = bounds.normalized();
    const double px = std::min(std::max(point.x(), b.left()), b.right());
    const double py = std::min(std::max(point.y(), b.top()), b.bottom());
    const double minX = r.left(), minY = r.top(), maxX = r.right(), maxY = r.bottom();

    if (!aspect || !(*aspect > 0)) {
        const double left = isLeft(handle) ? std::min(px, maxX - minimumSide) : minX;
        const double right = isRight(handle) ? std::max(px, left + minimumSide) : maxX;
        const double top = isTop(handle) ? std::min(py, maxY - minimumSide) : minY;
        const double bottom = isBottom(handle) ? std::max(py, top + minimumSide) : maxY;
        return {left, top, right - left, bottom - top};
    }

    const double a = *aspect;
    const double minW = std::max(minimumSide * a, minimumSide);
    const double minH = minW / a;
    switch (handle) {
    case CaptureHandle::left:
    case CaptureHandle::right: {
        const bool right = handle == CaptureHandle::right;
        const double wanted = right ? std::max(px - minX, minW) : std::max(minW, maxX - px);
        const double room = right ? b.right() - minX : maxX - b.left();
        const double midY = r.center().y();
        const double half = std::min(b.bottom() - midY, midY - b.top());
        const double width = std::min({2 * half * a, room, wanted});
        const double height = width / a;
        return {right ? minX : maxX - width, midY - height / 2, width, height};
    }
    case CaptureHandle::top:
    case CaptureHandle::bottom: {
        const bool bottom = handle == CaptureHandle::bottom;
        const double wanted = bottom ? std::max(py - minY, minH) : std::max(minH, maxY - py);
        const double room = bottom ? b.bottom() - minY : maxY - b.top();
        const double midX = r.center().x();
        const double half = std::min(b.right() - midX, midX - b.left());
        const double height = std::min({2 * half / a, room, wanted});
        const double width = height * a;
        return {midX - width / 2, bottom ? minY : maxY - height, width, height};
    }
    default: {
        const double sx = isRight(handle) ? 1 : -1;
        const double sy = isBottom(handle) ? 1 : -1;
        const QPointF anchor(sx > 0 ? minX : maxX, sy > 0 ? minY : maxY);
        const double dx = std::max(sx * (px - anchor.x()), 0.0);
        const double dy = std::max(sy * (py - anchor.y()), 0.0);
        const double wanted = std::max({dx, dy * a, minW});
        const double roomX = sx > 0 ? b.right() - anchor.x() : anchor.x() - b.left();
        const double roomY = sy > 0 ? b.bottom() - anchor.y() : anchor.y() - b.top();
        const double width = std::min({roomY * a, roomX, wanted});
        const double height = width / a;
        return {sx > 0 ? anchor.x() : anchor.x() - width, sy > 0 ? anchor.y() : anchor.y() - height, width, height};
    }
    }
}

QRect CaptureGeometry::visibleRect(const QSize &imagePixels, const QSizeF &paneSize, double zoom,
                                   const QPointF &center)
{
    const int W = imagePixels.width();
    const int H = imagePixels.height();
    if (W <= 0 || H <= 0 || !(paneSize.width() > 0) || !(paneSize.height() > 0))
        return QRect(0, 0, std::max(W, 0), std::max(H, 0));
    const double scale = zoomedScale(imagePixels, paneSize, zoom);
    const double fx = std::min(paneSize.width() / (W * scale), 1.0);
    const double fy = std::min(paneSize.height() / (H * scale), 1.0);
    // The centre counts y from the top here, so the start fraction is already the top edge.
    double sx = center.x() - fx / 2;
    double sy = center.y() - fy / 2;
    sx = std::min(sx > 0 ? sx : 0.0, 1 - fx);
    sy = std::min(sy > 0 ? sy : 0.0, 1 - fy);
    const double left = std::max(std::floor(W * sx), 0.0);
    const double top = std::max(std::floor(H * sy), 0.0);
    const double right = std::min(std::ceil(W * (sx + fx)), double(W));
    const double bottom = std::min(std::ceil(H * (sy + fy)), double(H));
    return QRect(int(left), int(top), int(std::max(right - left, 1.0)), int(std::max(bottom - top, 1.0)));
}

QRectF CaptureGeometry::displayedRect(const QSize &imagePixels, const QSizeF &paneSize, double zoom)
{
    if (imagePixels.width() <= 0 || imagePixels.height() <= 0)
        return {0, 0, paneSize.width(), paneSize.height()};
    const double scale = zoomedScale(imagePixels, paneSize, zoom);
    const double w = std::min(imagePixels.width() * scale, paneSize.width());
    const double h = std::min(imagePixels.height() * scale, paneSize.height());
    return {(paneSize.width() - w) / 2, (paneSize.height() - h) / 2, w, h};
}

std::optional<CaptureHandle> CaptureGeometry::handleAt(const QRectF &selection, const QPointF &point)
{
    for (CaptureHandle handle : allHandles) {
        const QPointF p = handlePoint(selection, handle);
        if (std::abs(p.x() - point.x()) <= 9 && std::abs(p.y() - point.y()) <= 9)
            return handle;
    }
    return std::nullopt;
}
