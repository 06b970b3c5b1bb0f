#pragma once

#include <Qt>

#include <functional>

class QAbstractScrollArea;
class QColor;
class QObject;
class QScrollArea;
class QMouseEvent;
class QWidget;

// The pieces every frameless window of this library shares: moving it from its own title bar, zooming it on a
// double click, and the traffic-light actions.
namespace WindowChrome {

// Makes `bar` the window's title bar: dragging it moves the window (handed to the window manager once the pointer
// has moved, so the second click of a double click still arrives), a double click zooms it.
void makeTitlebar(QWidget *bar);
// Cuts the window to a rectangle with rounded corners of `radius()` points, kept as it resizes (a maximized window
// keeps square corners). A cut rather than a translucent window: the title and status bars that reach the corners
// are cut with it, with or without a compositor. The window strokes its own outline (strokeRoundedOutline).
void roundCorners(QWidget *window, std::function<qreal()> radius);
// Strokes the rounded outline of a window cut by roundCorners, `width` wide, inside its rectangle.
void strokeRoundedOutline(QWidget *window, qreal radius, const QColor &color, qreal width);
// Maximized ⇄ normal.
void zoom(QWidget *window);
void minimize(QWidget *window);
// Paints the view's background in `color` (its palette's window colour, filled automatically).
void fillBackground(QWidget *view, const QColor &color);
// Thin, quiet scroll bars over the dark list backgrounds.
void styleScrollBars(QAbstractScrollArea *area);
// A frameless, see-through scroll view over `document` (laid out by its owner, never resized by the view), with no
// horizontal bar; its viewport's events go to `viewportFilter`.
QScrollArea *makeDocumentScrollArea(QWidget *parent, QWidget *document, Qt::ScrollBarPolicy vertical,
                                    QObject *viewportFilter);

} // namespace WindowChrome
