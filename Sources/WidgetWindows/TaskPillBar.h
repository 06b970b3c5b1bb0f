#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>

// A row of filter pills with optional counts (the task center's "All / Running / Done / Failed", the widget
// market's sections). Pills start at the left edge, 30 points times `uiScale` high, each as wide as its title
// (semibold when selected) and count. A click only reports the pill through `onSelect`; the owner decides and
// sets `selectedSegment`. Made with a zero frame.
class TaskPillBar : public QWidget {
    Q_OBJECT
public:
    explicit TaskPillBar(const QStringList &titles, QWidget *parent = nullptr);

    QStringList titles() const { return m_titles; }
    // The i-th count belongs to pill i; a pill without an entry shows 0 and extra entries are ignored.
    QList<qsizetype> counts() const { return m_counts; }
    void setCounts(const QList<qsizetype> &counts);
    bool showsCounts() const { return m_showsCounts; }
    void setShowsCounts(bool shows);
    int selectedSegment() const { return m_selectedSegment; }
    void setSelectedSegment(int segment);
    qreal uiScale() const { return m_uiScale; }
    void setUiScale(qreal scale);
    std::function<void(int)> onSelect;

    // The pills' frames in this view, in title order: used by drawing and hit testing alike.
    QList<QRectF> pillRects() const;
    // The count pill `index` shows.
    qsizetype count(qsizetype index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void placePills();

    QStringList m_titles;
    QList<QWidget *> m_pills;
    QList<qsizetype> m_counts{0, 0, 0, 0};
    bool m_showsCounts = true;
    int m_selectedSegment = 0;
    qreal m_uiScale = 1.0;
};
