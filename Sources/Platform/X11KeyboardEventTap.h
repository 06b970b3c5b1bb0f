#pragma once

#include "Platform/KeyboardEventTap.h"

#include <memory>

// The keyboard tap of an X11 session. It opens its own X connection, serviced by the thread
// "com.tobrel.keyboard-tap":
// - XInput 2.1 raw key events, selected on the root window for every master device, report the keys of every
//   application to the key model, whichever window has the focus and whoever grabs the keyboard.
// - The hotkey's key is held back by a passive XGrabKey on the root window for the required modifiers with every
//   combination of the optional ones and of the lock keys. The grab is synchronous: each key event that reaches
//   the tap while the grab is active freezes the keyboard until the owner's answer is applied, either swallowed
//   (the grab goes on) or handed to the focused window as if the grab had not been there (which ends the grab).
// - A combination another client already grabbed (often the window manager, for Alt+Space) cannot be grabbed;
//   the tap lets go of the variants it was granted, reports it once through hotkeyRefused and keeps reporting
//   events: that client already keeps the key from the focused application.
// What an X11 tap cannot do like an event tap:
// - Only events that reach the tap through its grab can be held back: a key-down of the hotkey's key whose
//   modifiers the server does not see as held is not grabbed, and a key-up is swallowed only while the grab
//   lasts. Once another key or a modifier release has been handed on (which ends the grab), the hotkey's key-up
//   reaches the focused window.
// - While the grab lasts, the keyboard waits for the tap's answer on each event (a few microseconds of work);
//   there is no system time-out that would disable a slow tap.
class X11KeyboardEventTap : public KeyboardEventTap {
public:
    X11KeyboardEventTap();
    ~X11KeyboardEventTap() override;

    StartResult start(const Hotkey &hotkey, Callbacks callbacks) override;
    void stop() override;
    void setHotkey(const Hotkey &hotkey) override;
    void resynchronize() override;

    // Whether no client of this display holds `hotkey`: grabs it on a connection of its own and lets go at once.
    // False when it is held, cannot exist on this keyboard, or there is no display.
    static bool isCombinationFree(const Hotkey &hotkey);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
