#pragma once

#include <QPointF>
#include <QSize>
#include <Qt>

// Where a frameless window is resized from: the band `margin` pixels wide along the inside of its edges, and the
// pointer shape that tells it.
namespace ResizeEdges {

// The edges whose band holds `point` (window coordinates) in a window of `size`: none in the middle, two near a
// corner.
Qt::Edges at(const QSize &size, const QPointF &point, int margin);
// The resize pointer of `edges`: diagonal at a corner, horizontal at a side, vertical at the top or bottom; the
// arrow for none.
Qt::CursorShape cursor(Qt::Edges edges);

} // namespace ResizeEdges
