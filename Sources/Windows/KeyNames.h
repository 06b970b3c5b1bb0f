#pragma once

#include <QString>

#include <optional>

// The text form of hotkeys, in the notation of Linux desktops: modifier names in the fixed order Ctrl, Alt,
// Shift, Super, then the key, all joined by "+" ("Alt+Space", "Ctrl+Alt+V", "Ctrl+Page Up"). Key names are
// the keyboard's own labels and read the same in every language. Pure; any thread.
namespace KeyNames {

// The names of the modifiers present, joined by "+"; other bits add nothing; no modifier gives "".
QString modifierString(quint64 modifiers);
// The name of a key by stored virtual key code ("A", "Space", "F5", "Page Up"); nothing for codes above 126
// and codes without a name.
std::optional<QString> keyName(quint16 keyCode);
// "Alt+Space", "Shift+Super+K", "Ctrl+Alt", "F5", "Ctrl+Page Up"; only the modifiers when the key has no name.
QString hotkeyDisplayString(quint64 modifiers, std::optional<quint16> keyCode);

} // namespace KeyNames
