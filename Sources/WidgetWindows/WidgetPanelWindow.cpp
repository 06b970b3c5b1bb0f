#include "WidgetWindows/WidgetPanelWindow.h"

#include "Core/ScreenManager.h"
#include "UI/ChildWindowFollower.h"
#include "UI/DesignCanvas.h"
#include "UI/PanelButton.h"
#include "UI/PanelStyle.h"
#include "UI/RoundedWindowShape.h"
#include "WidgetWindows/WidgetPanelParts.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>

WidgetPanelWindow::WidgetPanelWindow(const QSizeF &designSize, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_canvas(new DesignCanvas(designSize, this))
    , m_shape(new RoundedWindowShape(this, 16))
    , m_follower(new ChildWindowFollower(this))
{
    // The canvas's look: the window colour at 0.58 over whatever lies behind, rounded, with a hairline border.
    m_canvas->setBackground(PanelStyle::withAlpha(PanelStyle::canvas(), 0.58), 16, PanelStyle::inspectLine(), 1);
    resize(designSize.toSize());
    fitDesignRoot();
}

WidgetPanelWindow::~WidgetPanelWindow() = default;

void WidgetPanelWindow::fitDesignRoot()
{
    m_canvas->fitInto(QRectF(rect()));
    m_shape->setCornerRadius(16 * m_canvas->scale());
}

void WidgetPanelWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitDesignRoot();
}

void WidgetPanelWindow::paintEvent(QPaintEvent *)
{
    // Without a compositor the window is opaque: the colour under the translucent canvas is the canvas colour.
    if (!m_shape->isTranslucent())
        QPainter(this).fillRect(rect(), PanelStyle::canvas());
}

void WidgetPanelWindow::placeCentred(const QPointF &mouse)
{
    setGeometry(ScreenManager::centeredFrame(m_canvas->designSize(), mouse).toRect());
}

void WidgetPanelWindow::present(QWidget *opener)
{
    placeCentred(QCursor::pos());
    fitDesignRoot();
    attachTo(opener);
    show();
    raise();
    activateWindow();
}

void WidgetPanelWindow::attachTo(QWidget *opener)
{
    m_follower->attachTo(opener);
}

void WidgetPanelWindow::detach()
{
    m_follower->detach();
}

QWidget *WidgetPanelWindow::attachedWindow() const
{
    return m_follower->parentWindow();
}

void WidgetPanelWindow::zoom()
{
    WidgetPanelLook::toggleZoom(this, m_restoredFrame);
    fitDesignRoot();
}

void WidgetPanelWindow::placeFromBottom(QWidget *widget, const QRectF &rect)
{
    m_canvas->placeFromBottom(widget, rect);
}

WidgetPanelLabel *WidgetPanelWindow::addLabel(QWidget *parent, const QString &text, const QRectF &rect,
                                              qreal fontSize, QFont::Weight weight, const QColor &color)
{
    auto *label = new WidgetPanelLabel(text, color, parent);
    m_canvas->placeFromBottom(label, rect);
    m_canvas->setDesignFont(label, PanelStyle::inspectFont(fontSize, weight));
    return label;
}

PanelButton *WidgetPanelWindow::addButton(PanelButton *button, const QRectF &rect)
{
    m_canvas->placeFromBottom(button, rect);
    m_canvas->setDesignFont(button, button->titleFont);
    return button;
}

PanelButton *WidgetPanelWindow::addToolButton(QWidget *parent, const QString &title, const QRectF &rect,
                                              std::function<void()> action)
{
    return addButton(WidgetPanelLook::toolButton(title, std::move(action), parent), rect);
}

PanelButton *WidgetPanelWindow::addRunButton(QWidget *parent, const QString &title, const QRectF &rect,
                                             std::function<void()> action)
{
    return addButton(WidgetPanelLook::runButton(title, std::move(action), parent), rect);
}

QWidget *WidgetPanelWindow::addTitleBar(const QString &widgetName, qreal y, std::function<void()> close)
{
    const qreal width = m_canvas->designSize().width();
    auto *titleBar = new WidgetPanelBox(PanelStyle::inspectChrome(), 0, QColor(), m_canvas);
    placeFromBottom(titleBar, QRectF(0, y, width, 48));
    addWindowDots(titleBar, QPointF(18, 12), std::move(close));
    WidgetPanelLabel *title = addLabel(titleBar, QStringLiteral("Widget · ") + widgetName,
                                       QRectF(100, 15, width - 200, 18), 14, QFont::DemiBold, PanelStyle::textPrimary());
    title->setAlignment(Qt::AlignCenter);
    title->setElideMode(Qt::ElideMiddle);
    setWindowTitle(title->text());
    return titleBar;
}

void WidgetPanelWindow::finishClose(QCloseEvent *event, std::function<void()> &onDismiss,
                                    std::function<void()> dropSubmit)
{
    detach();
    dropSubmit();
    const auto dismiss = std::exchange(onDismiss, nullptr);
    QWidget::closeEvent(event);
    if (dismiss)
        dismiss();
}

void WidgetPanelWindow::addWindowDots(QWidget *parent, const QPointF &firstButton, std::function<void()> close)
{
    auto *dots = new WidgetWindowDots(
        std::move(close), [this] { showMinimized(); }, [this] { zoom(); }, parent);
    m_canvas->placeFromBottom(dots, QRectF(firstButton.x(), firstButton.y(), 64, 24));
}
