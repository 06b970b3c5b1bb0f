#include "Windows/WindowChrome.h"

#include "UI/TitlebarMover.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace WindowChrome {

namespace {

class RoundedCut : public QObject {
public:
    RoundedCut(QWidget *window, std::function<qreal()> radius)
        : QObject(window)
        , m_window(window)
        , m_radius(std::move(radius))
    {
        window->installEventFilter(this);
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange))
            update();
        return false;
    }

private:
    void update()
    {
        const qreal radius = m_window->isMaximized() || m_window->isFullScreen() ? 0 : m_radius();
        if (radius <= 0 || m_window->rect().isEmpty()) {
            m_window->clearMask();
            return;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(m_window->rect()), radius, radius);
        m_window->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    QWidget *m_window;
    std::function<qreal()> m_radius;
};

} // namespace

void roundCorners(QWidget *window, std::function<qreal()> radius)
{
    new RoundedCut(window, std::move(radius));
}

void strokeRoundedOutline(QWidget *window, qreal radius, const QColor &color, qreal width)
{
    QPainter p(window);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    const QRectF inner = QRectF(window->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    if (window->isMaximized() || window->isFullScreen() || radius <= 0)
        p.drawRect(inner);
    else
        p.drawRoundedRect(inner, std::max<qreal>(0, radius - width / 2), std::max<qreal>(0, radius - width / 2));
}

void makeTitlebar(QWidget *bar)
{
    TitlebarMover::install(bar, [bar] { zoom(bar->window()); });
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
