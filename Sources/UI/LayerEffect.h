#pragma once

#include "UI/LayerAnimation.h"

#include <QGraphicsEffect>
#include <QTimer>

// Gives a widget (and everything inside it) an animatable layer: opacity, translation and scale about its
// centre, driven by the keyed animations of `layer()`. Repaints while an animation runs. Attach with
// LayerEffect::of(widget), which installs one the first time.
class LayerEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit LayerEffect(QObject *parent = nullptr);

    static LayerEffect *of(QWidget *widget);

    AnimatedLayer &layer() { return m_layer; }
    void addAnimation(const QString &key, const KeyframeAnimation &animation);
    void addAnimationGroup(const QString &key, const QList<KeyframeAnimation> &animations, double duration);
    // Sets model values without animation and repaints.
    void changed();

protected:
    QRectF boundingRectFor(const QRectF &rect) const override;
    void draw(QPainter *painter) override;

private:
    void tick();

    AnimatedLayer m_layer;
    QTimer m_timer;
};
