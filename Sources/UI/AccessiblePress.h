#pragma once

#include <QAccessible>

#include <functional>

class QWidget;

// Makes a control the program draws itself (a row, a card, a pill, a switch) readable and pressable by screen
// readers: it gets a role, and a press action that does what a click on it does. Its name is its accessible name
// (set by the control, from the translation tables). Call it where the control is made, before anything asks for
// its accessibility; the press runs on the main thread, as a click does.
namespace AccessiblePress {

struct Behaviour {
    QAccessible::Role role = QAccessible::Button;
    // What a click does.
    std::function<void()> press;
    // For a switch or a tab: whether it is on (or chosen) now. Without it the control is not checkable.
    std::function<bool()> isChecked = {};
    // Whether a click would do anything now; without it, the widget's own enabled state.
    std::function<bool()> isAvailable = {};
    // What it shows now beside its name (a pop-up's chosen option), read as its description.
    std::function<QString()> shownValue = {};
};

void make(QWidget *control, Behaviour behaviour);

} // namespace AccessiblePress
