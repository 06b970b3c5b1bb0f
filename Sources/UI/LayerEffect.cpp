#include "UI/LayerEffect.h"

#include <QPainter>
#include <QWidget>

LayerEffect::LayerEffect(QObject *parent)
    : QGraphicsEffect(parent)
{
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &LayerEffect::tick);
}

LayerEffect *LayerEffect::of(QWidget *widget)
{
    if (auto *effect = qobject_cast<LayerEffect *>(widget->graphicsEffect()))
        return effect;
    auto *effect = new LayerEffect(widget);
    widget->setGraphicsEffect(effect);
    return effect;
}

void LayerEffect::addAnimation(const QString &key, const KeyframeAnimation &animation)
{
    m_layer.addAnimation(key, animation);
    changed();
}

void LayerEffect::addAnimationGroup(const QString &key, const QList<KeyframeAnimation> &animations, double duration)
{
    m_layer.addAnimationGroup(key, animations, duration);
    changed();
}

void LayerEffect::changed()
{
    update();
    if (m_layer.hasAnimations() && !m_timer.isActive())
        m_timer.start();
}

void LayerEffect::tick()
{
    const bool running = m_layer.pruneFinished();
    update();
    if (!running)
        m_timer.stop();
}

QRectF LayerEffect::boundingRectFor(const QRectF &rect) const
{
    // Room for a slight overshoot of the scale.
    const qreal dx = rect.width() * 0.04, dy = rect.height() * 0.04;
    return rect.adjusted(-dx, -dy - 8, dx, dy + 8);
}

void LayerEffect::draw(QPainter *painter)
{
    const double now = AnimationClock::now();
    const double opacity = m_layer.presentedOpacity(now);
    const QPointF translation = m_layer.presentedTranslation(now);
    const QPointF scale = m_layer.presentedScale(now);
    if (qFuzzyCompare(opacity, 1.0) && translation.isNull() && qFuzzyCompare(scale.x(), 1.0) &&
        qFuzzyCompare(scale.y(), 1.0)) {
        drawSource(painter);
        return;
    }
    if (opacity <= 0.001)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * opacity);
    painter->translate(centre + translation);
    painter->scale(scale.x(), scale.y());
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
