#include "Windows/WindowChrome.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace WindowChrome {

namespace {

class TitlebarMover : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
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
            // Started on the press, the window manager's grab would swallow the second click of a double click.
            if (m_pressedAt && (mouse->buttons() & Qt::LeftButton)
                && (mouse->position() - *m_pressedAt).manhattanLength() >= 3) {
                m_pressedAt.reset();
                if (QWindow *handle = bar->window()->windowHandle())
                    handle->startSystemMove();
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            m_pressedAt.reset();
            return true;
        case QEvent::MouseButtonDblClick:
            m_pressedAt.reset();
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                zoom(bar->window());
            return true;
        default:
            return false;
        }
    }

private:
    std::optional<QPointF> m_pressedAt;
};

} // namespace

void makeTitlebar(QWidget *bar)
{
    bar->installEventFilter(new TitlebarMover(bar));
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

void fillBackground(QWidget *view, const QColor &color)
{
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
}

void styleScrollBars(QAbstractScrollArea *area)
{
    area->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 56); border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

QScrollArea *makeDocumentScrollArea(QWidget *parent, QWidget *document, Qt::ScrollBarPolicy vertical,
                                    QObject *viewportFilter)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(vertical);
    area->setWidgetResizable(false);
    area->viewport()->setAutoFillBackground(false);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    document->setAutoFillBackground(false);
    area->setWidget(document);
    area->viewport()->installEventFilter(viewportFilter);
    return area;
}

} // namespace WindowChrome
