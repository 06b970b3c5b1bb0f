#include "WidgetWindows/WidgetMarketTextView.h"

#include "UI/PanelStyle.h"
#include "UI/TextDrawing.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

WidgetMarketTextView::WidgetMarketTextView(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_string(text)
    , m_font(PanelStyle::inspectFont(13, QFont::Normal))
    , m_textColor(PanelStyle::textSecondary())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(text);
}

void WidgetMarketTextView::setStringValue(const QString &text)
{
    m_string = text;
    setAccessibleName(text);
    fitHeight();
    update();
}

void WidgetMarketTextView::setFont(const QFont &font)
{
    m_font = font;
    fitHeight();
    update();
}

void WidgetMarketTextView::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void WidgetMarketTextView::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void WidgetMarketTextView::setMaximumNumberOfLines(int lines)
{
    m_maximumNumberOfLines = std::max(lines, 0);
    update();
}

void WidgetMarketTextView::setMaximumTextHeight(std::optional<qreal> height)
{
    m_maximumTextHeight = height;
    fitHeight();
    update();
}

void WidgetMarketTextView::setPlainToolTip(const QString &text)
{
    setToolTip(text.isEmpty() ? QString() : text.toHtmlEscaped());
}

qreal WidgetMarketTextView::cappedHeight(const QString &text, const QFont &font, qreal width, qreal cap)
{
    const qreal measured = std::ceil(TextDrawing::wrappedHeight(text, font, std::max(width, qreal(1))));
    return std::min(measured, cap);
}

void WidgetMarketTextView::fitHeight()
{
    if (!m_maximumTextHeight)
        return;
    const int height = int(std::ceil(cappedHeight(m_string, m_font, width(), *m_maximumTextHeight)));
    if (height != this->height())
        resize(width(), height);
}

void WidgetMarketTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Whoever sizes the view, a capped text keeps the height its text needs at the new width.
    fitHeight();
}

QRectF WidgetMarketTextView::drawingRect() const
{
    QRectF rect(QPointF(0, 0), QSizeF(size()));
    if (m_maximumNumberOfLines > 0)
        rect.setHeight(std::min(rect.height(), QFontMetricsF(m_font).lineSpacing() * m_maximumNumberOfLines));
    return rect;
}

void WidgetMarketTextView::paintEvent(QPaintEvent *)
{
    if (m_string.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF rect = drawingRect();
    if (m_maximumNumberOfLines == 1)
        TextDrawing::drawLine(painter, rect, m_string, m_font, m_textColor, m_alignment);
    else
        TextDrawing::drawWrapped(painter, rect, m_string, m_font, m_textColor, TextDrawing::Wrap::Words, m_alignment);
}
