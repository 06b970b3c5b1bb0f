#pragma once

#include "Inspect/InspectChrome.h"
#include "UI/LayerAnimation.h"

class QTimer;

// The inspector's signs of a widget run on the shown image: a breathing accent border round the canvas and a
// 34 × 34 badge holding a green dot. Both let clicks through and paint their own glow. `setBreathing` starts or
// stops the keyed animations of WidgetRunBreath; without it they stand still at their resting colours.
class InspectRunningBorderView : public InspectNonHitTestingView {
    Q_OBJECT
public:
    explicit InspectRunningBorderView(QWidget *parent = nullptr);
    void setBreathing(bool breathing);
    const AnimatedLayer &layer() const { return m_layer; }
    void setCornerRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AnimatedLayer m_layer;
    QTimer *m_frames = nullptr;
    qreal m_radius = 12;
};

class InspectRunningIndicatorView : public InspectNonHitTestingView {
    Q_OBJECT
public:
    explicit InspectRunningIndicatorView(QWidget *parent = nullptr);
    void setBreathing(bool breathing);
    // The dot's layer: its opacity and glow breathe.
    const AnimatedLayer &dotLayer() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AnimatedLayer m_dot;
    QTimer *m_frames = nullptr;
};
