#pragma once

#include "UI/HoverWidget.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;

// The views that belong to the text-result panel alone.

// The panel's background: the window colour at 0.58 with a faint light border, rounded; runs onLayout with its
// bounds whenever it is resized.
class WidgetTextResultRootView : public QWidget {
    Q_OBJECT
public:
    explicit WidgetTextResultRootView(QWidget *parent);
    std::function<void(const QRect &bounds)> onLayout;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

// The 58-point title bar: a double click zooms the window, a drag moves it.
class WidgetTextResultTitlebar : public QWidget {
    Q_OBJECT
public:
    explicit WidgetTextResultTitlebar(QWidget *parent);
    std::function<void()> onDoubleClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPoint m_dragOffset;
    QPointF m_pressedAt;
    bool m_pressed = false;
    bool m_dragging = false;
};

// The 82 × 32 Copy button: "Copy" with a copy symbol in the accent colour, or "Copied" with a check in the
// success colour. Disabled it shows at alpha 0.45. A press runs onPress at once.
class WidgetTextCopyButton : public HoverWidget {
    Q_OBJECT
public:
    explicit WidgetTextCopyButton(QWidget *parent);
    std::function<void()> onPress;

    void setCopied(bool copied);
    bool isCopied() const { return m_copied; }
    QString title() const;
    QColor background() const;
    // The control as a screen reader sees it.
    QString accessibleLabel() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool m_copied = false;
};

// The 128 × 96 thumbnail of the input image, filling the box (overflow clipped), or a "photo" symbol when there
// is no image.
class WidgetTextInputPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit WidgetTextInputPreviewView(QWidget *parent);
    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    bool showsPlaceholder() const { return m_image.isNull() || m_image.width() <= 0 || m_image.height() <= 0; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
