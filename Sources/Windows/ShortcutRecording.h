#pragma once

#include <QString>

#include <optional>

// One recording of the custom hotkey: fed every modifier change and key press of the recording, as the masked
// modifier bits (Core/ModifierFlags.h) and the stored key code, it gathers up to three keys and says when the
// shortcut is complete. A key press completes it with the modifiers held; releasing every modifier after at least
// one was pressed completes a modifier-only shortcut. Escape cancels, and so does the key whose code is 0 (A):
// 0 is what the settings store for "no key", so a shortcut on it would silently become its modifiers alone.
// Pure; a new recording starts with a new object.
class ShortcutRecording {
public:
    enum class Outcome { continues, completed, cancelled };

    static constexpr quint16 escapeKeyCode = 53;

    Outcome handle(quint64 modifiers, std::optional<quint16> keyCode);

    quint64 modifiers() const { return m_modifiers; }
    std::optional<quint16> keyCode() const { return m_keyCode; }
    // The gathered shortcut as the field shows it ("Ctrl+Alt", "Alt+Space").
    QString displayText() const;

private:
    quint64 m_modifiers = 0;
    std::optional<quint16> m_keyCode;
};
