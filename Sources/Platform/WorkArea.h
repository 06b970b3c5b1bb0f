#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <array>

class QScreen;

// The part of a screen that windows should keep to: the screen without the panel bars and docks the desktop keeps
// free.
namespace WorkArea {

// Qt's available geometry on a desktop of one screen. With several screens Qt gives each one its whole geometry,
// since the desktop-wide _NET_WORKAREA cannot say which monitor a bar is on; the area is then worked out here:
// the monitor's own work area when the window manager publishes one (_GTK_WORKAREAS_D<desktop>), else the monitor
// without the edges that windows reserve (_NET_WM_STRUT_PARTIAL, _NET_WM_STRUT). A null screen gives an empty
// rectangle.
QRect of(const QScreen *screen);

// A window's reserved edges as EWMH lays them out, in root-window pixels: the left, right, top and bottom widths,
// then where each runs along its edge: left start and end y, right start and end y, top start and end x, bottom
// start and end x (both ends inside).
using Strut = std::array<qint64, 12>;

// `monitor` (root-window pixels) without what the struts that touch it take; `root` is the root window's size.
// A strut that would leave nothing is ignored.
QRect withoutStruts(const QRect &monitor, const QSize &root, const QList<Strut> &struts);

// Of the published work areas, the one that covers most of `monitor`, cut to it; nothing when none touches it.
QRect monitorArea(const QRect &monitor, const QList<QRect> &areas);

} // namespace WorkArea
