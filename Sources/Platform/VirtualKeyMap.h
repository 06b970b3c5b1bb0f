#pragma once

#include <QtGlobal>

#include <optional>

// The hotkey settings name keys by virtual key codes (Space 49, C 8, Escape 53, …) and modifiers by the bits of
// App/ModifierFlags.h. This maps X keysyms to those codes and back, and says which keysyms are modifier keys.
// A key without a code here can never be part of a hotkey. Pure; any thread.
namespace VirtualKeyMap {

enum class Modifier {
    none,
    shift,
    control,
    option,  // Alt (and Meta, which shares its key)
    command, // Super (and Hyper)
    other,   // Caps Lock, Num Lock, AltGr and the like: modifier keys that are not part of the hotkey model
};

std::optional<quint16> virtualKey(quint32 keysym);
// The keysym a key code is grabbed by; the unshifted symbol (for letters the lower-case one).
std::optional<quint32> keysym(quint16 virtualKey);

Modifier modifier(quint32 keysym);
// The modifier bit of a modifier key (0 for none and other).
quint64 flag(Modifier modifier);

} // namespace VirtualKeyMap
