#include "Windows/ShortcutRecording.h"

#include "Core/ModifierFlags.h"
#include "Windows/KeyNames.h"

#include <bit>

namespace {

constexpr quint64 countedModifiers =
    ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option | ModifierFlag::command;

} // namespace

ShortcutRecording::Outcome ShortcutRecording::handle(quint64 modifiers, std::optional<quint16> keyCode)
{
    modifiers &= ModifierFlag::deviceIndependentMask;
    if (keyCode && (*keyCode == escapeKeyCode || *keyCode == 0))
        return Outcome::cancelled;
    if (!keyCode && (modifiers & countedModifiers) == 0) {
        // Everything released: a shortcut only once something was pressed.
        if ((m_modifiers & countedModifiers) == 0 && !m_keyCode)
            return Outcome::continues;
        return Outcome::completed;
    }
    const int keys = std::popcount(modifiers & countedModifiers) + (keyCode ? 1 : 0);
    if (keys >= 4)
        return Outcome::continues;
    m_modifiers |= modifiers;
    if (keyCode) {
        m_keyCode = keyCode;
        return Outcome::completed;
    }
    return Outcome::continues;
}

QString ShortcutRecording::displayText() const
{
    return KeyNames::hotkeyDisplayString(m_modifiers, m_keyCode);
}
