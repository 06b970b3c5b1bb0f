#pragma once

#include <QObject>
#include <QPointF>

#include <functional>
#include <optional>

class QWidget;

// Makes a widget the title bar of its frameless window: a left press that then moves `dragThreshold` pixels with the
// button held hands the window to the window manager to move, and a left double click zooms the window. The move
// waits for the pointer to move: started on the press, the manager's grab would swallow the second click of a double
// click, and a tap whose release comes in the same instant (as touchpads send it) could reach the server before the
// grab, leaving the window moving with the pointer although no button is held. Installed on the bar as an event
// filter, it takes the bar's presses, moves, releases and double clicks, and those its children leave to it.
class TitlebarMover : public QObject {
public:
    static constexpr int dragThreshold = 3;

    // Installs a mover on `bar`, owned by it. `zoom` runs on a double click; none: the window toggles between
    // maximized and normal.
    static void install(QWidget *bar, std::function<void()> zoom = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TitlebarMover(QWidget *bar, std::function<void()> zoom);

    std::function<void()> m_zoom;
    std::optional<QPointF> m_pressedAt;
};
