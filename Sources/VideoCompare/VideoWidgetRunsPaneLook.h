#pragma once

#include "UI/LayerAnimation.h"

#include <QWidget>

#include <optional>

class AnimationTicker;

// The running-task look of a video pane while a widget run works on its video: a glowing accent frame inset 2
// points from the pane's edges and a green dot in a 36 × 36 holder near the top-right corner (level with the
// toolbar when the window says where that is), both breathing unless Reduce Motion is on. It lies over the whole
// pane, follows its size and never takes a click. `of(pane)` makes it on first use. Main thread.
class VideoWidgetRunsPaneLook : public QWidget {
    Q_OBJECT
public:
    static VideoWidgetRunsPaneLook *of(QWidget *pane);
    // The look of a pane, when one was ever made.
    static VideoWidgetRunsPaneLook *find(const QWidget *pane);

    // Shows or hides the frame and the dot; animates only when shown and Reduce Motion is off (read at every
    // call). Repeated calls keep a running animation going rather than restarting it.
    void setProcessing(bool on);
    bool isProcessing() const { return m_processing; }
    // The vertical centre of the dot's holder in the pane's coordinates; none: 30 points below the top.
    void setIndicatorCenterY(std::optional<qreal> y);

    QRectF borderFrame() const;
    QRectF indicatorFrame() const;
    QWidget *indicator() const { return m_indicator; }
    const AnimatedLayer &borderLayer() const { return m_border; }
    const AnimatedLayer &dotLayer() const { return m_dot; }
    QColor presentedBorderColor() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit VideoWidgetRunsPaneLook(QWidget *pane);
    QRect paneRect() const;
    void placeIndicator();

    bool m_processing = false;
    std::optional<qreal> m_indicatorCenterY;
    QWidget *m_indicator = nullptr;
    AnimatedLayer m_border;
    AnimatedLayer m_dot;
    AnimationTicker *m_ticker = nullptr;
};
