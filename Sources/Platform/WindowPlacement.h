#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Where a top-level window goes, decided before the window manager first sees it. A window whose place is set
// after it maps, or that maps without saying its place is the program's, is put by the window manager where it
// likes (openbox: the top-left free spot) and only moved later, if at all; and a window placed by its client area
// alone may have its decoration beyond the screen's edge, out of the user's reach. Main thread.
namespace WindowPlacement {

// `client` moved, and cut where it must be, so that it and `decoration` around it lie inside `area`. An empty area
// leaves it as it is.
QRect fitted(const QRect &client, const QMargins &decoration, const QRect &area);

// The decoration the window manager draws around `window`: none for a frameless one; for a mapped one, what it
// draws now; for one not yet mapped, what the window manager says it will draw when asked (EWMH's frame-extents
// request, answered once per kind of window and kept), or none when it does not answer in time.
QMargins decoration(QWidget *window);

// Gives a top-level window the client area `client`, moved with its decoration into the work area of the screen
// that holds the area's centre, and states that the place is the program's own, so that a window not yet mapped
// maps there. Returns the client area given.
QRect place(QWidget *window, const QRect &client);

// Keeps every dialog (message boxes, questions, file choosers) with its decoration inside the work area when it
// is shown: Qt centres a dialog over its parent whatever the screen's edges. Installed once, at launch.
void keepDialogsInWorkArea();

} // namespace WindowPlacement
