#include "VideoCompare/WarmVideoTimeline.h"

#include "UI/PanelStyle.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

WarmVideoTimeline::WarmVideoTimeline(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void WarmVideoTimeline::setValue(double seconds)
{
    if (seconds == m_value)
        return;
    m_value = seconds;
    update();
}

void WarmVideoTimeline::setMaximum(double seconds)
{
    if (seconds == m_maximum)
        return;
    m_maximum = seconds;
    update();
}

double WarmVideoTimeline::scrubTime(double x, double width, double maximum)
{
    const double track = width - 14;
    const double offset = x - 7;
    double fraction = track >= 1 ? offset / track : offset;
    if (!std::isfinite(fraction))
        fraction = 0;
    return std::clamp(fraction, 0.0, 1.0) * maximum;
}

double WarmVideoTimeline::progress(double value, double maximum)
{
    if (!(maximum > 0) || !std::isfinite(maximum) || !std::isfinite(value))
        return 0;
    return std::clamp(value / maximum, 0.0, 1.0);
}

void WarmVideoTimeline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double track = std::max(width() - 14.0, 1.0);
    const double middle = height() / 2.0;
    painter.setBrush(PanelStyle::inspectLine());
    painter.drawRoundedRect(QRectF(7, middle - 2, track, 4), 2, 2);
    const double played = progress(m_value, m_maximum) * track;
    painter.setBrush(PanelStyle::accent());
    painter.drawRoundedRect(QRectF(7, middle - 2, played, 4), 2, 2);
    painter.drawEllipse(QRectF(played, middle - 7, 14, 14));
}

void WarmVideoTimeline::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        scrub(event->position().x());
}

void WarmVideoTimeline::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        scrub(event->position().x());
}

void WarmVideoTimeline::scrub(double x)
{
    if (onChange)
        onChange(scrubTime(x, width(), m_maximum));
}
