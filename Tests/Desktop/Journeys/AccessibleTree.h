#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A program's accessibility tree read over the accessibility bus (AT-SPI), as a screen reader reads it: the journeys
// find buttons, menu entries and rows by the names the program gives them and press them through their actions,
// instead of reading words off the screen.
namespace Journeys {

// One object of the tree as read at one moment.
struct Accessible {
    QString service; // the program's connection on the accessibility bus
    QString path;    // the object's path there
    QString name;
    QString description;
    QString role;    // AT-SPI's role name: "push button", "menu item", "list item", "check box", "page tab"…
    quint64 states = 0;
    QRect extents;   // on the screen
    int depth = 0;   // 1 for a top-level window

    // AT-SPI's state numbers (AtspiStateType).
    enum State : int {
        Active = 1, Checked = 4, Enabled = 8, Expanded = 10, Focused = 12, Pressed = 20, Selected = 23,
        Sensitive = 24, Showing = 25, Visible = 30, Checkable = 41
    };
    bool has(State state) const { return states & (quint64(1) << state); }
    bool isEnabled() const { return has(Enabled) || has(Sensitive); }
    bool isChecked() const { return has(Checked); }
    bool isValid() const { return !path.isEmpty(); }
};

class AccessibleTree {
public:
    // The tree of the program running as `pid`; empty until the program has joined the accessibility bus.
    explicit AccessibleTree(qint64 pid);

    // Whether the program is on the accessibility bus.
    bool isReachable() const { return !m_service.isEmpty(); }

    // The showing objects of every top-level window, shallow ones first; hidden branches are not read. Stops at the
    // first object `matches` accepts (all of them without a filter).
    QList<Accessible> showing(const std::function<bool(const Accessible &)> &matches = {}) const;
    std::optional<Accessible> find(const std::function<bool(const Accessible &)> &matches) const;

    // The object read again (states, name, extents), or nothing once it is gone.
    std::optional<Accessible> reread(const Accessible &object) const;
    // The names of its actions ("Press", "Toggle", "SetFocus"…), and doing one. A program's action may open a modal
    // window before it answers: an action that was sent and not refused counts as done.
    QStringList actions(const Accessible &object) const;
    bool doAction(const Accessible &object, const QString &action) const;
    // The beginning of the object's text (its first 64 Ki characters), for objects with a text interface (text
    // fields, labels, documents).
    QString text(const Accessible &object) const;

    // The showing objects as lines ("push button \"Play\" 40x40+10+10"), for failure messages.
    QString describe() const;

private:
    QString m_service;
};

} // namespace Journeys
