#include "UI/FloatingPanel.h"

#include "Platform/Compositor.h"

#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QVariantAnimation>
#include <QWindow>

FloatingPanel::FloatingPanel(bool floating, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::NoDropShadowWindowHint | (floating ? Qt::WindowStaysOnTopHint : Qt::WindowFlags()))
    , m_translucent(Compositor::isRunning())
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
}

FloatingPanel::~FloatingPanel() = default;

void FloatingPanel::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    updateMask();
}

void FloatingPanel::updateMask()
{
    // Without a compositor the window is opaque: its shape gives it the rounded corners.
    if (m_translucent || m_cornerRadius <= 0) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void FloatingPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

void FloatingPanel::setAlpha(qreal alpha)
{
    m_alpha = alpha;
    if (m_translucent)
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

void FloatingPanel::animate(qreal alpha, std::optional<QRect> frame, double seconds, std::function<void()> completion)
{
    stopAnimation();
    const qreal fromAlpha = m_alpha;
    const QRect fromFrame = geometry();
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(std::max(1, int(seconds * 1000)));
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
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
    if (m_attached == window)
        return;
    detach();
    m_attached = window;
    if (!window)
        return;
    // Kept above the window by the window manager (a transient window), without taking over ownership: the
    // panel's owner still decides its life. Hiding and moving are followed by hand.
    winId();
    if (QWindow *handle = windowHandle())
        handle->setTransientParent(window->window()->windowHandle());
    m_attachedOrigin = window->frameGeometry().topLeft();
    window->installEventFilter(this);
}

void FloatingPanel::detach()
{
    if (!m_attached)
        return;
    m_attached->removeEventFilter(this);
    m_attached = nullptr;
    if (QWindow *handle = windowHandle())
        handle->setTransientParent(nullptr);
}

bool FloatingPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_attached && event->type() == QEvent::Move) {
        const QPoint origin = m_attached->frameGeometry().topLeft();
        if (isVisible())
            move(pos() + (origin - m_attachedOrigin));
        m_attachedOrigin = origin;
    } else if (watched == m_attached && event->type() == QEvent::Hide) {
        QWidget::hide();
    }
    return QWidget::eventFilter(watched, event);
}
