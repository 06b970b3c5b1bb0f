#include "WidgetWindows/WidgetMarketScrollIndicator.h"

#include "UI/PanelStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

WidgetMarketScrollIndicator::WidgetMarketScrollIndicator(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

std::optional<QRectF> WidgetMarketScrollIndicator::thumbFrame(qreal contentHeight, qreal viewportHeight,
                                                              qreal offset, const QSizeF &trackSize)
{
    const qreal track = trackSize.height();
    if (!(track > 0 && viewportHeight < contentHeight && viewportHeight > 0))
        return std::nullopt;
    const qreal thumb = std::max(track * viewportHeight / contentHeight, qreal(34));
    const qreal range = contentHeight - viewportHeight;
    const qreal progress = std::clamp(range >= 1 ? offset / range : offset, qreal(0), qreal(1));
    return QRectF(0, progress * (track - thumb), trackSize.width(), thumb);
}

void WidgetMarketScrollIndicator::update(qreal contentHeight, qreal viewportHeight, qreal offset)
{
    const auto frame = thumbFrame(contentHeight, viewportHeight, offset, QSizeF(size()));
    setVisible(frame.has_value());
    if (frame)
        m_thumb = *frame;
    QWidget::update();
}

void WidgetMarketScrollIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 1.5, 1.5);
    painter.fillPath(track, PanelStyle::withAlpha(PanelStyle::inspectLine(), 0.72));
    QPainterPath thumb;
    thumb.addRoundedRect(m_thumb, 1.5, 1.5);
    painter.fillPath(thumb, PanelStyle::withAlpha(PanelStyle::accent(), 0.9));
}
