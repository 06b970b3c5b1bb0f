#include "Windows/WindowChrome.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace WindowChrome {

void startMove(QWidget *bar, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (QWindow *handle = bar->window()->windowHandle())
        handle->startSystemMove();
}

void zoom(QWidget *window)
{
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void minimize(QWidget *window)
{
    window->showMinimized();
}

} // namespace WindowChrome
