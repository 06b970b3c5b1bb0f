#pragma once

#include <QWidget>

// The centred empty state of a list: an icon tile, a heading and a wrapped detail. The owner sets the three
// (already translated) texts and asks for a redraw. Clicks and scrolling pass through it.
class HistoryEmptyView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryEmptyView(QWidget *parent = nullptr);

    QString icon = QStringLiteral("HistoryFocus");
    QString heading;
    QString detail;

    // The tile's frame in a view of this size.
    static QRectF tileFrame(const QSizeF &size);
    static QRectF detailFrame(const QSizeF &size);

protected:
    void paintEvent(QPaintEvent *event) override;
};
