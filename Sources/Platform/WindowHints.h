#pragma once

#include <QSizeF>

class QWidget;

// What a top-level window asks of the window manager beyond Qt's flags (EWMH and ICCCM hints on X11). Each call
// creates the native window when needed and may be made before or after the window is shown; elsewhere than X11
// the calls do nothing.
namespace WindowHints {

// Shown on every virtual desktop (_NET_WM_DESKTOP 0xFFFFFFFF and the sticky state), or back on the current one.
void setOnAllDesktops(QWidget *window, bool onAll);

// Interactive resizing keeps width : height at `ratio` (WM_NORMAL_HINTS aspect); an empty size clears it. Qt
// rewrites the size hints when the window is shown or its size limits change; the ratio is put back each time.
void setAspectRatio(QWidget *window, QSizeF ratio);

// Kept above normal windows (_NET_WM_STATE_ABOVE), without hiding and showing the window again.
void setKeepAbove(QWidget *window, bool above);

} // namespace WindowHints
