#include "UI/PanelCenteredTextView.h"

#include "UI/PanelStyle.h"

#include <QFontMetricsF>
#include <QPainter>

PanelCenteredTextView::PanelCenteredTextView(QWidget *parent)
    : QWidget(parent)
    , m_font(PanelStyle::inspectFont(11, QFont::Normal))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PanelCenteredTextView::setString(const QString &string)
{
    m_string = string;
    update();
}

void PanelCenteredTextView::setFont(const QFont &font)
{
    m_font = font;
    update();
}

void PanelCenteredTextView::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void PanelCenteredTextView::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

PanelCenteredTextView::Placement PanelCenteredTextView::placement(const QSizeF &size) const
{
    if (m_string.isEmpty())
        return {};
    const QFontMetricsF metrics(m_font);
    QString shown = m_string;
    if (metrics.horizontalAdvance(shown) > size.width())
        shown = metrics.elidedText(m_string, Qt::ElideRight, size.width());
    const QRectF ink = metrics.tightBoundingRect(shown);
    if (ink.isEmpty() || shown.isEmpty())
        return {};
    qreal x;
    if (m_alignment & Qt::AlignRight)
        x = size.width() - ink.right();
    else if (m_alignment & Qt::AlignLeft)
        x = -ink.left();
    else
        x = size.width() / 2 - ink.center().x();
    const qreal y = size.height() / 2 - ink.center().y();
    return {shown, QPointF(x, y)};
}

void PanelCenteredTextView::paintEvent(QPaintEvent *)
{
    const Placement place = placement(size());
    if (place.text.isEmpty())
        return;
    QPainter p(this);
    p.setClipRect(rect());
    p.setFont(m_font);
    p.setPen(m_textColor);
    p.drawText(place.origin, place.text);
}
