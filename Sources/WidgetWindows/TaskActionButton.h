#pragma once

#include "WidgetWindows/TaskHoverButton.h"

#include <QString>

#include <optional>

// A labelled (or icon-only) action button of the task center's detail pane, 36 design points high, in one of three
// looks. Made with a zero frame; the window places it. Like `TaskGhostButton` it acts on the press, and a disabled
// one shows only through its alpha (0.4) and ignores clicks.
class TaskActionButton : public TaskHoverButton {
    Q_OBJECT
public:
    enum class Style { ghost, primary, danger };

    TaskActionButton(const std::optional<QString> &label, const QString &icon, Style style,
                     std::function<void()> onClick, QWidget *parent = nullptr);

    std::optional<QString> label() const { return m_label; }
    Style style() const { return m_style; }

    // The width at scale 1: 36 without a label, else the label at 12 points (semibold for primary) plus 52.
    qreal designWidth() const;
    // Where the icon goes: (14, 10) with a label, (10, 10) without, 16 square, times `uiScale`.
    QRectF iconRect() const;
    QColor foreground() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont::Weight labelWeight() const;

    std::optional<QString> m_label;
    QString m_icon;
    Style m_style;
};
