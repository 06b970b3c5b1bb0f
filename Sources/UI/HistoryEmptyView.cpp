#include "UI/HistoryEmptyView.h"

#include "UI/HistoryStyle.h"
#include "UI/PanelStyle.h"
#include "UI/TextDrawing.h"

#include <QPainter>

HistoryEmptyView::HistoryEmptyView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

QRectF HistoryEmptyView::tileFrame(const QSizeF &size)
{
    return QRectF((size.width() - 96) / 2, std::max(40.0, size.height() / 2 - 120), 96, 96);
}

QRectF HistoryEmptyView::detailFrame(const QSizeF &size)
{
    return QRectF((size.width() - 460) / 2, tileFrame(size).bottom() + 64, 460, 44);
}

void HistoryEmptyView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = tileFrame(size());
    p.setPen(Qt::NoPen);
    p.setBrush(HistoryStyle::field());
    p.drawRoundedRect(tile, 28, 28);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 28, 28);
    const qreal ratio = devicePixelRatioF();
    if (const auto image = HistoryStyle::icon(icon, HistoryStyle::muted(), 40, ratio))
        p.drawImage(QRectF(tile.left() + 28, tile.top() + 28, 40, 40), *image);
    TextDrawing::drawLine(p, QRectF(0, tile.bottom() + 28, width(), 26), heading,
                          PanelStyle::inspectFont(20, QFont::DemiBold), HistoryStyle::text(), Qt::AlignHCenter);
    TextDrawing::drawWrapped(p, detailFrame(size()), detail, PanelStyle::inspectFont(13, QFont::Normal),
                             HistoryStyle::secondary(), TextDrawing::Wrap::Words, Qt::AlignHCenter);
}
