#pragma once

#include "UI/ActionMenuEntry.h"
#include "UI/LayerAnimation.h"

#include <QColor>
#include <QWidget>

#include <functional>

class AnimationTicker;
class PanelCenteredTextView;

// One row of an action menu in one of three looks: the plain context look (title, shortcut, "›"), the plain
// look of the toolbar's "more" menu (softer colours, animated highlight), and the widget look (drawn title,
// credit badge, chevron). The menu panel sets its frame and callbacks.
class ActionMenuRow : public QWidget {
    Q_OBJECT
public:
    ActionMenuRow(const ActionMenuEntry &entry, bool usesMoreStyle, bool usesWidgetMenuStyle, const QRect &frame,
                  QWidget *parent = nullptr);

    const ActionMenuEntry &entry() const { return m_entry; }
    bool usesMoreStyle() const { return m_usesMoreStyle; }
    bool usesWidgetMenuStyle() const { return m_usesWidgetMenuStyle; }
    bool isHighlighted() const { return m_isHighlighted; }
    void setHighlighted(bool highlighted);
    bool showsChevron() const;
    // The width a row in the plain looks needs to show its title and shortcut whole.
    static qreal plainWidth(const ActionMenuEntry &entry, bool usesMoreStyle);

    std::function<void(ActionMenuRow *)> onHover;
    std::function<void(ActionMenuRow *)> onActivate;

    // The colours in use after the last change.
    QColor titleColor() const;
    QColor shortcutColor() const;
    QColor backgroundColor() const;
    qreal rowAlpha() const { return m_usesWidgetMenuStyle && !m_entry.enabled ? 0.55 : 1.0; }
    QColor badgeTextColor() const { return m_badgeText; }
    // The badge's frame, empty without a credit cost.
    QRect badgeFrame() const;
    const AnimatedLayer &layer() const { return m_layer; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void applyColors();
    void paintPlain(QPainter &painter);
    void paintWidget(QPainter &painter);

    ActionMenuEntry m_entry;
    bool m_usesMoreStyle = false;
    bool m_usesWidgetMenuStyle = false;
    bool m_isHighlighted = false;
    AnimatedLayer m_layer;
    AnimationTicker *m_ticker = nullptr;
    QWidget *m_creditBadge = nullptr;
    PanelCenteredTextView *m_creditLabel = nullptr;
    QColor m_badgeBackground;
    QColor m_badgeText;
};
