#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Text measuring and drawing in explicit rectangles, the way every drawn label of the kit works: laid out from
// the top of the rectangle, lines that do not fit are left out and the last visible line ends in "…" when
// text remains. Main thread.
namespace TextDrawing {

enum class Wrap { Words, Characters };

// The number of user-perceived characters (grapheme clusters) of a text, as a reader counts them: a letter with its
// accents, an emoji with its modifiers, a CRLF, each one. Pure; any thread.
qsizetype characterCount(const QString &text);

// The ceiling of the widest line's advance ("\n" starts a new line), 0 for an empty text.
qreal unwrappedWidth(const QString &text, const QFont &font);
// The ceiling-free height of the text wrapped to `width`: the sum of its line heights (leading included).
qreal wrappedHeight(const QString &text, const QFont &font, qreal width, Wrap wrap = Wrap::Words);

// Draws the text wrapped into `rect`, cutting the last line that fits with "…" when more text remains.
void drawWrapped(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                 const QColor &color, Wrap wrap = Wrap::Words, Qt::Alignment alignment = Qt::AlignLeft);
// Draws one line in `rect` (top-aligned, as the line fragment starts at the top), truncated with "…" by
// `elide` when it does not fit.
void drawLine(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
              Qt::Alignment alignment = Qt::AlignLeft, Qt::TextElideMode elide = Qt::ElideRight);

} // namespace TextDrawing
