#include "UI/TaskRunningChip.h"

#include "Core/LanguageService.h"
#include "Platform/Theme.h"
#include "UI/AnimationTicker.h"
#include "UI/HistoryStyle.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"
#include "UI/PeekerMotion.h"
#include "UI/PeekerView.h"
#include "UI/TextDrawing.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
// Room around the character for its sparks, as a share of its side.
constexpr qreal sparkMargin = 0.45;
} // namespace

TaskRunningChip::TaskRunningChip(QWidget *parent)
    : QWidget(parent)
    , m_peeker(new PeekerView(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_peeker->setShowsSparks(true);
    at(Part::Shimmer).opacity = 0;
    at(Part::BarFill).opacity = 0;
    m_shadow = new QGraphicsDropShadowEffect(this);
    m_shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.45f));
    setGraphicsEffect(m_shadow);
    m_ticker = new AnimationTicker(this, [this] { return AnimatedLayer::anyHasAnimations(m_layers); });
    layOut();
}

QString TaskRunningChip::title() const
{
    return LanguageService::tr(m_isDone ? "Done" : "Generating");
}

QRectF TaskRunningChip::trackFrame() const
{
    const qreal k = scale();
    return QRectF(84 * k, 60 * k, 252 * k, 4 * k);
}

QRectF TaskRunningChip::peekerFrame() const
{
    const qreal k = scale();
    return QRectF(16 * k, 16 * k, 44 * k, 44 * k);
}

QRectF TaskRunningChip::frame(Part part) const
{
    const qreal k = scale();
    switch (part) {
    case Part::Shimmer:
        return QRectF(-90 * k, 0, 90 * k, 4 * k);
    case Part::BarFill:
        return QRectF(0, 0, 252 * k, 4 * k);
    case Part::Dot0:
    case Part::Dot1:
    case Part::Dot2: {
        const qreal tw = HistoryStyle::width(title(), 14 * k, QFont::DemiBold);
        const int i = int(part) - int(Part::Dot0);
        return QRectF(84 * k + tw + 6 * k + 8 * k * i, 26 * k, 4 * k, 4 * k);
    }
    }
    return {};
}

void TaskRunningChip::layOut()
{
    const qreal k = scale();
    m_shadow->setBlurRadius(2 * 16 * k);
    m_shadow->setOffset(0, 12 * k);
    const QRectF character = peekerFrame();
    const qreal margin = character.width() * sparkMargin;
    m_peeker->setContentMargin(margin);
    m_peeker->setGeometry(character.adjusted(-margin, -margin, margin, margin).toAlignedRect());
}

void TaskRunningChip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
    restartAnimations();
}

void TaskRunningChip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    restartAnimations();
}

void TaskRunningChip::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    restartAnimations();
}

void TaskRunningChip::showRunning(const QString &detail)
{
    m_detail = detail;
    m_isDone = false;
    if (m_peeker->isDone()) {
        m_peeker->setDone(false);
        m_peeker->restartAnimations(false);
    }
    layOut();
    update();
    restartAnimations();
}

void TaskRunningChip::showDone(const QString &detail)
{
    m_detail = detail;
    if (m_isDone) {
        update();
        return;
    }
    m_isDone = true;
    if (!m_peeker->isDone()) {
        m_peeker->setDone(true);
        m_peeker->restartAnimations(true);
    }
    update();
    restartAnimations();
}

