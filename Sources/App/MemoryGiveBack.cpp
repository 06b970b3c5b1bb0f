#include "App/MemoryGiveBack.h"

#include "Platform/AllocatorSettings.h"
#include "Platform/Dispatch.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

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
    const QEvent::Type type = event->type();
    if ((type == QEvent::Hide || type == QEvent::ChildRemoved) && watched->isWidgetType()) {
        // What a window held is let go as it hides, or, hidden, as it lets go of a part it kept a while for its
        // next showing (the content panel's web view). A window of its own: not a menu or a tooltip.
        const auto *widget = static_cast<QWidget *>(watched);
        const QWidget *window = widget->window();
        const Qt::WindowType windowType = window->windowType();
        const bool letGo = type == QEvent::Hide ? widget->isWindow() : !window->isVisible();
        if (letGo && windowType != Qt::Popup && windowType != Qt::ToolTip)
            soon();
    }
    return QObject::eventFilter(watched, event);
}

void MemoryGiveBack::giveBack()
{
    if (m_running->exchange(true))
        return;
    // With no window on the screen no frame needs the heap's top kept either.
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool drawing = std::any_of(windows.begin(), windows.end(), [](const QWidget *window) {
        return window->isVisible() && window->windowType() != Qt::ToolTip && window->windowType() != Qt::Popup;
    });
    const std::size_t keptTop = drawing ? AllocatorSettings::keptHeapTop : 0;
    Dispatch::background([running = m_running, keptTop] {
        AllocatorSettings::giveBackFreeMemory(keptTop);
        *running = false;
    });
}
