#include "WidgetWindows/TaskActionButton.h"

#include "UI/HistoryStyle.h"
#include "UI/PanelStyle.h"
#include "UI/TextDrawing.h"
#include "WidgetWindows/TaskControlPainting.h"

#include <QPainter>

using namespace TaskControlPainting;

TaskActionButton::TaskActionButton(const std::optional<QString> &label, const QString &icon, Style style,
                                   std::function<void()> onClick, QWidget *parent)
    : TaskHoverButton(std::move(onClick), parent)
    , m_label(label)
    , m_icon(icon)
    , m_style(style)
{
}

QFont::Weight TaskActionButton::labelWeight() const
{
    return m_style == Style::primary ? QFont::DemiBold : QFont::Medium;
}

qreal TaskActionButton::designWidth() const
{
    if (!m_label)
        return 36;
    return HistoryStyle::width(*m_label, 12, labelWeight()) + 52;
}

QRectF TaskActionButton::iconRect() const
{
    const qreal s = uiScale();
    return m_label ? QRectF(14 * s, 10 * s, 16 * s, 16 * s) : QRectF(10 * s, 10 * s, 16 * s, 16 * s);
}

QColor TaskActionButton::foreground() const
{
    switch (m_style) {
    case Style::primary:
        return PanelStyle::accentInk();
    case Style::danger:
        return PanelStyle::failure();
    case Style::ghost:
        break;
    }
    return PanelStyle::textPrimary();
}

void TaskActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(alpha());
    const qreal s = uiScale();
    switch (m_style) {
    case Style::ghost:
        drawOutline(p, rect(), 12 * s, white(isHovering() ? 0.09 : 0.05), white(0.08), lineWidth(s));
        break;
    case Style::primary:
        drawOutline(p, rect(), 12 * s, isHovering() ? PanelStyle::accentHover() : PanelStyle::warmCue(),
                    Qt::transparent, 0);
        break;
    case Style::danger:
        drawOutline(p, rect(), 12 * s, PanelStyle::withAlpha(PanelStyle::failure(), isHovering() ? 0.14 : 0.08),
                    PanelStyle::withAlpha(PanelStyle::failure(), 0.32), lineWidth(s));
        break;
    }
    const QColor color = foreground();
    drawIcon(p, m_icon, iconRect(), color);
    if (m_label)
        // The label may run 6 points into the right margin: measured at the design size, a small scaled font can
        // come out a little wider than its scaled measure.
        TextDrawing::drawLine(p, QRectF(38 * s, 10 * s, width() - 46 * s, 16 * s), *m_label,
                              PanelStyle::inspectFont(12 * s, labelWeight()), color);
}
