#pragma once

#include "UI/LayerAnimation.h"

#include <QWidget>

#include <array>

class AnimationTicker;
class PeekerView;

// The running/done card of a widget task: the character with sparks, the title "Generating" with three counting
// dots and a shimmering progress track, and a detail line; when done, "Done" with a check mark and a full green
// bar. Designed 360 points wide and scaled with its width. Clicks pass through it.
class TaskRunningChip : public QWidget {
    Q_OBJECT
public:
    explicit TaskRunningChip(QWidget *parent = nullptr);

    void showRunning(const QString &detail);
    void showDone(const QString &detail);
    bool isDone() const { return m_isDone; }
    QString detail() const { return m_detail; }
    PeekerView *peeker() const { return m_peeker; }

    // The scale factor: width / 360.
    qreal scale() const { return width() / 360.0; }
    enum class Part { Shimmer, BarFill, Dot0, Dot1, Dot2 };
    const AnimatedLayer &layer(Part part) const { return m_layers[size_t(part)]; }
    QRectF frame(Part part) const;
    QRectF trackFrame() const;
    QRectF peekerFrame() const;

    void restartAnimations();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    AnimatedLayer &at(Part part) { return m_layers[size_t(part)]; }
    QString title() const;
    void layOut();

    QString m_detail;
    bool m_isDone = false;
    PeekerView *m_peeker = nullptr;
    std::array<AnimatedLayer, 5> m_layers;
    class QGraphicsDropShadowEffect *m_shadow = nullptr;
    AnimationTicker *m_ticker = nullptr;
};
