#pragma once

#include <QEasingCurve>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class ChildWindowFollower;
class QVariantAnimation;
class RoundedWindowShape;

// The base of the kit's borderless panels (menus, toasts, the error tooltip): a tool window that never takes
// keyboard focus and never activates the application when shown or clicked. With a compositor it is
// translucent with rounded corners and fades; without one (Xvfb, plain window managers) it is an opaque window
// cut to its rounded shape, and alpha changes keep their timing but show at once.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    // `floating` keeps the panel above ordinary windows; otherwise it only stays above its parent window.
    explicit FloatingPanel(bool floating, QWidget *parent = nullptr);
    ~FloatingPanel() override;

    void setCornerRadius(qreal radius);
    qreal cornerRadius() const;
    bool isTranslucent() const;

    qreal alpha() const { return m_alpha; }
    void setAlpha(qreal alpha);
    // Animates the alpha (and the frame, when given) over `seconds`; `completion` runs when it ends, not when a
    // newer animation replaced it.
    void animate(qreal alpha, std::optional<QRect> frame, double seconds, std::function<void()> completion = {},
                 QEasingCurve easing = QEasingCurve::InOutQuad);
    void stopAnimation();
    bool isAnimating() const;

    // Makes the panel a child window of `window`: kept above it, moved, hidden and closed with it. The panel's
    // ownership does not change.
    void attachTo(QWidget *window);
    // A panel that takes keyboard focus when the user clicks into it (so it hears Escape), yet never when shown.
    // The click that focuses it also acts. Set before the panel is first shown.
    void setTakesFocusOnClick(bool takes);
    void detach();
    QWidget *attachedWindow() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RoundedWindowShape *m_shape = nullptr;
    ChildWindowFollower *m_follower = nullptr;
    qreal m_alpha = 1;
    QVariantAnimation *m_animation = nullptr;
    bool m_takesFocusOnClick = false;
};
