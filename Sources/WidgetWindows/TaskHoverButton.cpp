#include "WidgetWindows/TaskHoverButton.h"

#include <QMouseEvent>

TaskHoverButton::TaskHoverButton(std::function<void()> onClick, QWidget *parent)
    : HoverWidget(parent)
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

void TaskHoverButton::mousePressEvent(QMouseEvent *event)
{
    // Accepted either way, so a press here never reaches a draggable title bar behind.
    event->accept();
    if (event->button() != Qt::LeftButton || !m_enabled)
        return;
    if (onClick)
        onClick();
}
