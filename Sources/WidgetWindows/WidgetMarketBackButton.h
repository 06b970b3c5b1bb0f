#pragma once

#include <QAbstractButton>

class WidgetMarketTextView;

// "Back to widgets" at the top of the market's detail page: an arrow and a label. It acts on mouse-down, and on
// Return, Enter or Space while it has the focus and is enabled; other keys pass on. Reports through `clicked`.
class WidgetMarketBackButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit WidgetMarketBackButton(QWidget *parent = nullptr);

    WidgetMarketTextView *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    WidgetMarketTextView *m_label = nullptr;
};
