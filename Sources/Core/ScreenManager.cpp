#include "Core/ScreenManager.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

bool ScreenManager::containsPoint(const QRectF &frame, const QPointF &point)
{
    return point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top() &&
           point.y() < frame.bottom();
}

QList<ScreenManager::ScreenArea> ScreenManager::currentScreens(int *mainIndex)
{
    QList<ScreenArea> areas;
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *primary = QGuiApplication::primaryScreen();
    *mainIndex = -1;
    for (int i = 0; i < screens.size(); ++i) {
        areas.append({QRectF(screens[i]->geometry()), QRectF(screens[i]->availableGeometry())});
        if (screens[i] == primary)
            *mainIndex = i;
    }
    return areas;
}

int ScreenManager::screenIndexForPoint(const QList<ScreenArea> &screens, int mainIndex, const QPointF &point)
{
    for (int i = 0; i < screens.size(); ++i)
        if (containsPoint(screens[i].frame, point))
            return i;
    return mainIndex;
}

QScreen *ScreenManager::screenForMouseLocation(const QPointF &point)
{
    int mainIndex = -1;
    const int index = screenIndexForPoint(currentScreens(&mainIndex), mainIndex, point);
    const QList<QScreen *> screens = QGuiApplication::screens();
    return index >= 0 && index < screens.size() ? screens[index] : nullptr;
}

QRectF ScreenManager::centerFrame(const QSizeF &size, const QRectF &v)
{
    const qreal w = std::min(v.width(), size.width());
    const qreal h = std::min(v.height(), size.height());
    const qreal x = std::max(v.left(), std::min(v.right() - w, v.center().x() - w / 2));
    const qreal y = std::max(v.top(), std::min(v.bottom() - h, v.center().y() - h / 2));
    return {x, y, w, h};
}

QRectF ScreenManager::centerFrame(const QSizeF &size, QScreen *screen)
{
    if (!screen)
        return {QPointF(), size};
    return centerFrame(size, QRectF(screen->availableGeometry()));
}

QRectF ScreenManager::centeredFrame(const QList<ScreenArea> &screens, int mainIndex, const QSizeF &size,
                                    const QPointF &point)
{
    int index = screenIndexForPoint(screens, mainIndex, point);
    if (index < 0 && !screens.isEmpty())
        index = 0;
    if (index < 0)
        return {point, size};
    return centerFrame(size, screens[index].visibleFrame);
}

QRectF ScreenManager::centeredFrame(const QSizeF &size, const QPointF &point)
{
    int mainIndex = -1;
    return centeredFrame(currentScreens(&mainIndex), mainIndex, size, point);
}

QRectF ScreenManager::clampedToVisible(const QList<ScreenArea> &screens, int mainIndex, const QRectF &rect)
{
    int index = screenIndexForPoint(screens, mainIndex, rect.center());
    if (index < 0 && !screens.isEmpty())
        index = 0;
    if (index < 0)
        return rect;
    const QRectF v = screens[index].visibleFrame;
    const qreal w = std::min(rect.width(), v.width());
    const qreal h = std::min(rect.height(), v.height());
    const qreal x = std::max(v.left(), std::min(v.right() - w, rect.left()));
    const qreal y = std::max(v.top(), std::min(v.bottom() - h, rect.top()));
    return {x, y, w, h};
}

QRectF ScreenManager::clampedToVisible(const QRectF &rect)
{
    int mainIndex = -1;
    return clampedToVisible(currentScreens(&mainIndex), mainIndex, rect);
}

QRectF ScreenManager::adjustedFrame(const QList<ScreenArea> &screens, int mainIndex, const QSizeF &size,
                                    const QPointF &point, const QPointF &offset)
{
    // The screen under the point, else the main screen; no further fallback.
    const int index = screenIndexForPoint(screens, mainIndex, point);
    if (index < 0 || index >= screens.size())
        return {point, size};
    const QRectF v = screens[index].visibleFrame;
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal d = offset.x();
    qreal y = point.y() - h / 2;
    qreal x = v.right() < point.x() + d + w ? point.x() - d - w : point.x() + d;
    if (x < v.left())
        x = v.left();
    // Bottom first, then top, so a frame taller than the visible area is aligned with its top.
    if (y + h > v.bottom())
        y = v.bottom() - h;
    if (y < v.top())
        y = v.top();
    return {x, y, w, h};
}

QRectF ScreenManager::adjustedFrame(const QSizeF &size, const QPointF &point, const QPointF &offset)
{
    int mainIndex = -1;
    const QList<ScreenArea> screens = currentScreens(&mainIndex);
    return adjustedFrame(screens, mainIndex, size, point, offset);
}

QRectF ScreenManager::initialDesignFrame(const QList<ScreenArea> &screens, int mainIndex, const QPointF &mouse)
{
    const QSizeF design(1554, 1012);
    const int index = screenIndexForPoint(screens, mainIndex, mouse);
    if (index < 0 || index >= screens.size())
        return {mouse, design};
    const QRectF v = screens[index].visibleFrame;
    const qreal scale = std::min({1.0, v.width() / design.width(), v.height() / design.height()});
    return centerFrame(design * scale, v);
}

QRectF ScreenManager::initialDesignFrame(const QPointF &mouse)
{
    int mainIndex = -1;
    return initialDesignFrame(currentScreens(&mainIndex), mainIndex, mouse);
}
