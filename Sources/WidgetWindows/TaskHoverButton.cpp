#include "WidgetWindows/TaskHoverButton.h"

#include <QMouseEvent>

TaskHoverButton::TaskHoverButton(std::function<void()> onClick, QWidget *parent)
    : QWidget(parent)
    , onClick(std::move(onClick))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

void TaskHoverButton::setUiScale(qreal scale)
{
    m_uiScale = scale;
    update();
}

void TaskHoverButton::setButtonEnabled(bool enabled)
{
    m_enabled = enabled;
    update();
}

void TaskHoverButton::enterEvent(QEnterEvent *)
{
    m_hovering = true;
    update();
}

void TaskHoverButton::leaveEvent(QEvent *)
{
    m_hovering = false;
    update();
}

void TaskHoverButton::mousePressEvent(QMouseEvent *event)
{
    // Accepted either way, so a press here never reaches a draggable title bar behind.
    event->accept();
    if (event->button() != Qt::LeftButton || !m_enabled)
        return;
    if (onClick)
        onClick();
}
