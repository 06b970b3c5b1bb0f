#include "Platform/HotkeyAvailability.h"

#include "Platform/NotificationCenter.h"
#include "Platform/X11KeyboardEventTap.h"

namespace {
// The settings' modifier bits and the Space key's stored code.
constexpr quint64 kShift = 1ull << 17;
constexpr quint64 kControl = 1ull << 18;
constexpr quint64 kAlt = 1ull << 19;
constexpr quint16 kSpace = 49;
} // namespace

HotkeyAvailability &HotkeyAvailability::shared()
{
    static HotkeyAvailability instance;
    return instance;
}

void HotkeyAvailability::report(const Hotkey &hotkey, State state, std::optional<Hotkey> offer)
{
    if (state != State::takenByAnotherProgram && state != State::notOnKeyboard)
        offer.reset();
    if (hotkey == m_hotkey && state == m_state && offer == m_offer)
        return;
    m_hotkey = hotkey;
    m_state = state;
    m_offer = offer;
    NotificationCenter::defaultCenter().post(didChange);
}

QList<Hotkey> HotkeyAvailability::fallbackCandidates()
{
    return {Hotkey{kControl | kAlt, kSpace}, Hotkey{kAlt | kShift, kSpace}, Hotkey{kControl | kShift, kSpace}};
}

std::optional<Hotkey> HotkeyAvailability::firstFreeCombination(const QList<Hotkey> &candidates)
{
    for (const Hotkey &candidate : candidates) {
        if (X11KeyboardEventTap::isCombinationFree(candidate))
            return candidate;
    }
    return std::nullopt;
}
