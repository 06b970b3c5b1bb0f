#pragma once

#include "Platform/Dispatch.h"
#include "UI/FloatingPanel.h"
#include "UI/ToastPanelContent.h"

#include <functional>
#include <optional>

// The transient message of a window: a dark card centred over the window (or over the part of it its room names,
// clear of its controls), as a child window of it, with a kind badge, a bold first line and an optional grey detail,
// always tall enough for its whole text. It fades in, stays 1.4 s (3.0 s with a detail) unless told otherwise,
// counted from the end of the fade, and fades out; a new message replaces the shown one. It never takes focus or
// clicks. Each window that shows toasts owns one and reuses it. Also shows the image inspector's shortcut card.
class InspectToastWindow : public FloatingPanel {
    Q_OBJECT
public:
    InspectToastWindow();
    ~InspectToastWindow() override;

    using QWidget::show;
    // `message` is already translated: its first line is the title, the rest the detail. Without a kind it is
    // inferred from the first line; without a duration it is 1.4 s, or 3.0 s with a detail.
    void show(const QString &message, std::optional<ToastKind> kind, QWidget *over,
              std::optional<double> duration = std::nullopt);
    // Shows the panel at `size` centred over the window for `duration` seconds.
    void present(const QSizeF &size, QWidget *over, double duration);
    // The shortcut card: 440 × 402 for 7 seconds.
    void showShortcuts(QWidget *over);
    // The part of the window a toast lies in, in the window's coordinates: the window keeps its controls (title
    // buttons, toolbars, bars along its edges) outside it. None (the default): the whole window.
    void setRoom(std::function<QRect()> room) { m_room = std::move(room); }
    // A message the user must read whole (what a request left out): unlike show(), the card fits the whole text
    // whatever the size of the window (up to `wholeWidth` wide, as high as the text needs, on the screen) and stays
    // long enough to read it.
    void showWhole(const QString &message, QWidget *over);

    ToastPanelContent *content() const { return m_content; }
    // Whether the shown card will go by itself: its time runs once it has faded in.
    bool isHidePending() const { return m_hide.isPending(); }

    struct Layout {
        QString title;
        std::optional<QString> detail;
        ToastKind kind = ToastKind::Info;
        QSizeF size;
        double duration = 1.4;
    };
    // What show() does with a message over a window whose frame is `windowSize` and whose room for toasts is
    // `roomWidth` wide (none: the window's width). The card is as wide as its text needs, up to half the window
    // (at least 360, so a small window's message stays readable) and never wider than the room less its margins
    // (but at least 200); it is as tall as its whole wrapped text.
    static Layout layout(const QString &message, std::optional<ToastKind> kind, const QSizeF &windowSize,
                         std::optional<double> duration = std::nullopt, std::optional<qreal> roomWidth = std::nullopt);
    // Where a toast of `size` lies: centred in `room` (screen coordinates); one taller than the room starts at its
    // top, so the controls above it stay clear; always within `screen`, 8 from its edges where it fits.
    static QPoint placement(const QSizeF &size, const QRect &room, const QRect &screen);
    // What showWhole() does with a message.
    static Layout wholeLayout(const QString &message);
    static constexpr qreal wholeWidth = 560;
    // Seconds to read a text: a second and a half, and a little more for each character (more for a Chinese one).
    static double readingTime(const QString &text);
    // `success` for a first line with "✓" that does not speak of copying; otherwise `info`.
    static ToastKind inferKind(const QString &firstLine);

private:
    void showCard(const Layout &toast, QWidget *over);
    void hideNow();
    // The room in screen coordinates over this window.
    QRect roomOnScreen(QWidget *window) const;

    ToastPanelContent *m_content = nullptr;
    Dispatch::DelayedCall m_hide;
    quint64 m_presentations = 0;
    std::function<QRect()> m_room;
};
