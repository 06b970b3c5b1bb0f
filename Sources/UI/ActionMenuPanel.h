#pragma once

#include "Platform/Dispatch.h"
#include "UI/ActionMenuEntry.h"
#include "UI/FloatingPanel.h"
#include "UI/LayerAnimation.h"

#include <QPointer>

class ActionMenuRow;
class LayerEffect;

// The popup menu of the image inspector and the video compare window: a small dark panel of rows. Rows with a
// submenu open a further panel beside them when the pointer rests on them; the open panels form a chain that
// acts as one menu: Escape, a click outside every panel of the chain, the application losing the active state,
// or choosing a command closes the whole chain. It never takes keyboard focus.
//
// A panel is shown once: after its dismissal it deletes itself, so owners hold it in a QPointer and make a
// new one for every opening.
class ActionMenuPanel : public FloatingPanel {
    Q_OBJECT
public:
    enum class Style { Context, More };

    ActionMenuPanel(const QList<ActionMenuEntry> &entries, Style style,
                    const std::optional<QString> &widgetMenuHeading = std::nullopt);
    ~ActionMenuPanel() override;

    // Shows the panel with its top-left corner at the desktop point; without a parent this is a top-level menu
    // and the chain's monitors start.
    void present(const QPointF &point, ActionMenuPanel *parent = nullptr);
    // Shows a top-level panel with its top-right corner 8 points below the point (the toolbar's "more" menu).
    void presentBelowToolbar(const QPointF &point);
    // Closes this panel and every submenu below it. Safe to call repeatedly and on a panel never shown.
    void dismissChain();

    // Runs when the panel, having been on screen, is dismissed.
    std::function<void()> onDismiss;

    // The press feedback of a toolbar "more" button.
    static void animateMoreButtonPress(QWidget *button);
    static KeyframeAnimation moreButtonPressAnimation();

    const QList<ActionMenuEntry> &entries() const { return m_entries; }
    Style style() const { return m_style; }
    bool isWidgetMenu() const { return m_isWidgetMenu; }
    QSize menuSize() const { return m_menuSize; }
    const QList<ActionMenuRow *> &rows() const { return m_rows; }
    ActionMenuPanel *childPanel() const { return m_childPanel; }
    ActionMenuPanel *parentPanel() const { return m_parentPanel; }
    bool isDismissing() const { return m_isDismissing; }
    bool isSubmenuPending() const { return m_submenuOpening.isPending(); }
    QWidget *contentView() const { return m_content; }
    LayerEffect *contentEffect() const { return m_contentEffect; }

    static constexpr double submenuDelay = 0.15;
    static constexpr double exitDuration = 0.27;

    // The row of this panel at a point of its content, or none (a separator or a margin).
    ActionMenuRow *rowAt(const QPoint &contentPoint) const;
    // Handles a row being pointed at, or chosen (a click or the accessibility press).
    void hoverRow(ActionMenuRow *row);
    void chooseRow(ActionMenuRow *row);

    // Where a panel of `size` presented at `point` goes inside a screen's visible frame.
    static QPointF placedOrigin(const QPointF &origin, const QSizeF &size, const std::optional<QRectF> &visibleFrame);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(const std::optional<QString> &heading);
    void openSubmenu(ActionMenuRow *row);
    void installMonitors();
    void removeMonitors();
    void orderOut();
    void placeAndShow(QPointF origin);
    ActionMenuPanel *root();
    ActionMenuPanel *panelAt(const QPoint &globalPoint);

    QList<ActionMenuEntry> m_entries;
    Style m_style;
    bool m_isWidgetMenu = false;
    QSize m_menuSize;
    QWidget *m_content = nullptr;
    LayerEffect *m_contentEffect = nullptr;
    QList<ActionMenuRow *> m_rows;
    QPointer<ActionMenuPanel> m_childPanel;
    QPointer<ActionMenuPanel> m_parentPanel;
    bool m_monitoring = false;
    QMetaObject::Connection m_stateConnection;
    Dispatch::DelayedCall m_submenuOpening;
    Dispatch::DelayedCall m_exitOrderOut;
    bool m_isDismissing = false;
    bool m_wasShown = false;
};
