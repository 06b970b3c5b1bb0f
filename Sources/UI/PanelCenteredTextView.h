#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

// A one-line label centred on its drawn glyphs (not on the font's line box), cut at the end with "…" when it
// is wider than the view. It never takes a click: the view underneath gets it. Setting a field redraws it.
class PanelCenteredTextView : public QWidget {
    Q_OBJECT
public:
    explicit PanelCenteredTextView(QWidget *parent = nullptr);

    QString string() const { return m_string; }
    void setString(const QString &string);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    // Where the line is drawn in a view of `size`: the shown text (possibly cut) and its baseline origin.
    // Empty text when nothing is drawn.
    struct Placement {
        QString text;
        QPointF origin;
    };
    Placement placement(const QSizeF &size) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_string;
    QFont m_font;
    QColor m_textColor = Qt::white;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
};
