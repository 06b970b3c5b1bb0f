#include "Windows/KeyNames.h"

#include "Core/ModifierFlags.h"

#include <QStringList>

#include <array>

namespace KeyNames {

namespace {

// Indexed by virtual key code 0–126; nullptr where the code has no name. The keypad's keys read as the main
// keyboard's ones.
constexpr std::array<const char *, 127> keyCodeNames = {
    "A", "S", "D", "F", "H", "G", "Z", "X", "C", "V",                                  // 0–9
    nullptr,                                                                           // 10
    "B", "Q", "W", "E", "R", "Y", "T",                                                 // 11–17
    "1", "2", "3", "4", "6", "5", "=", "9", "7", "-", "8", "0",                        // 18–29
    "]", "O", "U", "[", "I", "P",                                                      // 30–35
    "Return",                                                                          // 36
    "L", "J", "'", "K", ";",                                                           // 37–41
    "\\",                                                                              // 42
    ",", "/", "N", "M", ".",                                                           // 43–47
    "Tab", "Space",                                                                    // 48–49
    "`",                                                                               // 50
    "Backspace", "Enter", "Esc",                                                       // 51–53
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,            // 54–61
    nullptr, nullptr, nullptr,                                                         // 62–64
    ".", nullptr, "*", nullptr, "+", nullptr,                                          // 65–70
    "Clear",                                                                           // 71
    nullptr, nullptr, nullptr,                                                         // 72–74
    "/", "Enter", nullptr, "-", nullptr, nullptr,                                      // 75–80
    "=", "0", "1", "2", "3", "4", "5", "6", "7",                                       // 81–89
    nullptr, "8", "9", nullptr, nullptr, nullptr,                                      // 90–95
    "F5", "F6", "F7", "F3", "F8", "F9",                                                // 96–101
    nullptr, "F11", nullptr, "F13", "F16", "F14",                                      // 102–107
    nullptr, "F10", nullptr, "F12", nullptr, "F15",                                    // 108–113
    "Insert", "Home", "Page Up", "Delete", "F4", "End", "F2", "Page Down", "F1",       // 114–122
    "Left", "Right", "Down", "Up",                                                     // 123–126
};

} // namespace

QString modifierString(quint64 modifiers)
{
    static const std::array<std::pair<quint64, const char *>, 4> order = {{
        {ModifierFlag::control, "Ctrl"},
        {ModifierFlag::option, "Alt"},
        {ModifierFlag::shift, "Shift"},
        {ModifierFlag::command, "Super"},
    }};
    QStringList names;
    for (const auto &[flag, name] : order)
        if (modifiers & flag)
            names.append(QString::fromLatin1(name));
    return names.join(QLatin1Char('+'));
}

std::optional<QString> keyName(quint16 keyCode)
{
    if (keyCode >= keyCodeNames.size() || !keyCodeNames[keyCode])
        return std::nullopt;
    return QString::fromLatin1(keyCodeNames[keyCode]);
}

QString hotkeyDisplayString(quint64 modifiers, std::optional<quint16> keyCode)
{
    const QString modifierText = modifierString(modifiers);
    const std::optional<QString> name = keyCode ? keyName(*keyCode) : std::nullopt;
    if (!name)
        return modifierText;
    return modifierText.isEmpty() ? *name : modifierText + QLatin1Char('+') + *name;
}

} // namespace KeyNames
