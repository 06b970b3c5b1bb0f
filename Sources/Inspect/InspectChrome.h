#pragma once

#include "UI/LayerAnimation.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

class AnimationTicker;

// The icon button of the inspector's toolbar (the video compare window builds its toolbar and mute buttons from
// it too). Two looks: the standard one, and the toolbar tile (`usesVexlaStyle`) with its own backgrounds, border
// and tints. It shows a symbol from the application's artwork, or a design icon that replaces the symbol; either
// is drawn as a mask in the current tint. The first click on an inactive window acts at once.
class InspectToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    InspectToolbarButton(const QString &symbol, const QString &tooltip, QWidget *parent = nullptr);

    void setSymbol(const QString &name);
    QString currentSymbolName() const { return m_currentSymbolName; }
    void setDesignIconName(const std::optional<QString> &name);
    std::optional<QString> designIconName() const { return m_designIconName; }
    // Changes under 0.5 are ignored; otherwise the image is rebuilt at the new size.
    void setSymbolPointSize(qreal size);
    qreal symbolPointSize() const { return m_symbolPointSize; }
    void setActive(bool active);
    bool isActive() const { return m_isActive; }
    void setUsesVexlaStyle(bool uses);
    bool usesVexlaStyle() const { return m_usesVexlaStyle; }
    void setBorderlessVexlaTile(bool borderless);
    bool isBorderlessVexlaTile() const { return m_isBorderlessVexlaTile; }
    void setEnabled(bool enabled);
    void setCornerRadius(qreal radius);

    // The current look, as the last restyle left it.
    QColor backgroundColor() const { return m_background; }
    QColor borderColor() const { return m_borderColor; }
    qreal borderWidth() const { return m_borderWidth; }
    qreal alpha() const { return m_alpha; }
    // The scale the press feedback draws the button at now (1 at rest).
    qreal pressScale() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateDesignIconSize();
    void updateAppearance();

    bool m_isActive = false;
    bool m_usesVexlaStyle = false;
    bool m_isBorderlessVexlaTile = false;
    qreal m_symbolPointSize = 18;
    QString m_currentSymbolName;
    std::optional<QString> m_designIconName;
    QString m_shownArtwork;
    qreal m_cornerRadius = 5;
    QColor m_background = Qt::transparent;
    QColor m_tint;
    QColor m_borderColor = Qt::transparent;
    qreal m_borderWidth = 0;
    qreal m_alpha = 1;
    // The press feedback, drawn by the button itself: a graphics effect here would sit inside the toolbar's own
    // fade, and Qt draws such nested effects in the wrong place or not at all.
    AnimatedLayer m_pressLayer;
    AnimationTicker *m_pressTicker = nullptr;
};

// The transparent strip along the top of the inspector: a drag moves the window, a double click zooms it
// (TitlebarMover).
class VexlaInspectTitlebar : public QWidget {
    Q_OBJECT
public:
    explicit VexlaInspectTitlebar(QWidget *parent = nullptr);
};

// A plain view that never takes the mouse, for shades, borders and marks laid over the canvas. It fills itself
// with its colour, draws its border and rounds its corners as set.
class InspectNonHitTestingView : public QWidget {
    Q_OBJECT
public:
    explicit InspectNonHitTestingView(QWidget *parent = nullptr);

    void setFillColor(const QColor &color);
    void setBorder(const QColor &color, qreal width);
    void setCornerRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill = Qt::transparent;
    QColor m_border = Qt::transparent;
    qreal m_borderWidth = 0;
    qreal m_cornerRadius = 0;
};
