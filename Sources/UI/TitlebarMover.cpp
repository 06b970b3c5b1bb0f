#include "UI/TitlebarMover.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

TitlebarMover::TitlebarMover(QWidget *bar, std::function<void()> zoom)
    : QObject(bar)
    , m_zoom(std::move(zoom))
{
}

void TitlebarMover::install(QWidget *bar, std::function<void()> zoom)
{
    bar->installEventFilter(new TitlebarMover(bar, std::move(zoom)));
}

bool TitlebarMover::eventFilter(QObject *watched, QEvent *event)
{
    auto *bar = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            m_pressedAt = mouse->position();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_pressedAt && (mouse->buttons() & Qt::LeftButton)
            && (mouse->position() - *m_pressedAt).manhattanLength() >= dragThreshold) {
            m_pressedAt.reset();
            if (QWindow *handle = bar->window()->windowHandle())
                handle->startSystemMove();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressedAt.reset();
        return true;
    case QEvent::MouseButtonDblClick: {
        m_pressedAt.reset();
        // Only an exact double click zooms; Qt reports further clicks of a burst as presses, which drag.
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return true;
        if (m_zoom) {
            m_zoom();
        } else {
            QWidget *window = bar->window();
            if (window->isMaximized())
                window->showNormal();
            else
                window->showMaximized();
        }
        return true;
    }
    default:
        return false;
    }
}
