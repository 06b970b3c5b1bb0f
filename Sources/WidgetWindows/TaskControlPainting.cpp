#include "WidgetWindows/TaskControlPainting.h"

#include "UI/ImageResources.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace TaskControlPainting {

QColor white(qreal alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

qreal lineWidth(qreal scale)
{
    return std::max<qreal>(scale, 1);
}

void drawOutline(QPainter &painter, const QRectF &bounds, qreal radius, const QColor &fill, const QColor &stroke,
                 qreal strokeWidth)
{
    const QRectF inset = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    if (inset.isEmpty())
        return;
    QPainterPath path;
    path.addRoundedRect(inset, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill.alpha() > 0)
        painter.fillPath(path, fill);
    if (stroke.alpha() > 0 && strokeWidth > 0)
        painter.strokePath(path, QPen(stroke, strokeWidth));
    painter.restore();
}

void drawIcon(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color)
{
    if (rect.isEmpty())
        return;
    ImageResources::drawTinted(painter, name, rect, color);
}

} // namespace TaskControlPainting
