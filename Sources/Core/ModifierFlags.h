#pragma once

#include <QtGlobal>

// Modifier bits and virtual key codes of the hotkey, as the settings store them. The bit values are those the
// settings file has always used; the X11 layer translates Shift, Control, Alt and Super to them.
namespace ModifierFlag {
constexpr quint64 capsLock = 1ull << 16;
constexpr quint64 shift = 1ull << 17;
constexpr quint64 control = 1ull << 18;
constexpr quint64 option = 1ull << 19; // Alt
constexpr quint64 command = 1ull << 20; // Super
constexpr quint64 numericPad = 1ull << 21;
constexpr quint64 help = 1ull << 22;
constexpr quint64 function = 1ull << 23;
// The device-independent part; the low 16 bits carry device-specific detail and are never compared.
constexpr quint64 deviceIndependentMask = 0xFFFF0000ull;
} // namespace ModifierFlag

namespace VirtualKey {
constexpr quint16 space = 49;
} // namespace VirtualKey
