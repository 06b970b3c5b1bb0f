#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

// The round close, minimize and zoom buttons of the program's own title bars. The kind follows from the colour
// (#ED6A5E close, #F4BF4F minimize, #61C554 zoom). The glyphs stay hidden until the pointer is over any
// button of the same container; then all of them show theirs. Made with a zero frame; the owner places it.
class TrafficLightButton : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Close, Minimize, Zoom };

    TrafficLightButton(const QColor &color, std::function<void()> action = {}, QWidget *parent = nullptr);
    ~TrafficLightButton() override;

    static inline const QString hoverNotification = QStringLiteral("TobrelTrafficLightHoverChanged");
    static Kind kind(const QColor &color);

    Kind kind() const { return m_kind; }
    void setAction(std::function<void()> action);
    bool isPressed() const { return m_isPressed; }
    bool isGlyphVisible() const { return m_glyphVisible; }
    // The disc: a square of min(width, height, 12) centred in the bounds.
    QRectF dotRect() const;
    // The glyph's strokes for a dot rectangle, in y-down coordinates.
    QList<QLineF> glyphLines(const QRectF &dot) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void postHover(bool hovering);
    void setPressed(bool pressed);

    Kind m_kind;
    QColor m_color;
    std::function<void()> m_action;
    bool m_isPressed = false;
    bool m_glyphVisible = false;
};
