#pragma once

#include "Platform/KeyboardEventTap.h"

#include <QList>
#include <QString>

#include <optional>

// Whether the desktop lets us hold the hotkey we watch for. On X11 another client (usually the window manager:
// Alt+Space is the window menu of openbox, GNOME, Xfce and others) may already hold a combination; then its key
// reaches that client at every press and our hotkey cannot be relied on. The hotkey monitor reports what its
// tap found; the settings window and the controller read it and say so. Main thread only.
class HotkeyAvailability {
public:
    // Posted on the default notification centre whenever the state, its hotkey or the offer changes.
    static inline const QString didChange = QStringLiteral("HotkeyAvailability.didChange");

    enum class State {
        unknown,            // not watched yet (or Vova is off)
        held,               // the tap holds the combination, or it needs no grab (a modifier alone)
        takenByAnotherProgram,
        notOnKeyboard,      // this keyboard has no such key or modifier
    };

    static HotkeyAvailability &shared();

    State state() const { return m_state; }
    // The combination the state is about.
    Hotkey hotkey() const { return m_hotkey; }
    bool isRefused() const { return m_state == State::takenByAnotherProgram || m_state == State::notOnKeyboard; }
    // A combination nobody holds, offered in place of a refused one; nothing while the hotkey is held.
    std::optional<Hotkey> offer() const { return m_offer; }

    void report(const Hotkey &hotkey, State state, std::optional<Hotkey> offer = std::nullopt);

    // Combinations that are free on the common desktops (GNOME, KDE Plasma, Xfce, openbox), in the order they are
    // offered: Ctrl+Alt+Space, Alt+Shift+Space, Ctrl+Shift+Space.
    static QList<Hotkey> fallbackCandidates();
    // The first of `candidates` that no client of this display holds, tried by grabbing it for a moment; nothing
    // when none is free or there is no display. Blocks for a few round trips.
    static std::optional<Hotkey> firstFreeCombination(const QList<Hotkey> &candidates);

private:
    HotkeyAvailability() = default;

    State m_state = State::unknown;
    Hotkey m_hotkey;
    std::optional<Hotkey> m_offer;
};
