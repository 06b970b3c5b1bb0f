#include "WidgetWindows/TaskActionButton.h"

#include "UI/HistoryStyle.h"
#include "UI/PanelStyle.h"
#include "UI/TextDrawing.h"
#include "WidgetWindows/TaskControlPainting.h"

#include <QMouseEvent>
#include <QPainter>

using namespace TaskControlPainting;

TaskActionButton::TaskActionButton(const std::optional<QString> &label, const QString &icon, Style style,
                                   std::function<void()> onClick, QWidget *parent)
    : QWidget(parent)
    , onClick(std::move(onClick))
    , m_label(label)
    , m_icon(icon)
    , m_style(style)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

void TaskActionButton::setUiScale(qreal scale)
{
    m_uiScale = scale;
    update();
}

void TaskActionButton::setButtonEnabled(bool enabled)
{
    m_enabled = enabled;
    update();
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
    const qreal s = m_uiScale;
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
    const qreal s = m_uiScale;
    switch (m_style) {
    case Style::ghost:
        drawOutline(p, rect(), 12 * s, white(m_hovering ? 0.09 : 0.05), white(0.08), lineWidth(s));
        break;
    case Style::primary:
        drawOutline(p, rect(), 12 * s, m_hovering ? PanelStyle::accentHover() : PanelStyle::warmCue(),
                    Qt::transparent, 0);
        break;
    case Style::danger:
        drawOutline(p, rect(), 12 * s, PanelStyle::withAlpha(PanelStyle::failure(), m_hovering ? 0.14 : 0.08),
                    PanelStyle::withAlpha(PanelStyle::failure(), 0.32), lineWidth(s));
        break;
    }
    const QColor color = foreground();
    drawIcon(p, m_icon, iconRect(), color);
    if (m_label)
        TextDrawing::drawLine(p, QRectF(38 * s, 10 * s, width() - 52 * s, 16 * s), *m_label,
                              PanelStyle::inspectFont(12 * s, labelWeight()), color);
}

void TaskActionButton::enterEvent(QEnterEvent *)
{
    m_hovering = true;
    update();
}

void TaskActionButton::leaveEvent(QEvent *)
{
    m_hovering = false;
    update();
}

void TaskActionButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !m_enabled)
        return;
    if (onClick)
        onClick();
}
