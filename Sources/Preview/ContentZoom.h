#pragma once

#include <QtGlobal>

// The zoom level of the content viewers: steps of 1.1 that stop once past a bound (a step may end a little
// beyond it), pinches clamped to 0.25…5, and the text view's font size for a level.
namespace ContentZoom {

constexpr double minLevel = 0.25;
constexpr double maxLevel = 5.0;
constexpr double step = 1.1;
constexpr double textBaseSize = 13.0;

double zoomIn(double level);
double zoomOut(double level);
double pinch(double level, double magnification);
// The text view's font size: 13 pt × level, at most 200 and at least 6.
qreal textPointSize(double level);
// The level a web view can take (it ignores factors outside 0.25…5).
double webZoomFactor(double level);

} // namespace ContentZoom
