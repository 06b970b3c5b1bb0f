#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

// A canvas of a fixed design size, drawn uniformly scaled and centred in whatever area its window gives it.
// Children are placed at their design rectangles (in design points of their parent, which is the canvas or a
// placed child) and fonts are given at their design size; fitInto() scales every placed rectangle and font by
// s = min(area width / design width, area height / design height) (not limited to 1). Layout tables measured
// upwards from the bottom are converted once with placeFromBottom(). Optionally paints its own rounded fill.
class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    DesignCanvas(const QSizeF &designSize, QWidget *parent);

    QSizeF designSize() const { return m_designSize; }
    qreal scale() const { return m_scale; }

    // The canvas frame for an area: the design size times s, centred in the area.
    static QRectF fittedFrame(const QSizeF &designSize, const QRectF &area);
    // The scale of the design canvas holding `widget` (1 when it is in none).
    static qreal scaleOf(const QWidget *widget);

    // Scales the canvas into `area` (in its parent's coordinates) and lays every placed child out again.
    void fitInto(const QRectF &area);

    // `rect` is y-down in the design points of the widget's parent.
    void place(QWidget *widget, const QRectF &rect);
    // `rect` has its origin at the parent's bottom-left corner with y growing upwards.
    void placeFromBottom(QWidget *widget, const QRectF &rect);
    QRectF designRect(const QWidget *widget) const;
    // The widget's font at design size; applied scaled (a PanelButton's title font too).
    void setDesignFont(QWidget *widget, const QFont &font);

    // The canvas's own look: a rounded fill with a border, scaled with the canvas.
    void setBackground(const QColor &fill, qreal cornerRadius, const QColor &border, qreal borderWidth = 1);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        QRectF rect;
        bool placed = false; // false: only the font is managed
        std::optional<QFont> font;
    };
    Entry *entry(const QWidget *widget);
    const Entry *entry(const QWidget *widget) const;
    void apply(const Entry &entry) const;

    QSizeF m_designSize;
    qreal m_scale = 1;
    QList<Entry> m_entries;
    QColor m_fill;
    QColor m_border;
    qreal m_cornerRadius = 0;
    qreal m_borderWidth = 0;
};
