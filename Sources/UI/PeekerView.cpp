#include "UI/PeekerView.h"

#include "Platform/Theme.h"
#include "UI/AnimationTicker.h"
#include "UI/PanelStyle.h"
#include "UI/PeekerMotion.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor eyeColor = QColor::fromRgb(22, 23, 25);

// The centres of the sparks as fractions of the side, y from the top.
const QPointF sparkCentres[3] = {{1.045, -0.136}, {-0.227, -0.18}, {1.09, 0.77}};

QPainterPath starPath(const QRectF &box)
{
    const qreal u = box.width() / 16;
    const QPointF points[] = {{8, 0}, {9.6, 6.4}, {16, 8}, {9.6, 9.6}, {8, 16}, {6.4, 9.6}, {0, 8}, {6.4, 6.4}};
    QPainterPath path;
    for (int i = 0; i < 8; ++i) {
        const QPointF p = box.topLeft() + points[i] * u;
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

} // namespace

PeekerView::PeekerView(QWidget *parent)
    : QWidget(parent)
    , m_handColor(PanelStyle::warmCue())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    for (Part spark : {Part::Spark0, Part::Spark1, Part::Spark2})
        at(spark).opacity = 0;
    m_ticker = new AnimationTicker(this, [this] { return AnimatedLayer::anyHasAnimations(m_layers); });
}

void PeekerView::setShowsSparks(bool shows)
{
    m_showsSparks = shows;
    restartAnimations(false);
}

void PeekerView::setContentMargin(qreal margin)
{
    m_margin = std::max<qreal>(margin, 0);
    restartAnimations(false);
}

QRectF PeekerView::characterBox() const
{
    const QRectF content = QRectF(rect()).adjusted(m_margin, m_margin, -m_margin, -m_margin);
    const qreal d = std::min(content.width(), content.height());
    // The square sits at the bottom-left of the content area.
    return QRectF(content.left(), content.bottom() - d, d, d);
}

qreal PeekerView::side() const
{
    return characterBox().width();
}

QRectF PeekerView::frame(Part part) const
{
    const QRectF box = characterBox();
    const qreal d = box.width(), s = d / 18;
    auto design = [&](qreal x, qreal y, qreal w, qreal h) {
        return QRectF(box.left() + x * s, box.top() + y * s, w * s, h * s);
    };
    switch (part) {
    case Part::Head:
        return design(3.5, 2.5, 11, 11);
    case Part::Edge:
        return design(1.5, 12.25, 15, 2.25);
    case Part::LeftEye:
        return design(5.7, 6.5, 2.2, 2.2);
    case Part::RightEye:
        return design(10.1, 6.5, 2.2, 2.2);
    case Part::LeftHand:
        return design(3.6, 10.7, 3.2, 3.2);
    case Part::RightHand:
        return design(11.2, 10.7, 3.2, 3.2);
    case Part::Spark0:
    case Part::Spark1:
    case Part::Spark2: {
        const qreal S = d * 14 / 44;
        const QPointF c = sparkCentres[int(part) - int(Part::Spark0)];
        return QRectF(box.left() + d * c.x() - S / 2, box.top() + d * c.y() - S / 2, S, S);
    }
    case Part::Body:
        return box;
    }
    return {};
}

void PeekerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    restartAnimations(false);
}

void PeekerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    restartAnimations(false);
}

void PeekerView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    restartAnimations(false);
}

