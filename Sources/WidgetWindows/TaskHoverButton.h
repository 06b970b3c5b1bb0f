#pragma once

#include "UI/HoverWidget.h"

#include <QWidget>

#include <functional>

// What the task center's drawn buttons share: a click callback run on the press, a hover flag for their fill, a
// scale for their drawing, and an enabled state that shows only through the alpha (0.4) so hovering still tracks.
class TaskHoverButton : public HoverWidget {
    Q_OBJECT
public:
    explicit TaskHoverButton(std::function<void()> onClick, QWidget *parent = nullptr);

    qreal uiScale() const { return m_uiScale; }
    void setUiScale(qreal scale);
    // Not QWidget's enabled state: a disabled look must still follow the pointer.
    bool isButtonEnabled() const { return m_enabled; }
    void setButtonEnabled(bool enabled);
    // 1.0 while enabled, 0.4 while disabled.
    qreal alpha() const { return m_enabled ? 1.0 : 0.4; }
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    qreal m_uiScale = 1.0;
    bool m_enabled = true;
};
