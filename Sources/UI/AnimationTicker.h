#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

// Repaints a self-drawing view about 60 times a second while it has running animations, and stops as soon as
// `isAnimating` answers false (or the view is hidden), so idle views cost nothing.
class AnimationTicker : public QObject {
    Q_OBJECT
public:
    AnimationTicker(QWidget *view, std::function<bool()> isAnimating);

    // Call after adding animations.
    void start();
    bool isRunning() const { return m_timer.isActive(); }
    // The time between repaints (16 ms unless set).
    void setInterval(int ms) { m_timer.setInterval(ms); }

private:
    void tick();

    QPointer<QWidget> m_view;
    std::function<bool()> m_isAnimating;
    QTimer m_timer;
};
