#pragma once

#include "UI/SearchFieldBox.h"

#include <QString>

// The rounded search field of the task center (and the widget market): a magnifier, the text, and a clear disc
// while there is text. Designed for a height of 36 points times `uiScale`; made with a zero frame. Escape clears
// the text, or ends editing when there is none. The owner reads `query()` from `onChange`.
class TaskSearchBox : public SearchFieldBox {
    Q_OBJECT
public:
    explicit TaskSearchBox(QWidget *parent = nullptr);

    // The text without white space and line ends at either end.
    QString query() const;
    QString text() const;
    void setText(const QString &text);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &placeholder);
    qreal uiScale() const { return m_uiScale; }
    void setUiScale(qreal scale);

    // The clear disc's square; it shows (and answers clicks 4 points around it) only while there is text.
    QRectF clearRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void updatePlaceholder();
    void layoutField();

    QString m_placeholder;
    qreal m_uiScale = 1.0;
};
