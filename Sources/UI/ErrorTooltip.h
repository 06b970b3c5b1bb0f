#pragma once

#include "Platform/Dispatch.h"
#include "UI/FloatingPanel.h"

class ToastPanelContent;

// The transient error of the hotkey flow, which has no window of its own: a small card with the error badge
// beside the pointer, above other windows, gone after 3 seconds. It never takes focus and never activates the
// application. One per process.
class ErrorTooltip : public FloatingPanel {
    Q_OBJECT
public:
    ErrorTooltip();
    ~ErrorTooltip() override;

    static constexpr double autoHideDelay = 3.0;
    static inline const QPointF offset{20, -20};

    // `message` is already translated; `point` is in desktop coordinates (the pointer when the hotkey was
    // pressed). Shows or replaces the message beside the point and restarts the timer: 3 seconds, or `duration`
    // for a message that takes longer to read.
    void show(const QString &message, const QPointF &point, double duration = autoHideDelay);
    // Cancels the timer and fades the tooltip out when it is shown. Safe at any time.
    void hide();

    ToastPanelContent *content() const { return m_content; }
    bool isHidePending() const { return m_autoHide.isPending(); }

    // The tooltip's size for a message: 200…420 wide, 48…200 high.
    static QSizeF sizeFor(const QString &message);

private:
    ToastPanelContent *m_content = nullptr;
    Dispatch::DelayedCall m_autoHide;
    quint64 m_shows = 0;
};
