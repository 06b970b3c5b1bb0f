#pragma once

#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class ChildWindowFollower;
class DesignCanvas;
class PanelButton;
class RoundedWindowShape;
class QCloseEvent;
class WidgetPanelLabel;

// The window the widget input panels and the mask painter share: a frameless tool window that takes keyboard
// focus, shown as a child window of the window that opened it, with one design canvas scaled uniformly into it.
// With a compositor it is translucent with rounded corners; without one it is opaque and cut to its shape.
class WidgetPanelWindow : public QWidget {
    Q_OBJECT
public:
    WidgetPanelWindow(const QSizeF &designSize, QWidget *parent = nullptr);
    ~WidgetPanelWindow() override;

    DesignCanvas *designRoot() const { return m_canvas; }

    // Scales the design canvas into the window; the opener calls it after setting the frame, zoom again.
    void fitDesignRoot();
    // The opener's sequence: the panel's own size centred on the visible frame of the screen under the mouse
    // (shrunk to fit; at the mouse when there is no screen), the canvas fitted, shown as a child window of
    // `opener`, raised and activated.
    void present(QWidget *opener);
    // Sets the frame: the design size centred on the screen under `mouse`, shrunk to its visible frame.
    void placeCentred(const QPointF &mouse);

    void attachTo(QWidget *opener);
    void detach();
    QWidget *attachedWindow() const;

    // Toggles between the visible frame of the window's screen and the frame saved when zooming in.
    void zoom();
    std::optional<QRect> restoredFrame() const { return m_restoredFrame; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // Builders used by the panels; every rectangle is in design points measured from the parent's bottom-left
    // corner, as the panels' layout tables give them.
    WidgetPanelLabel *addLabel(QWidget *parent, const QString &text, const QRectF &rect, qreal fontSize,
                               QFont::Weight weight, const QColor &color);
    PanelButton *addToolButton(QWidget *parent, const QString &title, const QRectF &rect,
                               std::function<void()> action);
    PanelButton *addRunButton(QWidget *parent, const QString &title, const QRectF &rect,
                              std::function<void()> action);
    void addWindowDots(QWidget *parent, const QPointF &firstButton, std::function<void()> close);
    // The input panels' 48-point title bar at `y`: the three dots and "Widget · <name>" centred.
    QWidget *addTitleBar(const QString &widgetName, qreal y, std::function<void()> close);
    void placeFromBottom(QWidget *widget, const QRectF &rect);
    // What every way of closing an input panel ends with: detached, the submit callback dropped and the dismiss
    // callback taken and run once.
    void finishClose(QCloseEvent *event, std::function<void()> &onDismiss, std::function<void()> dropSubmit);

private:
    PanelButton *addButton(PanelButton *button, const QRectF &rect);

    DesignCanvas *m_canvas = nullptr;
    RoundedWindowShape *m_shape = nullptr;
    ChildWindowFollower *m_follower = nullptr;
    std::optional<QRect> m_restoredFrame;
};
