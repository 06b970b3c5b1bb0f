#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

// The widget market's label: draws its text itself, at most `maximumNumberOfLines` lines (0: as many as fit),
// the last visible line ending in "…" when text remains. With a maximum text height it sizes its own height to
// the text measured at its width (at least 1), capped there, whatever height it is given. Plain text only; it
// never takes a click, so the view below gets it. Setting a field redraws it.
class WidgetMarketTextView : public QWidget {
    Q_OBJECT
public:
    explicit WidgetMarketTextView(const QString &text, QWidget *parent = nullptr);

    QString stringValue() const { return m_string; }
    void setStringValue(const QString &text);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    int maximumNumberOfLines() const { return m_maximumNumberOfLines; }
    void setMaximumNumberOfLines(int lines);
    std::optional<qreal> maximumTextHeight() const { return m_maximumTextHeight; }
    void setMaximumTextHeight(std::optional<qreal> height);
    // Sets the tool tip to the text, escaped: catalog texts are never shown as rich text.
    void setPlainToolTip(const QString &text);

    // The height a capped text takes at `width`: its wrapped height at max(width, 1), rounded up, at most `cap`.
    static qreal cappedHeight(const QString &text, const QFont &font, qreal width, qreal cap);
    // The rectangle the text is drawn into: the bounds, no taller than the line limit allows.
    QRectF drawingRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    QString m_string;
    QFont m_font;
    QColor m_textColor;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_maximumNumberOfLines = 1;
    std::optional<qreal> m_maximumTextHeight;
};
