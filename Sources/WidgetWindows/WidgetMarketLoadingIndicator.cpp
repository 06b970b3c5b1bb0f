#include "WidgetWindows/WidgetMarketLoadingIndicator.h"

#include "Platform/Theme.h"
#include "UI/AnimationTicker.h"
#include "UI/ImageResources.h"
#include "UI/LayerAnimation.h"
#include "UI/PanelStyle.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr double kTurnSeconds = 1.1;
}

WidgetMarketLoadingIndicator::WidgetMarketLoadingIndicator(QWidget *parent)
    : QWidget(parent)
    , m_ticker(new AnimationTicker(this, [this] { return isAnimating(); }))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WidgetMarketLoadingIndicator::setAnimating(bool on)
{
    m_startedAt = -1;
    if (on && !Theme::reduceMotion()) {
        m_startedAt = AnimationClock::now();
        m_ticker->start();
    }
    update();
}

qreal WidgetMarketLoadingIndicator::rotation(double now) const
{
    if (!isAnimating())
        return 0;
    const double turns = std::fmod(std::max(0.0, now - m_startedAt) / kTurnSeconds, 1.0);
    return -360.0 * turns;
}

void WidgetMarketLoadingIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.rotate(rotation(AnimationClock::now()));
    const qreal side = std::min(width(), height());
    ImageResources::drawTinted(painter, QStringLiteral("MarketIconLoading"),
                               QRectF(-side / 2, -side / 2, side, side), PanelStyle::textSecondary());
}
