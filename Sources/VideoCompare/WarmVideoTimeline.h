#pragma once

#include <QWidget>

#include <functional>

// The video window's scrub bar: a track with the played part and a knob in the accent colour. It draws what its
// owner sets and reports presses and drags through onChange; the knob moves once the owner applied the seek.
class WarmVideoTimeline : public QWidget {
    Q_OBJECT
public:
    explicit WarmVideoTimeline(QWidget *parent = nullptr);

    double value() const { return m_value; }
    double maximum() const { return m_maximum; }
    void setValue(double seconds);
    void setMaximum(double seconds);
    std::function<void(double)> onChange;

    // The time a press at `x` (view coordinates) asks for: the fraction of the track 7 points in from either end,
    // clamped to 0 … 1, of `maximum`. A track under 1 point wide uses the raw offset as the fraction.
    static double scrubTime(double x, double width, double maximum);
    // The played fraction drawn: 0 without a positive maximum.
    static double progress(double value, double maximum);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void scrub(double x);

    double m_value = 0;
    double m_maximum = 1;
};
