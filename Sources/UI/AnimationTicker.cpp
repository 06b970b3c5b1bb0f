#include "UI/AnimationTicker.h"

#include <QWidget>

AnimationTicker::AnimationTicker(QWidget *view, std::function<bool()> isAnimating)
    : QObject(view)
    , m_view(view)
    , m_isAnimating(std::move(isAnimating))
{
    m_timer.setInterval(16);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnimationTicker::tick);
}

void AnimationTicker::start()
{
    if (m_view)
        m_view->update();
    if (!m_timer.isActive())
        m_timer.start();
}

void AnimationTicker::tick()
{
    if (!m_view) {
        m_timer.stop();
        return;
    }
    m_view->update();
    if (!m_isAnimating() || !m_view->isVisible())
        m_timer.stop();
}
