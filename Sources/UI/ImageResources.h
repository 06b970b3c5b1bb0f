#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

// The application's own artwork, looked up by name among the resources (":/Images/<name>.svg", else .png).
// Vector artwork is drawn sharp at any size and scale. Main thread.
namespace ImageResources {

QString path(const QString &name);
bool exists(const QString &name);
// Draws the named artwork fitted into `rect` keeping its proportions, centred. Draws nothing for an unknown name.
void draw(QPainter &painter, const QString &name, const QRectF &rect);
// Draws the named artwork into `rect` with `color` replacing its colours wherever it is opaque (its alpha
// kept), as a mask; nothing for an unknown name.
void drawTinted(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color);
// The named artwork as a square tinted image of side `size` points at `devicePixelRatio`; null when unknown.
QImage tinted(const QString &name, const QColor &color, qreal size, qreal devicePixelRatio = 1);

} // namespace ImageResources
