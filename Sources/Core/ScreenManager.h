#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QScreen;

// Where windows and panels open: on the screen under a point, centred, kept inside the visible area, or beside a
// point. Coordinates are the desktop's: origin at the top-left of the primary screen, y growing downwards.
// Main thread. The pure forms take the screens' frames so they can be used without real screens.
class ScreenManager {
public:
    struct ScreenArea {
        QRectF frame;
        QRectF visibleFrame;
    };

    static QScreen *screenForMouseLocation(const QPointF &point);
    static QRectF centerFrame(const QSizeF &size, QScreen *screen);
    static QRectF centeredFrame(const QSizeF &size, const QPointF &point);
    static QRectF clampedToVisible(const QRectF &rect);
    static QRectF adjustedFrame(const QSizeF &size, const QPointF &point, const QPointF &offset);

    // Pure forms: `screens` in the system's order, `mainIndex` the main screen's index (-1: none).
    static int screenIndexForPoint(const QList<ScreenArea> &screens, int mainIndex, const QPointF &point);
    static QRectF centerFrame(const QSizeF &size, const QRectF &visibleFrame);
    static QRectF centeredFrame(const QList<ScreenArea> &screens, int mainIndex, const QSizeF &size,
                                const QPointF &point);
    static QRectF clampedToVisible(const QList<ScreenArea> &screens, int mainIndex, const QRectF &rect);
    static QRectF adjustedFrame(const QList<ScreenArea> &screens, int mainIndex, const QSizeF &size,
                                const QPointF &point, const QPointF &offset);

    // The first frame of the large windows (inspector, video compare, task center): the design size 1554 × 1012,
    // scaled down (never up) to fit the visible frame of the screen under the mouse (else the main screen) and
    // centred there; at the mouse location when there is no screen at all.
    static QRectF initialDesignFrame(const QList<ScreenArea> &screens, int mainIndex, const QPointF &mouse);
    static QRectF initialDesignFrame(const QPointF &mouse);

    // Whether the point lies in the frame: left and top edges inside, right and bottom edges outside.
    static bool containsPoint(const QRectF &frame, const QPointF &point);

private:
    static QList<ScreenArea> currentScreens(int *mainIndex);
};
