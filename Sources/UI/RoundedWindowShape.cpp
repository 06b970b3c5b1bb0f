#include "UI/RoundedWindowShape.h"

#include "Platform/Compositor.h"

#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

RoundedWindowShape::RoundedWindowShape(QWidget *window, qreal cornerRadius)
    : QObject(window)
    , m_window(window)
    , m_translucent(Compositor::isRunning())
    , m_cornerRadius(cornerRadius)
{
    if (m_translucent)
        window->setAttribute(Qt::WA_TranslucentBackground);
    window->installEventFilter(this);
    updateMask();
}

void RoundedWindowShape::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    updateMask();
}

void RoundedWindowShape::updateMask()
{
    if (m_translucent || m_cornerRadius <= 0) {
        m_window->clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(m_window->rect()), m_cornerRadius, m_cornerRadius);
    m_window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool RoundedWindowShape::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        updateMask();
    return false;
}
