#include "VideoCompare/VideoWidgetRunsPaneLook.h"

#include "Core/LanguageService.h"
#include "Platform/Theme.h"
#include "UI/AnimationTicker.h"
#include "UI/PanelStyle.h"
#include "UI/WidgetRunBreath.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr qreal borderInset = 2;
constexpr qreal borderWidth = 2;
constexpr qreal borderRadius = 12;
constexpr qreal indicatorSize = 36;
constexpr QRectF dotFrame(10, 10, 16, 16);

} // namespace

VideoWidgetRunsPaneLook *VideoWidgetRunsPaneLook::of(QWidget *pane)
{
    if (VideoWidgetRunsPaneLook *look = find(pane))
        return look;
    return new VideoWidgetRunsPaneLook(pane);
}

VideoWidgetRunsPaneLook *VideoWidgetRunsPaneLook::find(const QWidget *pane)
{
    return pane ? pane->findChild<VideoWidgetRunsPaneLook *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

VideoWidgetRunsPaneLook::VideoWidgetRunsPaneLook(QWidget *pane)
    : QWidget(pane)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_indicator = new QWidget(this);
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->setAccessibleName(LanguageService::tr("Task running"));
    m_ticker = new AnimationTicker(this, [this] { return m_border.hasAnimations() || m_dot.hasAnimations(); });
    pane->installEventFilter(this);
    setGeometry(pane->rect());
    placeIndicator();
    hide();
}

void VideoWidgetRunsPaneLook::setProcessing(bool on)
{
    m_processing = on;
    // A hidden pane gets its resize events only when shown: take its size now.
    setGeometry(paneRect());
    placeIndicator();
    setVisible(on);
    if (on)
        raise();
    const bool animates = on && !Theme::reduceMotion();
    WidgetRunBreath::setBorderBreathing(m_border, animates);
    WidgetRunBreath::setDotBreathing(m_dot, animates);
    if (animates)
        m_ticker->start();
    update();
}

void VideoWidgetRunsPaneLook::setIndicatorCenterY(std::optional<qreal> y)
{
    if (m_indicatorCenterY == y)
        return;
    m_indicatorCenterY = y;
    placeIndicator();
    update();
}

QRectF VideoWidgetRunsPaneLook::borderFrame() const
{
    return QRectF(paneRect()).adjusted(borderInset, borderInset, -borderInset, -borderInset);
}

QRectF VideoWidgetRunsPaneLook::indicatorFrame() const
{
    const QRect pane = paneRect();
    const qreal centre = m_indicatorCenterY.value_or(30);
    const qreal x = std::max<qreal>(0, pane.width() - 48);
    // Kept inside the pane at the bottom as well as at the top.
    const qreal y = std::clamp<qreal>(centre - indicatorSize / 2, 0, std::max<qreal>(0, pane.height() - indicatorSize));
    return QRectF(x, y, indicatorSize, indicatorSize);
}

QColor VideoWidgetRunsPaneLook::presentedBorderColor() const
{
    const QVariant animated = m_border.presentedValue(QStringLiteral("borderColor"));
    return animated.isValid() ? animated.value<QColor>() : PanelStyle::withAlpha(PanelStyle::accent(), 0.8);
}

QRect VideoWidgetRunsPaneLook::paneRect() const
{
    return parentWidget()->rect();
}

void VideoWidgetRunsPaneLook::placeIndicator()
{
    m_indicator->setGeometry(indicatorFrame().toRect());
}

bool VideoWidgetRunsPaneLook::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeIndicator();
    }
    return false;
}

void VideoWidgetRunsPaneLook::paintEvent(QPaintEvent *)
{
    if (!m_processing)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = PanelStyle::accent();

    // The frame's glow: a few widening strokes fading out, standing in for a 16-point shadow at 0.28.
    const QRectF frame = borderFrame().adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    for (int ring = 1; ring <= 4; ++ring) {
        painter.setPen(QPen(PanelStyle::withAlpha(accent, 0.28 / (ring + 1)), borderWidth + ring * 4));
        painter.drawRoundedRect(frame, borderRadius, borderRadius);
    }
    painter.setPen(QPen(presentedBorderColor(), borderWidth));
    painter.drawRoundedRect(frame, borderRadius, borderRadius);

    const QRectF dot = dotFrame.translated(indicatorFrame().topLeft());
    const double opacity = m_dot.presentedValue(QStringLiteral("opacity")).toDouble();
    const QVariant shadowValue = m_dot.presentedValue(QStringLiteral("shadowOpacity"));
    const double shadow = shadowValue.isValid() ? shadowValue.toDouble() : 0.85;
    const QColor green = PanelStyle::success();
    painter.setPen(Qt::NoPen);
    painter.setOpacity(opacity);
    for (int ring = 3; ring >= 1; --ring) {
        painter.setBrush(PanelStyle::withAlpha(green, shadow * 0.25 / ring));
        painter.drawEllipse(dot.adjusted(-ring * 3, -ring * 3, ring * 3, ring * 3));
    }
    painter.setBrush(green);
    painter.drawEllipse(dot);
}
