#include "App/MemoryGiveBack.h"

#include "Platform/AllocatorSettings.h"
#include "Platform/Dispatch.h"

#include <QEvent>
#include <QWidget>

MemoryGiveBack::MemoryGiveBack(QObject *parent)
    : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    connect(&m_quiet, &QTimer::timeout, this, &MemoryGiveBack::giveBack);
}

void MemoryGiveBack::soon()
{
    m_quiet.start();
}

bool MemoryGiveBack::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        const auto *widget = static_cast<QWidget *>(watched);
        // A window of its own, not a menu or a tooltip: what it held has just been let go.
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip)
            soon();
    }
    return QObject::eventFilter(watched, event);
}

void MemoryGiveBack::giveBack()
{
    if (m_running->exchange(true))
        return;
    Dispatch::background([running = m_running] {
        AllocatorSettings::giveBackFreeMemory();
        *running = false;
    });
}
