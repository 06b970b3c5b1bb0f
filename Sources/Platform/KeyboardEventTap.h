#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One key event as the hotkey monitor sees it: a key going down or up, or a change of the held modifiers.
// Key codes are the virtual key codes of Platform/VirtualKeyMap.h, flags the modifier bits of App/ModifierFlags.h.
struct KeyboardEvent {
    enum class Type : quint32 { keyDown = 10, keyUp = 11, flagsChanged = 12 };
    Type type = Type::keyDown;
    quint16 keyCode = 0;
    quint64 flags = 0;
};

// What the keyboard holds right now: the modifier bits and the other keys that are down.
struct KeyboardState {
    quint64 flags = 0;
    QSet<quint16> keyCodes;
};

// The key combination whose key the tap keeps from the focused application.
struct Hotkey {
    quint64 modifiers = 0;
    std::optional<quint16> keyCode;

    bool operator==(const Hotkey &other) const = default;
};

// A keyboard tap watches every key press of the session on a thread of its own and lets its owner decide, event
// by event, whether the hotkey's key is kept from the focused application. Make one with createForDesktop()
// (tests make their own). start(), stop(), setHotkey() and resynchronize() are called on one thread (the main
// thread); the callbacks run on the tap's thread.
class KeyboardEventTap {
public:
    enum class GrabRefusal { heldByAnotherClient, notOnKeyboard };

    struct Callbacks {
        // Every key event; returning true asks the tap to swallow it. Called for every event the tap sees,
        // including those it cannot hold back (see the implementation's notes).
        std::function<bool(const KeyboardEvent &)> event;
        // The real state of the keyboard, read when the tap starts and when resynchronize() asks for it.
        std::function<void(const KeyboardState &)> synchronize;
        std::function<void()> loopStarted;
        std::function<void()> loopStopped;
        // The hotkey's key cannot be held back: another client holds the combination (often the window manager),
        // or this keyboard has no such key or modifier. Events are still reported. `combination` describes it for
        // the log.
        std::function<void(const QString &combination, GrabRefusal reason)> hotkeyRefused;
        // The hotkey is in place: its key is held back (or it has no key to hold). Reported after every change of
        // the hotkey or the keymap that did not end in a refusal.
        std::function<void()> hotkeyHeld;
        // A pointer button went down, in whichever window: the user is at work there.
        std::function<void()> pointerPressed;
    };

    enum class StartResult { started, noConnection, noEventSource };

    virtual ~KeyboardEventTap() = default;

    // Connects and starts the tap's thread. Calling it on a running tap is not allowed.
    virtual StartResult start(const Hotkey &hotkey, Callbacks callbacks) = 0;
    // Stops the thread and lets go of everything the tap holds; returns once that is done.
    virtual void stop() = 0;
    virtual void setHotkey(const Hotkey &hotkey) = 0;
    // Reads the keyboard's real state again and reports it through `synchronize`.
    virtual void resynchronize() = 0;

    // The tap of this desktop: X11 (see X11KeyboardEventTap).
    static std::unique_ptr<KeyboardEventTap> createForDesktop();
};