void PeekerView::restartAnimations(bool animated)
{
    // The presented pose before this restart, for the animated change to done.
    std::array<AnimatedLayer, 10> before = m_layers;
    for (AnimatedLayer &layer : m_layers)
        layer.removeAllAnimations();
    const qreal d = side();
    if (!isVisible() || d <= 0) {
        update();
        return;
    }
    const qreal s = d / 18;
    const Part eyes[] = {Part::LeftEye, Part::RightEye};
    const Part hands[] = {Part::LeftHand, Part::RightHand};
    const Part sparks[] = {Part::Spark0, Part::Spark1, Part::Spark2};

    if (!m_isDone) {
        const bool still = Theme::reduceMotion();
        m_handColor = PanelStyle::warmCue();
        for (Part hand : hands) {
            at(hand).translation = QPointF();
            at(hand).scale = QPointF(1, 1);
        }
        at(Part::Body).translation = QPointF();
        for (Part eye : eyes) {
            at(eye).translation = QPointF(still ? -0.9 * s : 0, 0);
            at(eye).scale = QPointF(1, 1);
        }
        for (int i = 0; i < 3; ++i) {
            const auto &first = PeekerMotion::sparks()[size_t(i)][0];
            at(sparks[i]).opacity = still && m_showsSparks ? first.opacity : 0;
            at(sparks[i]).scale = still ? QPointF(first.scale, first.scale) : QPointF(1, 1);
        }
        if (still) {
            update();
            return;
        }
        for (Part eye : eyes) {
            at(eye).addAnimation(QStringLiteral("tobrel"),
                                 PeekerMotion::animation(QStringLiteral("transform.translation.x"),
                                                         {-0.9, 0, 0.9, 0.9, 0, -0.9}, s));
            at(eye).addAnimation(QStringLiteral("blink"), PeekerMotion::animation(QStringLiteral("transform.scale.y"),
                                                                                  {1, 1, 1, 0.27, 1, 1}, 1));
        }
        // Upward motion is negative here (y grows downwards).
        at(Part::LeftHand).addAnimation(QStringLiteral("lift"),
                                        PeekerMotion::animation(QStringLiteral("transform.translation.y"),
                                                                {0, -0.7, 0, -0.7, 0, -0.7}, s));
        at(Part::RightHand).addAnimation(QStringLiteral("lift"),
                                         PeekerMotion::animation(QStringLiteral("transform.translation.y"),
                                                                 {0, 0, -0.7, 0, -0.7, 0}, s));
        at(Part::Body).addAnimation(QStringLiteral("bob"),
                                    PeekerMotion::animation(QStringLiteral("transform.translation.y"),
                                                            {0, -0.3, 0, -0.3, 0, -0.3}, s));
        if (m_showsSparks) {
            for (int i = 0; i < 3; ++i) {
                QList<double> opacities, scales;
                for (const auto &frame : PeekerMotion::sparks()[size_t(i)]) {
                    opacities.append(frame.opacity);
                    scales.append(frame.scale);
                }
                at(sparks[i]).addAnimation(QStringLiteral("twinkle"),
                                           PeekerMotion::animation(QStringLiteral("opacity"), opacities, 1));
                at(sparks[i]).addAnimation(QStringLiteral("pulse"),
                                           PeekerMotion::animation(QStringLiteral("transform.scale"), scales, 1));
            }
        }
        m_ticker->start();
        return;
    }

    // Done: wide, half-closed eyes; raised green hands; the body lifted; the sparks shown.
    auto settle = [&](Part part, const QString &keyPath, const QVariant &value) {
        AnimatedLayer &layer = at(part);
        if (animated) {
            const QVariant from = before[size_t(part)].presentedValue(keyPath);
            layer.addAnimation(QStringLiteral("done.") + keyPath,
                               KeyframeAnimation::fromTo(keyPath, from, value, 0.4, TimingFunction::EaseInEaseOut));
        }
        layer.setModelValue(keyPath, value);
    };
    for (Part eye : eyes) {
        settle(eye, QStringLiteral("transform.scale.x"), 12.0 / 11.0);
        settle(eye, QStringLiteral("transform.scale.y"), 0.5);
        settle(eye, QStringLiteral("transform.translation.x"), 0.0);
    }
    for (Part hand : hands)
        settle(hand, QStringLiteral("transform.translation.y"), -1.6 * s);
    settle(Part::Body, QStringLiteral("transform.translation.y"), -0.6 * s);
    for (Part spark : sparks) {
        settle(spark, QStringLiteral("opacity"), m_showsSparks ? 1.0 : 0.0);
        settle(spark, QStringLiteral("transform.scale.x"), 1.15);
        settle(spark, QStringLiteral("transform.scale.y"), 1.15);
    }
    m_handColor = PanelStyle::success();
    if (animated)
        m_ticker->start();
    update();
}

void PeekerView::paintEvent(QPaintEvent *)
{
    if (side() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double now = AnimationClock::now();

    auto transformed = [&](Part part, const QPointF &extra) {
        const AnimatedLayer &layer = m_layers[size_t(part)];
        const QRectF box = frame(part);
        const QPointF scale = layer.presentedScale(now);
        QTransform t;
        t.translate(box.center().x() + extra.x() + layer.presentedTranslation(now).x(),
                    box.center().y() + extra.y() + layer.presentedTranslation(now).y());
        t.scale(scale.x(), scale.y());
        t.translate(-box.center().x(), -box.center().y());
        return t;
    };

    const QPointF bob = layer(Part::Body).presentedTranslation(now);
    p.setBrush(PanelStyle::textPrimary());
    p.setTransform(transformed(Part::Head, bob));
    p.drawEllipse(frame(Part::Head));
    const qreal s = side() / 18;
    p.setTransform(transformed(Part::Edge, bob));
    p.drawRoundedRect(frame(Part::Edge), 1.125 * s, 1.125 * s);
    p.setBrush(eyeColor);
    for (Part eye : {Part::LeftEye, Part::RightEye}) {
        p.setTransform(transformed(eye, bob));
        p.drawEllipse(frame(eye));
    }
    p.setBrush(m_handColor);
    for (Part hand : {Part::LeftHand, Part::RightHand}) {
        p.setTransform(transformed(hand, bob));
        p.drawEllipse(frame(hand));
    }
    if (!m_showsSparks)
        return;
    p.setBrush(PanelStyle::warmCue());
    for (Part spark : {Part::Spark0, Part::Spark1, Part::Spark2}) {
        const double opacity = layer(spark).presentedOpacity(now);
        if (opacity <= 0.001)
            continue;
        p.setOpacity(opacity);
        p.setTransform(transformed(spark, QPointF()));
        p.drawPath(starPath(frame(spark)));
    }
}
