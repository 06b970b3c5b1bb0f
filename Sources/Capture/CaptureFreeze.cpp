#include "Capture/CaptureFreeze.h"

#include "Capture/CaptureGeometry.h"
#include "UI/PanelStyle.h"

#include <QColorSpace>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// A transparent canvas of the kit's one bitmap kind; nothing when it cannot be allocated or exceeds the bound.
std::optional<QImage> makeCanvas(const QSize &size)
{
    if (size.width() < 1 || size.height() < 1 || size.width() > CaptureFreeze::maximumSide ||
        size.height() > CaptureFreeze::maximumSide)
        return std::nullopt;
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.setColorSpace(QColorSpace::SRgb);
    canvas.fill(Qt::transparent);
    return canvas;
}

// The part of the image within `rect` as an image that reads the original's pixels in place: cutting a
// quarter out of a 50-megapixel picture costs no copy. The cut keeps the original's pixels alive; writing to it
// makes it a copy of its own.
QImage cutInPlace(const QImage &image, const QRect &rect)
{
    if (image.depth() < 8 || image.depth() % 8 != 0)
        return image.copy(rect);
    auto *keeper = new QImage(image);
    const uchar *bits = keeper->constBits() + qsizetype(rect.y()) * keeper->bytesPerLine() +
                        qsizetype(rect.x()) * (keeper->depth() / 8);
    QImage cut(bits, rect.width(), rect.height(), keeper->bytesPerLine(), keeper->format(),
               [](void *info) { delete static_cast<QImage *>(info); }, keeper);
    cut.setColorSpace(image.colorSpace());
    cut.setDevicePixelRatio(image.devicePixelRatio());
    if (image.format() == QImage::Format_Indexed8)
        cut.setColorTable(image.colorTable());
    return cut;
}

void prepare(QPainter &painter)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
}

} // namespace

std::optional<QImage> CaptureFreeze::oriented(const CapturePane &pane)
{
    if (pane.image.isNull())
        return std::nullopt;
    QImage image = pane.image;
    if (pane.flipX || pane.flipY) {
        // Mirroring happens in the image's own orientation, before the turn. A mirror that cannot be made
        // leaves the image unmirrored.
        QImage mirrored = image.mirrored(pane.flipX, pane.flipY);
        if (!mirrored.isNull())
            image = mirrored;
    }
    const int q = pane.quarters & 3;
    if (q == 0)
        return image;
    // Quarter turns move pixels without resampling.
    QImage turned = image.transformed(QTransform().rotate(90.0 * q));
    if (turned.isNull())
        return std::nullopt;
    return turned;
}

std::optional<QImage> CaptureFreeze::visibleCrop(const CapturePane &pane)
{
    const std::optional<QImage> image = oriented(pane);
    if (!image)
        return std::nullopt;
    const QRect visible = CaptureGeometry::visibleRect(image->size(), pane.paneSize, pane.zoom, pane.center);
    if (visible == image->rect())
        return image;
    if (!image->rect().contains(visible))
        return std::nullopt;
    QImage crop = cutInPlace(*image, visible);
    if (crop.isNull())
        return std::nullopt;
    return crop;
}

CaptureFreeze::SideBySideLayout CaptureFreeze::sideBySideLayout(const QSize &a, const QSize &b)
{
    if (a.isEmpty() || b.isEmpty())
        return {};
    const double H = std::max(a.height(), b.height());
    const double wA = double(a.width()) * H / a.height();
    const double wB = H * b.width() / b.height();
    const double total = wA + 2 + wB;
    const double k = maximumSide / std::max(total, H);
    const double s = k >= 1 ? 1 : std::max(k, 0.0001);
    SideBySideLayout layout;
    layout.canvas = QSize(int(std::ceil(wA * s + 2 * s + wB * s)), int(std::ceil(H * s)));
    layout.left = QRectF(0, 0, wA * s, H * s);
    layout.right = QRectF(wA * s + 2 * s, 0, wB * s, H * s);
    // Rounding up may add a pixel to a side already at the bound.
    layout.canvas = layout.canvas.boundedTo(QSize(maximumSide, maximumSide));
    return layout;
}

