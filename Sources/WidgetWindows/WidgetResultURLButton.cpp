#include "WidgetWindows/WidgetResultURLButton.h"

#include "Core/LanguageService.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

WidgetResultURLButton::WidgetResultURLButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    const QString label = LanguageService::tr("Copy result URL");
    setToolTip(label);
    setAccessibleName(label);
    // A screen reader's press and the keyboard's arrive as a click.
    connect(this, &QAbstractButton::clicked, this, &WidgetResultURLButton::press);
}

void WidgetResultURLButton::press()
{
    if (onPress)
        onPress();
}

QColor WidgetResultURLButton::hoverFill()
{
    const QColor base = PanelStyle::inspectToolbar();
    const QColor accent = PanelStyle::accent();
    auto mix = [](int a, int b) { return int(std::lround(a + (b - a) * 0.12)); };
    return QColor(mix(base.red(), accent.red()), mix(base.green(), accent.green()), mix(base.blue(), accent.blue()));
}

QColor WidgetResultURLButton::background() const
{
    return m_hovering ? hoverFill() : PanelStyle::inspectToolbar();
}

void WidgetResultURLButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, background());
    painter.strokePath(path, QPen(PanelStyle::withAlpha(PanelStyle::accent(), 0.72), 1));
    ImageResources::drawTinted(painter, QStringLiteral("doc.on.doc"), iconRect(), PanelStyle::accent());
}

void WidgetResultURLButton::mousePressEvent(QMouseEvent *event)
{
    // Acts on the press itself, and only inside the bounds (a grab may report a point outside).
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
}

void WidgetResultURLButton::mouseReleaseEvent(QMouseEvent *)
{
}

void WidgetResultURLButton::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}

void WidgetResultURLButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (window()->isActiveWindow())
        setHovering(true);
}

void WidgetResultURLButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void WidgetResultURLButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (!window()->isActiveWindow())
            setHovering(false);
        else if (underMouse())
            setHovering(true);
    }
}
