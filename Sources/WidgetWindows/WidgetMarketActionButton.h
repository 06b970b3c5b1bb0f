#pragma once

#include <QAbstractButton>
#include <QColor>

class PanelCenteredTextView;

// The rounded button of market rows and of the detail page, in four looks; what it says follows the look
// ("Install", "Installed", "Update", "Remove", translated). Set the style, then applyAppearance(). It acts on
// the first click even in an inactive window; `clicked` reports a click once.
class WidgetMarketActionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { install, installed, update, remove };

    explicit WidgetMarketActionButton(QWidget *parent = nullptr);

    Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; }
    void applyAppearance();

    // The look in force (after the last applyAppearance()).
    QString title() const;
    QColor titleColor() const { return m_titleColor; }
    QColor background() const { return m_background; }
    QColor borderColor() const { return m_borderColor; }
    qreal borderWidth() const { return m_borderWidth; }
    // The width a row gives the button in this style.
    static int rowWidth(Style style);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Style m_style = Style::install;
    PanelCenteredTextView *m_titleView = nullptr;
    QColor m_titleColor;
    QColor m_background;
    QColor m_borderColor;
    qreal m_borderWidth = 0;
};
