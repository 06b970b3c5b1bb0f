#pragma once

#include <QObject>

class QWidget;

// Gives a frameless top-level window its rounded corners. With a compositor the window is translucent and paints
// its own rounded fill; without one (Xvfb, window managers that do not composite) translucency would show black,
// so the window stays opaque and is cut to its rounded shape, kept up to date as it resizes. Created with the
// window as QObject parent, before the window is first shown.
class RoundedWindowShape : public QObject {
    Q_OBJECT
public:
    RoundedWindowShape(QWidget *window, qreal cornerRadius);

    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }
    bool isTranslucent() const { return m_translucent; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateMask();

    QWidget *m_window = nullptr;
    bool m_translucent = false;
    qreal m_cornerRadius = 0;
};
