#pragma once

#include <QString>

#include <optional>

// The text form of hotkeys: modifier symbols in the fixed order ⌃ ⌥ ⌘ ⇧ (Control, Alt, Super, Shift) and key
// names by stored virtual key code. Pure; any thread.
namespace KeyNames {

// The symbols of the modifiers present, joined by " + "; other bits add nothing; no modifier gives "".
QString modifierString(quint64 modifiers);
// The lower-case name of a key code ("a", "f5", "␣"); nothing for codes above 126 and codes without a name.
std::optional<QString> keyCodeToCharacter(quint16 keyCode);
// "⌥+␣", "⌘ + ⇧+K", "⌃ + ⌥", "F5", "⌃+PAGEUP"; only the modifiers when the key has no name.
QString hotkeyDisplayString(quint64 modifiers, std::optional<quint16> keyCode);

} // namespace KeyNames
