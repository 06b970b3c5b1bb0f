#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The drawing steps the task center's controls (and the widget market, which reuses them) share: outlines on
// bounds inset by half a point, line widths that never go below one point, tinted artwork. Main thread.
namespace TaskControlPainting {

// White at the given alpha: the neutral fills and strokes of the controls.
QColor white(qreal alpha);
// max(scale, 1): the width of every outline and rule.
qreal lineWidth(qreal scale);
// Fills and strokes a rounded rectangle on `bounds` inset by 0.5. A transparent colour skips that step.
void drawOutline(QPainter &painter, const QRectF &bounds, qreal radius, const QColor &fill, const QColor &stroke,
                 qreal strokeWidth);
// The named artwork tinted with `color` in `rect`; nothing for a name without artwork.
void drawIcon(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color);

} // namespace TaskControlPainting
