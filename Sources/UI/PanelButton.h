#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <functional>

// The standard text button: a rounded (radius 8) fill with a 1-point hairline border and a centred title.
// Owners may change the four look fields and then call refresh(); refresh() also applies the enabled state
// (a disabled button shows its background at alpha 0.5 and its title at alpha 0.45). Made directly or
// through the PanelStyle factories.
class PanelButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PanelButton(const QString &title, std::function<void()> action = {}, QWidget *parent = nullptr);

    QColor normalBackground;
    QColor hoverBackground;
    QColor titleColor;
    QFont titleFont;

    void refresh();
    void setAction(std::function<void()> action);

    bool hovering() const { return m_hovering; }
    // Normally driven by the pointer; settable so a picture of the hovered look can be taken.
    void setHovering(bool hovering);

    // What refresh() resolved: the fill and the title colour in use.
    QColor currentBackground() const { return m_background; }
    QColor currentTitleColor() const { return m_titleColor; }
    QColor borderColor() const { return m_borderColor; }
    qreal borderWidth() const { return m_borderWidth; }
    // The border of the look; width 0 draws none.
    void setBorder(const QColor &color, qreal width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::function<void()> m_action;
    bool m_hovering = false;
    QColor m_background;
    QColor m_titleColor;
    QColor m_borderColor;
    qreal m_borderWidth = 1;
};
