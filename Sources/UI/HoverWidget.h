#pragma once

#include <QWidget>

// A self-drawn control that repaints as the pointer enters and leaves it, so its paintEvent can draw the hover
// look from isHovering(). Presses stay each control's own. Main thread.
class HoverWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    bool isHovering() const { return m_hovering; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovering = false;
};
