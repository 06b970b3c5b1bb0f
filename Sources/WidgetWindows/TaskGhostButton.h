#pragma once

#include "WidgetWindows/TaskHoverButton.h"

#include <QColor>
#include <QString>

// A square icon button drawn in code (the task center's refresh and clear buttons, the widget market's refresh,
// close and sort buttons), designed for 32 × 32 points times `uiScale`. Made with a zero frame; the owner places
// it and sets its tool tip and accessible name. It acts on the mouse press, with no pressed look. A disabled
// button shows only through its alpha (0.4) and ignores clicks; hovering still lightens it.
class TaskGhostButton : public TaskHoverButton {
    Q_OBJECT
public:
    TaskGhostButton(const QString &icon, const QColor &tint, bool danger, std::function<void()> onClick,
                    QWidget *parent = nullptr);

    // A toggled state (the market's chosen sort order): accent fill, outline and icon.
    bool isActive() const { return m_active; }
    void setActive(bool active);

    QString icon() const { return m_icon; }
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QColor m_tint;
    bool m_danger = false;
    bool m_active = false;
};