void TaskRunningChip::restartAnimations()
{
    std::array<AnimatedLayer, 5> before = m_layers;
    at(Part::Shimmer).removeAllAnimations();
    for (Part dot : {Part::Dot0, Part::Dot1, Part::Dot2})
        at(dot).removeAllAnimations();
    if (!isVisible()) {
        update();
        return;
    }
    const Part dots[] = {Part::Dot0, Part::Dot1, Part::Dot2};
    if (m_isDone) {
        auto fade = [&](Part part, double to) {
            const double from = before[size_t(part)].presentedOpacity();
            at(part).addAnimation(QStringLiteral("done.opacity"),
                                  KeyframeAnimation::fromTo(QStringLiteral("opacity"), from, to, 0.4,
                                                            TimingFunction::EaseInEaseOut));
            at(part).opacity = to;
        };
        fade(Part::Shimmer, 0);
        fade(Part::BarFill, 1);
        for (Part dot : dots)
            fade(dot, 0);
        m_ticker->start();
        return;
    }
    at(Part::BarFill).removeAllAnimations();
    at(Part::BarFill).opacity = 0;
    at(Part::Shimmer).opacity = 0;
    at(Part::Shimmer).translation = QPointF();
    for (int i = 0; i < 3; ++i) {
        at(dots[i]).opacity = 1;
        QList<double> column;
        for (const auto &step : PeekerMotion::dots())
            column.append(step[size_t(i)]);
        // The dots keep counting under reduced motion.
        at(dots[i]).addAnimation(QStringLiteral("count"),
                                 PeekerMotion::animation(QStringLiteral("opacity"), column, 1));
    }
    if (!Theme::reduceMotion()) {
        at(Part::Shimmer).addAnimation(QStringLiteral("sweep"),
                                       PeekerMotion::animation(QStringLiteral("transform.translation.x"),
                                                               {0, 90, 180, 255, 330, 410}, scale()));
        at(Part::Shimmer).addAnimation(QStringLiteral("fade"), PeekerMotion::animation(QStringLiteral("opacity"),
                                                                                       {0, 1, 1, 1, 1, 0}, 1));
    }
    m_ticker->start();
}

void TaskRunningChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal k = scale();
    const double now = AnimationClock::now();

    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), std::max<qreal>(k, 1)));
    p.setBrush(QColor::fromRgb(24, 25, 29, qRound(0.96 * 255)));
    p.drawRoundedRect(card, 20 * k, 20 * k);

    const QString title = this->title();
    const QFont titleFont = PanelStyle::inspectFont(14 * k, QFont::DemiBold);
    TextDrawing::drawLine(p, QRectF(84 * k, 14 * k, 200 * k, 18 * k), title, titleFont, PanelStyle::textPrimary());
    if (m_isDone) {
        const qreal w = QFontMetricsF(titleFont).horizontalAdvance(title);
        ImageResources::drawTinted(p, QStringLiteral("ToastCheck"), QRectF(84 * k + w + 8 * k, 14 * k, 16 * k, 16 * k),
                                   PanelStyle::success());
    }
    TextDrawing::drawLine(p, QRectF(84 * k, 36 * k, 250 * k, 16 * k), m_detail,
                          PanelStyle::inspectFont(12 * k, QFont::Normal), PanelStyle::textSecondary());

    // The track clips the shimmer band and the green bar.
    const QRectF track = trackFrame();
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, 2 * k, 2 * k);
    p.setPen(Qt::NoPen);
    p.fillPath(trackShape, QColor::fromRgbF(1, 1, 1, 0.1f));
    p.save();
    p.setClipPath(trackShape);
    p.translate(track.topLeft());
    const AnimatedLayer &shimmer = layer(Part::Shimmer);
    if (const double opacity = shimmer.presentedOpacity(now); opacity > 0.001) {
        const QRectF band = frame(Part::Shimmer).translated(shimmer.presentedTranslation(now));
        QLinearGradient gradient(band.left(), 0, band.right(), 0);
        gradient.setColorAt(0, PanelStyle::withAlpha(PanelStyle::warmCue(), 0));
        gradient.setColorAt(0.5, PanelStyle::warmCue());
        gradient.setColorAt(1, PanelStyle::withAlpha(PanelStyle::warmCue(), 0));
        p.setOpacity(opacity);
        p.setBrush(gradient);
        p.drawRoundedRect(band, 2 * k, 2 * k);
    }
    if (const double opacity = layer(Part::BarFill).presentedOpacity(now); opacity > 0.001) {
        p.setOpacity(opacity);
        p.setBrush(PanelStyle::success());
        p.drawRoundedRect(frame(Part::BarFill), 2 * k, 2 * k);
    }
    p.restore();

    p.setBrush(PanelStyle::textPrimary());
    for (Part dot : {Part::Dot0, Part::Dot1, Part::Dot2}) {
        const double opacity = layer(dot).presentedOpacity(now);
        if (opacity <= 0.001)
            continue;
        p.setOpacity(opacity);
        p.drawRoundedRect(frame(dot), 2 * k, 2 * k);
    }
}
