#include "UI/FloatingPanel.h"

#include "UI/ChildWindowFollower.h"
#include "UI/RoundedWindowShape.h"

#include <QApplication>
#include <QEvent>
#include <QVariantAnimation>

FloatingPanel::FloatingPanel(bool floating, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::NoDropShadowWindowHint | (floating ? Qt::WindowStaysOnTopHint : Qt::WindowFlags()))
    , m_shape(new RoundedWindowShape(this, 0))
    , m_follower(new ChildWindowFollower(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
}

FloatingPanel::~FloatingPanel() = default;

void FloatingPanel::setCornerRadius(qreal radius)
{
    m_shape->setCornerRadius(radius);
}

qreal FloatingPanel::cornerRadius() const
{
    return m_shape->cornerRadius();
}

bool FloatingPanel::isTranslucent() const
{
    return m_shape->isTranslucent();
}

void FloatingPanel::setAlpha(qreal alpha)
{
    m_alpha = alpha;
    if (isTranslucent())
        setWindowOpacity(alpha);
}

bool FloatingPanel::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void FloatingPanel::stopAnimation()
{
    if (m_animation) {
        m_animation->disconnect(this);
        m_animation->stop();
        m_animation->deleteLater();
        m_animation = nullptr;
    }
}

void FloatingPanel::animate(qreal alpha, std::optional<QRect> frame, double seconds, std::function<void()> completion,
                            QEasingCurve easing)
{
    stopAnimation();
    const qreal fromAlpha = m_alpha;
    const QRect fromFrame = geometry();
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(std::max(1, int(seconds * 1000)));
    m_animation->setEasingCurve(easing);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &value) {
        const qreal t = value.toReal();
        setAlpha(fromAlpha + (alpha - fromAlpha) * t);
        if (frame) {
            const QPointF a = fromFrame.topLeft(), b = frame->topLeft();
            const QPointF p = a + (b - a) * t;
            setGeometry(QRect(p.toPoint(), frame->size()));
        }
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this, completion] {
        m_animation->deleteLater();
        m_animation = nullptr;
        if (completion)
            completion();
    });
    m_animation->start();
}

void FloatingPanel::attachTo(QWidget *window)
{
    m_follower->attachTo(window);
}

void FloatingPanel::detach()
{
    m_follower->detach();
}

QWidget *FloatingPanel::attachedWindow() const
{
    return m_follower->parentWindow();
}

void FloatingPanel::setTakesFocusOnClick(bool takes)
{
    if (takes == m_takesFocusOnClick)
        return;
    m_takesFocusOnClick = takes;
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !takes);
    setAttribute(Qt::WA_X11DoNotAcceptFocus, !takes);
    setFocusPolicy(takes ? Qt::ClickFocus : Qt::NoFocus);
    // Presses on children never reach the panel itself, so they are seen on their way; the event goes on.
    if (takes)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool FloatingPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (m_takesFocusOnClick && event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this && !isActiveWindow()) {
        activateWindow();
        raise();
    }
    return QWidget::eventFilter(watched, event);
}
