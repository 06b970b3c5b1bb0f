#include "Preview/ContentZoom.h"

#include <algorithm>

double ContentZoom::zoomIn(double level)
{
    return level >= maxLevel ? level : level * step;
}

double ContentZoom::zoomOut(double level)
{
    return level <= minLevel ? level : level / step;
}

double ContentZoom::pinch(double level, double magnification)
{
    return std::clamp(level * (1.0 + magnification), minLevel, maxLevel);
}

qreal ContentZoom::textPointSize(double level)
{
    return std::max(std::min(level * textBaseSize, 200.0), 6.0);
}

double ContentZoom::webZoomFactor(double level)
{
    return std::clamp(level, minLevel, maxLevel);
}