std::optional<QImage> CaptureFreeze::sideBySide(const CapturePane &left, const CapturePane &right)
{
    const std::optional<QImage> a = visibleCrop(left);
    const std::optional<QImage> b = visibleCrop(right);
    if (!a || !b)
        return std::nullopt;
    const SideBySideLayout layout = sideBySideLayout(a->size(), b->size());
    std::optional<QImage> canvas = makeCanvas(layout.canvas);
    if (!canvas)
        return std::nullopt;
    QPainter painter(&*canvas);
    prepare(painter);
    painter.fillRect(QRectF(0, 0, layout.right.right(), layout.left.height()), PanelStyle::imageCanvas());
    painter.drawImage(layout.left, *a);
    painter.drawImage(layout.right, *b);
    painter.end();
    return canvas;
}

QSize CaptureFreeze::sliderCanvasSize(const QSize &base)
{
    if (base.isEmpty())
        return {};
    const double m = std::max(base.width(), base.height());
    const double k = std::min(maximumSide / m, 1.0);
    return QSize(std::max(int(std::ceil(k * base.width())), 1), std::max(int(std::ceil(k * base.height())), 1))
        .boundedTo(QSize(maximumSide, maximumSide));
}

std::optional<QImage> CaptureFreeze::slider(const CapturePane &base, const CapturePane &overlay, double fraction)
{
    const std::optional<QImage> orientedBase = oriented(base);
    if (!orientedBase)
        return std::nullopt;
    const std::optional<QImage> a = visibleCrop(base);
    if (!a)
        return std::nullopt;
    const QRectF displayed = CaptureGeometry::displayedRect(orientedBase->size(), base.paneSize, base.zoom);
    const std::optional<QImage> b = visibleCrop(overlay);
    if (!b)
        return std::nullopt;

    std::optional<QImage> canvas = makeCanvas(sliderCanvasSize(a->size()));
    if (!canvas)
        return std::nullopt;
    const double cw = canvas->width();
    const double ch = canvas->height();
    const QRectF whole(0, 0, cw, ch);
    QPainter painter(&*canvas);
    prepare(painter);
    painter.fillRect(whole, PanelStyle::imageCanvas());
    painter.drawImage(CaptureGeometry::aspectFit(a->size(), whole), *a);

    // The split moves from the pane onto the image: a split in the margin beside a small image falls on the
    // image's edge.
    double split = cw * fraction;
    if (displayed.width() > 0) {
        const double f = std::clamp(fraction, 0.0, 1.0);
        const double r = std::clamp((f * base.paneSize.width() - displayed.left()) / displayed.width(), 0.0, 1.0);
        split = cw * r;
    }
    painter.save();
    painter.setClipRect(QRectF(0, 0, split, ch));
    painter.drawImage(CaptureGeometry::aspectFit(b->size(), whole), *b);
    painter.restore();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(std::max(split - 1, 0.0), 0, 2, ch), PanelStyle::withAlpha(PanelStyle::textPrimary(), 0.82));
    painter.end();
    return canvas;
}

QSize CaptureFreeze::frameSize(const QSize &image)
{
    const int m = std::max(image.width(), image.height());
    if (m <= maximumSide)
        return image;
    const double k = double(maximumSide) / m;
    return QSize(std::max(int(std::round(k * image.width())), 1), std::max(int(std::round(k * image.height())), 1));
}

std::optional<QImage> CaptureFreeze::frame(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const QSize size = frameSize(image.size());
    if (size == image.size())
        return image;
    std::optional<QImage> canvas = makeCanvas(size);
    if (!canvas)
        return std::nullopt;
    QPainter painter(&*canvas);
    prepare(painter);
    painter.drawImage(QRectF(QPointF(), QSizeF(size)), image);
    painter.end();
    return canvas;
}
