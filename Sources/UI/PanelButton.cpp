#include "UI/PanelButton.h"

#include "UI/PanelStyle.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

PanelButton::PanelButton(const QString &title, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , normalBackground(PanelStyle::controlFill())
    , hoverBackground(PanelStyle::controlFillHi())
    , titleColor(PanelStyle::textPrimary())
    , titleFont(PanelStyle::systemFont(12, QFont::Medium))
    , m_action(std::move(action))
    , m_borderColor(PanelStyle::hairline())
{
    setText(title);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    refresh();
}

void PanelButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
}

void PanelButton::setBorder(const QColor &color, qreal width)
{
    m_borderColor = color;
    m_borderWidth = width;
    update();
}

void PanelButton::refresh()
{
    const bool enabled = isEnabled();
    QColor background = m_hovering && enabled ? hoverBackground : normalBackground;
    if (!enabled)
        background = PanelStyle::withAlpha(background, 0.5);
    m_background = PanelStyle::resolvedCG(background);
    m_titleColor = enabled ? titleColor : PanelStyle::withAlpha(titleColor, 0.45);
    setFont(titleFont);
    updateGeometry();
    update();
}

void PanelButton::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    refresh();
}

QSize PanelButton::sizeHint() const
{
    const QFontMetricsF metrics(titleFont);
    // The width a plain push button would ask for (its title and a 6-point inset each side), plus 24.
    const qreal platformWidth = std::ceil(metrics.horizontalAdvance(text())) + 12;
    const qreal platformHeight = std::ceil(metrics.height()) + 6;
    return QSize(int(platformWidth + 24), std::max(int(platformHeight), 32));
}

QSize PanelButton::minimumSizeHint() const
{
    return QSize(0, std::max(minimumHeight(), 0));
}

void PanelButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    p.fillPath(shape, m_background);
    if (m_borderWidth > 0) {
        p.setPen(QPen(m_borderColor, m_borderWidth));
        p.drawPath(shape);
    }

    // The title is centred on the vertical middle in a band as tall as its own line, at most the frame.
    const QFontMetricsF metrics(titleFont);
    const qreal titleHeight = std::min(std::ceil(metrics.height()), qreal(height()));
    const QRectF band(0, (height() - titleHeight) / 2, width(), titleHeight);
    p.setFont(titleFont);
    p.setPen(m_titleColor);
    p.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void PanelButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // Hover follows the pointer only while the window is the active one, as with the other controls.
    if (window()->isActiveWindow() || window()->testAttribute(Qt::WA_ShowWithoutActivating))
        setHovering(true);
}

void PanelButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void PanelButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
}
