#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

// A square icon button drawn in code (the task center's refresh and clear buttons, the widget market's refresh,
// close and sort buttons), designed for 32 × 32 points times `uiScale`. Made with a zero frame; the owner places
// it and sets its tool tip and accessible name. It acts on the mouse press, with no pressed look. A disabled
// button shows only through its alpha (0.4) and ignores clicks; hovering still lightens it.
class TaskGhostButton : public QWidget {
    Q_OBJECT
public:
    TaskGhostButton(const QString &icon, const QColor &tint, bool danger, std::function<void()> onClick,
                    QWidget *parent = nullptr);

    qreal uiScale() const { return m_uiScale; }
    void setUiScale(qreal scale);
    // Not QWidget's enabled state: a disabled look must still follow the pointer.
    bool isButtonEnabled() const { return m_enabled; }
    void setButtonEnabled(bool enabled);
    // 1.0 while enabled, 0.4 while disabled.
    qreal alpha() const { return m_enabled ? 1.0 : 0.4; }
    // A toggled state (the market's chosen sort order): accent fill, outline and icon.
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isHovering() const { return m_hovering; }

    QString icon() const { return m_icon; }
    QColor tint() const { return m_tint; }
    bool isDanger() const { return m_danger; }
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_icon;
    QColor m_tint;
    bool m_danger = false;
    qreal m_uiScale = 1.0;
    bool m_enabled = true;
    bool m_active = false;
    bool m_hovering = false;
};
