#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

// The 34 × 34 button with which the image inspector and the video compare window copy the remote address of
// the widget result they show: a copy symbol in the accent colour on a toolbar-coloured rounded square, warming
// toward the accent while the pointer is over it (only while its window is active). A mouse-down inside it runs
// `onPress`, also the first click in an inactive window; so do a screen reader's press and the keyboard. Where it
// sits and when it shows is the host's business.
class WidgetResultURLButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit WidgetResultURLButton(QWidget *parent = nullptr);

    std::function<void()> onPress;

    bool isHovering() const { return m_hovering; }
    QColor background() const;
    // The toolbar colour 12 % of the way toward the accent: the hover fill of the inspector's copy buttons.
    static QColor hoverFill();
    // The symbol's square in the button's coordinates.
    static QRectF iconRect() { return QRectF(9, 9, 16, 16); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void press();
    void setHovering(bool hovering);

    bool m_hovering = false;
};
