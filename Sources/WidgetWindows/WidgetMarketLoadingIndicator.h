#pragma once

#include <QWidget>

class AnimationTicker;

// The glyph that turns while the market's catalog loads: one turn every 1.1 s, counter-clockwise, for as long
// as it animates. With the desktop's reduced motion it stands still.
class WidgetMarketLoadingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit WidgetMarketLoadingIndicator(QWidget *parent = nullptr);

    // Starting again restarts the turn from the top.
    void setAnimating(bool on);
    bool isAnimating() const { return m_startedAt >= 0; }
    // The glyph's rotation in degrees at `now` (seconds of the animation clock); 0 while still.
    qreal rotation(double now) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_startedAt = -1;
    AnimationTicker *m_ticker = nullptr;
};
