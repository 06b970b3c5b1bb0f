#include "UI/TrafficLightButton.h"

#include "Core/LanguageService.h"
#include "Platform/NotificationCenter.h"
#include "UI/PanelStyle.h"

#include <QMouseEvent>
#include <QPainter>

TrafficLightButton::TrafficLightButton(const QColor &color, std::function<void()> action, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind(color))
    , m_color(PanelStyle::resolvedCG(color))
    , m_action(std::move(action))
{
    setAttribute(Qt::WA_TranslucentBackground);
    static const char *titles[] = {"Close", "Minimize", "Zoom"};
    const QString title = LanguageService::tr(titles[int(m_kind)]);
    setToolTip(title);
    setAccessibleName(title);
    NotificationCenter::defaultCenter().addObserver(hoverNotification, this, [this](const Notification &note) {
        // Only the buttons of the same container follow its hover.
        if (!note.object || note.object.data() != parentWidget())
            return;
        const bool hovering = note.userInfo.value(QStringLiteral("hovering")).toBool();
        if (m_glyphVisible != hovering) {
            m_glyphVisible = hovering;
            update();
        }
    });
}

TrafficLightButton::~TrafficLightButton()
{
    NotificationCenter::defaultCenter().removeObservers(this);
}

TrafficLightButton::Kind TrafficLightButton::kind(const QColor &color)
{
    const QColor srgb = color.toRgb();
    const double red = srgb.redF(), green = srgb.greenF();
    if (green > 0.65 && red > 0.8)
        return Kind::Minimize;
    if (red < 0.6 && green > 0.65)
        return Kind::Zoom;
    return Kind::Close;
}

void TrafficLightButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
}

QRectF TrafficLightButton::dotRect() const
{
    const qreal side = std::min({qreal(width()), qreal(height()), qreal(12)});
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

QList<QLineF> TrafficLightButton::glyphLines(const QRectF &dot) const
{
    const qreal cx = dot.center().x(), cy = dot.center().y();
    switch (m_kind) {
    case Kind::Close:
        return {QLineF(cx - 2.3, cy + 2.3, cx + 2.3, cy - 2.3), QLineF(cx - 2.3, cy - 2.3, cx + 2.3, cy + 2.3)};
    case Kind::Minimize:
        return {QLineF(cx - 2.8, cy, cx + 2.8, cy)};
    case Kind::Zoom:
        // Two corners: bottom-left and top-right.
        return {QLineF(cx - 2.4, cy + 2.4, cx - 2.4, cy - 0.4), QLineF(cx - 2.4, cy + 2.4, cx + 0.4, cy + 2.4),
                QLineF(cx + 2.4, cy - 2.4, cx + 2.4, cy + 0.4), QLineF(cx + 2.4, cy - 2.4, cx - 0.4, cy - 2.4)};
    }
    return {};
}

void TrafficLightButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF dot = dotRect();
    if (dot.isEmpty())
        return;
    p.setOpacity(m_isPressed ? 0.75 : 1.0);
    // A soft shadow one point below the disc.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.10f));
    p.drawEllipse(dot.translated(0, 1).adjusted(-0.75, -0.75, 0.75, 0.75));
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.18f));
    p.drawEllipse(dot.translated(0, 1));
    p.setBrush(m_color);
    p.drawEllipse(dot);
    if (!m_glyphVisible)
        return;
    QPen pen(QColor::fromRgbF(0, 0, 0, 0.55f), 1.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const QLineF &line : glyphLines(dot))
        p.drawLine(line);
}

void TrafficLightButton::postHover(bool hovering)
{
    NotificationCenter::defaultCenter().post(hoverNotification, parentWidget(),
                                             {{QStringLiteral("hovering"), hovering}});
}

void TrafficLightButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    postHover(true);
}

void TrafficLightButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    postHover(false);
}

void TrafficLightButton::setPressed(bool pressed)
{
    m_isPressed = pressed;
    update();
}

void TrafficLightButton::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setPressed(true);
}

void TrafficLightButton::mouseMoveEvent(QMouseEvent *event)
{
    // Drags are ignored while the button is held; only where it is released counts.
    event->accept();
}

void TrafficLightButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_isPressed || event->button() != Qt::LeftButton)
        return;
    setPressed(false);
    if (rect().contains(event->position().toPoint()) && m_action)
        m_action();
}
