#include "WidgetWindows/TaskGhostButton.h"

#include "UI/HistoryStyle.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/TaskControlPainting.h"

#include <QPainter>

using namespace TaskControlPainting;

TaskGhostButton::TaskGhostButton(const QString &icon, const QColor &tint, bool danger, std::function<void()> onClick,
                                 QWidget *parent)
    : TaskHoverButton(std::move(onClick), parent)
    , m_icon(icon)
    , m_tint(tint)
    , m_danger(danger)
{
}

void TaskGhostButton::setActive(bool active)
{
    m_active = active;
    update();
}

void TaskGhostButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(alpha());
    const qreal s = uiScale();
    QColor fill;
    QColor stroke;
    if (m_active) {
        fill = HistoryStyle::chipActiveFill();
        stroke = PanelStyle::withAlpha(HistoryStyle::accent(), 0.6);
    } else {
        fill = white(isHovering() ? 0.09 : 0.05);
        stroke = m_danger ? PanelStyle::withAlpha(PanelStyle::failure(), 0.32) : white(0.08);
    }
    drawOutline(p, rect(), 10 * s, fill, stroke, lineWidth(s));
    drawIcon(p, m_icon, QRectF(8 * s, 8 * s, 16 * s, 16 * s), m_active ? HistoryStyle::accent() : m_tint);
}
