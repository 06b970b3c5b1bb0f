#pragma once

#include "UI/LayerAnimation.h"

#include <QWidget>

#include <array>

class AnimationTicker;

// The animated character of a running widget task — the menu-bar character drawn large: while running it
// looks left and right, blinks, lifts its hands in turn and bobs, with optional twinkling sparks; when done it
// squints happily with raised green hands and stands still. Under reduced motion it stands still looking left.
// Clicks pass through it. The character is drawn in the square of side min(width, height) − 2 × margin at the
// bottom-left of the content area; sparks reach outside that square, so a view that shows them keeps a margin.
class PeekerView : public QWidget {
    Q_OBJECT
public:
    explicit PeekerView(QWidget *parent = nullptr);

    bool showsSparks() const { return m_showsSparks; }
    void setShowsSparks(bool shows);
    bool isDone() const { return m_isDone; }
    void setDone(bool done) { m_isDone = done; }
    // Room around the character's square for the sparks.
    void setContentMargin(qreal margin);

    // Rebuilds the pose and the animations; called after changing isDone (animated for the change to done).
    void restartAnimations(bool animated = false);

    enum class Part { Head, Edge, LeftEye, RightEye, LeftHand, RightHand, Spark0, Spark1, Spark2, Body };
    const AnimatedLayer &layer(Part part) const { return m_layers[size_t(part)]; }
    // A part's frame in the view (y down), before any animation; the character square of side d.
    QRectF frame(Part part) const;
    qreal side() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    AnimatedLayer &at(Part part) { return m_layers[size_t(part)]; }
    QRectF characterBox() const;

    std::array<AnimatedLayer, 10> m_layers;
    QColor m_handColor;
    bool m_showsSparks = false;
    bool m_isDone = false;
    qreal m_margin = 0;
    AnimationTicker *m_ticker = nullptr;
};
