#include "Inspect/InspectWidgetRunningViews.h"

#include "UI/PanelStyle.h"
#include "UI/WidgetRunBreath.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

namespace {

// Repaints a view about 30 times a second while its layer animates.
QTimer *makeFrameTimer(QWidget *view)
{
    auto *timer = new QTimer(view);
    timer->setInterval(33);
    QObject::connect(timer, &QTimer::timeout, view, qOverload<>(&QWidget::update));
    return timer;
}

} // namespace

InspectRunningBorderView::InspectRunningBorderView(QWidget *parent)
    : InspectNonHitTestingView(parent)
    , m_frames(makeFrameTimer(this))
{
}

void InspectRunningBorderView::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void InspectRunningBorderView::setBreathing(bool breathing)
{
    WidgetRunBreath::setBorderBreathing(m_layer, breathing);
    if (breathing)
        m_frames->start();
    else
        m_frames->stop();
    update();
}

void InspectRunningBorderView::paintEvent(QPaintEvent *)
{
    QColor border = PanelStyle::withAlpha(PanelStyle::accent(), 0.8);
    const QVariant presented = m_layer.presentedValue(QStringLiteral("borderColor"));
    if (presented.canConvert<QColor>() && presented.value<QColor>().isValid())
        border = presented.value<QColor>();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // The glow spreads inward (the window clips anything outside the canvas): fading strokes over 16 points.
    const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
    for (int i = 1; i <= 8; ++i) {
        const qreal inset = i * 2;
        QColor glow = PanelStyle::accent();
        glow.setAlphaF(0.28 * (1 - i / 9.0) * border.alphaF() / 0.8 * 0.5);
        p.setPen(QPen(glow, 2));
        p.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), std::max<qreal>(0, m_radius - inset),
                          std::max<qreal>(0, m_radius - inset));
    }
    p.setPen(QPen(border, 2));
    p.drawRoundedRect(bounds, m_radius, m_radius);
}

InspectRunningIndicatorView::InspectRunningIndicatorView(QWidget *parent)
    : InspectNonHitTestingView(parent)
    , m_frames(makeFrameTimer(this))
{
}

void InspectRunningIndicatorView::setBreathing(bool breathing)
{
    WidgetRunBreath::setDotBreathing(m_dot, breathing);
    if (breathing)
        m_frames->start();
    else
        m_frames->stop();
    update();
}

void InspectRunningIndicatorView::paintEvent(QPaintEvent *)
{
    const qreal s = width() / 34.0;
    const double opacity = m_dot.presentedOpacity();
    const QVariant shadow = m_dot.presentedValue(QStringLiteral("shadowOpacity"));
    const double glow = shadow.isValid() ? shadow.toDouble() : 0.85;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    const QPointF centre(17 * s, 17 * s);
    QRadialGradient gradient(centre, 18 * s);
    QColor inner = PanelStyle::success();
    inner.setAlphaF(glow * 0.6);
    QColor outer = PanelStyle::success();
    outer.setAlphaF(0);
    gradient.setColorAt(8.0 / 18, inner);
    gradient.setColorAt(1, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(centre, 17 * s, 17 * s);
    p.setBrush(PanelStyle::success());
    p.drawEllipse(QRectF(9 * s, 9 * s, 16 * s, 16 * s));
}
