#include "Inspect/InspectLayout.h"

#include <algorithm>
#include <cmath>

InspectLayoutFrames InspectLayout::compute(const InspectLayoutInput &input)
{
    InspectLayoutFrames f;
    const qreal w = input.content.width();
    const qreal h = input.content.height();
    const qreal s = std::clamp(std::min(w / designSize.width(), h / designSize.height()), 0.62, 1.25);
    const qreal e = std::max(w - 58, 8.0);
    const qreal available = input.runningIndicatorShown ? e - 20 : w - 16;
    const qreal t = std::clamp(std::min(available / toolbarDesignWidth, (h - 16) / 77), 0.1, 1.0);
    f.contentScale = s;
    f.toolbarScale = t;

    f.titlebar = QRectF(0, 0, w, 44 * s);
    for (int i = 0; i < 3; ++i)
        f.trafficLights[size_t(i)] = QRectF(20 + 20 * i, 22 * s - 1, 12, 12);

    const qreal toolbarWidth = toolbarDesignWidth * t;
    qreal toolbarX = (w - toolbarWidth) / 2;
    if (input.runningIndicatorShown)
        toolbarX = std::min(toolbarX, e - 12 - toolbarWidth);
    f.toolbar = QRectF(toolbarX, 23 * t, toolbarWidth, 54 * t);
    for (int i = 0; i < 6; ++i)
        f.toolbarButtons[size_t(i)] = QRectF((14 + 52 * i) * t, 8 * t, 38 * t, 38 * t);

    f.canvas = QRectF(0, 0, w, h).adjusted(8 * s, 12 * s, -8 * s, -12 * s);
    f.document = f.canvas;
    f.document.setTop(std::min(std::max(f.canvas.top(), f.titlebar.bottom()), f.canvas.bottom()));
    f.indicator = QRectF(e, f.toolbar.center().y() - 17, 34, 34);
    const QRectF &r = f.canvas;
    f.primary = r;
    if (!input.hasSession)
        return f;
    if (input.sideBySide) {
        const qreal p = (r.width() - 2) / 2;
        f.primary = QRectF(r.left(), r.top(), p, r.height());
        f.secondary = QRectF(r.left() + p + 2, r.top(), p, r.height());
        f.divider = QRectF(r.left() + p, r.top(), 2, r.height());
    }
    if (input.stripShown) {
        const qreal band = 93.6 * s;
        const qreal tile = 61.44 * s;
        const qreal gap = 8 * s;
        const int n = std::max(input.itemCount, 1);
        const qreal natural = n <= 8 ? n * tile + (n - 1) * gap : 8.5 * tile + 8 * gap;
        const qreal stripWidth = std::min(natural, std::max(r.width() - 48 * s, 1.0));
        f.band = QRectF(r.left(), r.bottom() - band, r.width(), band);
        f.filmstrip = QRectF(f.band->center().x() - stripWidth / 2, r.bottom() - (band + tile) / 2, stripWidth, tile);
    }
    return f;
}

std::optional<QRectF> InspectLayout::fittedWindowFrame(const QSizeF &imageSize, const QPointF &windowCentre,
                                                       const QRectF &v)
{
    const qreal w = imageSize.width();
    const qreal h = imageSize.height();
    if (!(w > 0) || !(h > 0))
        return std::nullopt;
    const qreal scale = std::min({1.0, 0.96 * v.width() / w, 0.96 * v.height() / h});
    // Halves round away from zero, as std::round does.
    const QSizeF size(std::round(w * scale), std::round(h * scale));
    qreal x = windowCentre.x() - size.width() / 2;
    x = std::max(std::min(x, v.right() - size.width()), v.left());
    qreal y = windowCentre.y() - size.height() / 2;
    y = std::max(std::min(y, v.bottom() - size.height()), v.top());
    return QRectF(QPointF(x, y), size);
}
