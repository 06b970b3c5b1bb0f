#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <optional>

// The look the list windows share (the history browser, the task center, the widget market): ten fixed colours
// that do not follow the appearance, a text-width measure and tinted icons. Main thread.
class HistoryStyle {
public:
    HistoryStyle() = delete;

    static const QColor &background();
    static const QColor &field();
    static const QColor &chipActiveFill();
    static const QColor &overlayFill();
    static const QColor &hairline();
    static const QColor &text();
    static const QColor &secondary();
    static const QColor &muted();
    static const QColor &accent();
    static const QColor &danger();

    // The width of the text in the Inter face of that size and weight, rounded up to a whole point; 0 when empty.
    static qreal width(const QString &text, qreal size, QFont::Weight weight);
    // A size × size picture of the named artwork in `color` (its alpha kept); nothing for an unknown name.
    static std::optional<QImage> icon(const QString &name, const QColor &color, qreal size,
                                      qreal devicePixelRatio = 1);
};
