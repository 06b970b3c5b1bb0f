#include "WidgetWindows/TaskHoverButton.h"

#include "UI/AccessiblePress.h"

#include <QMouseEvent>

TaskHoverButton::TaskHoverButton(std::function<void()> onClick, QWidget *parent)
    : HoverWidget(parent)
    , onClick(std::move(onClick))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    // A button to screen readers, named by its owner; it reads unavailable when it looks it, and its press does what
    // a click does.
    AccessiblePress::make(this, {QAccessible::Button, [this] {
                                     if (m_enabled && this->onClick)
                                         this->onClick();
                                 },
                                 {}, [this] { return m_enabled; }});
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
