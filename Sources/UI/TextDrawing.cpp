#include "UI/TextDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

namespace TextDrawing {

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

namespace {

struct LaidLine {
    int start = 0;
    int length = 0;
    qreal y = 0;
    qreal height = 0;
};

// Where a line `advance` wide starts in `rect` under the horizontal part of `alignment` (left by default).
qreal alignedLeft(const QRectF &rect, qreal advance, Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return rect.left() + (rect.width() - advance) / 2;
    if (alignment & Qt::AlignRight)
        return rect.right() - advance;
    return rect.left();
}

// Lays the text out line by line; a "\n" ends a paragraph.
QList<LaidLine> layOut(const QString &text, const QFont &font, qreal width, Wrap wrap)
{
    QList<LaidLine> lines;
    const QFontMetricsF metrics(font);
    const qreal lineHeight = metrics.height() + std::max<qreal>(metrics.leading(), 0);
    qreal y = 0;
    int offset = 0;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        const qsizetype before = lines.size();
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(wrap == Wrap::Words ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                               : QTextOption::WrapAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max<qreal>(width, 1));
            lines.append({offset + line.textStart(), line.textLength(), y, lineHeight});
            y += lineHeight;
        }
        layout.endLayout();
        if (lines.size() == before) {
            lines.append({offset, 0, y, lineHeight});
            y += lineHeight;
        }
        offset += int(paragraph.size()) + 1;
    }
    return lines;
}

} // namespace

qreal unwrappedWidth(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest > 0 ? std::ceil(widest) : 0;
}

qreal wrappedHeight(const QString &text, const QFont &font, qreal width, Wrap wrap)
{
    const QList<LaidLine> lines = layOut(text, font, width, wrap);
    if (lines.isEmpty())
        return 0;
    return lines.last().y + lines.last().height;
}

void drawWrapped(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                 const QColor &color, Wrap wrap, Qt::Alignment alignment)
{
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    const QList<LaidLine> lines = layOut(text, font, rect.width(), wrap);
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    for (int i = 0; i < lines.size(); ++i) {
        const LaidLine &line = lines[i];
        // A line is shown when it fits; the first line is always shown, clipped if need be.
        if (i > 0 && line.y + line.height > rect.height() + 0.01)
            break;
        const bool more = i + 1 < lines.size() && lines[i + 1].y + lines[i + 1].height > rect.height() + 0.01;
        QString shown = text.mid(line.start, line.length);
        while (shown.endsWith(QLatin1Char('\n')))
            shown.chop(1);
        if (more) {
            // Everything from here on, cut to the width with an ellipsis.
            const QString rest = text.mid(line.start).replace(QLatin1Char('\n'), QLatin1Char(' '));
            shown = metrics.elidedText(rest, Qt::ElideRight, rect.width());
        }
        const qreal x = alignedLeft(rect, metrics.horizontalAdvance(shown), alignment);
        painter.save();
        painter.setClipRect(rect);
        painter.drawText(QPointF(x, rect.top() + line.y + metrics.ascent()), shown);
        painter.restore();
        if (more)
            break;
    }
    painter.restore();
}

void drawLine(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
              Qt::Alignment alignment, Qt::TextElideMode elide)
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    const QFontMetricsF metrics(font);
    QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    const QString shown = metrics.elidedText(firstLine, elide, rect.width());
    const qreal x = alignedLeft(rect, metrics.horizontalAdvance(shown), alignment);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.setClipRect(rect);
    painter.drawText(QPointF(x, rect.top() + metrics.ascent()), shown);
    painter.restore();
}

} // namespace TextDrawing
