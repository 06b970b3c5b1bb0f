#include "Windows/KeyNames.h"

#include "Core/ModifierFlags.h"

#include <QStringList>

#include <array>

namespace KeyNames {

namespace {

// Indexed by virtual key code 0–126; nullptr where the code has no name.
constexpr std::array<const char *, 127> keyCodeSymbols = {
    "a", "s", "d", "f", "h", "g", "z", "x", "c", "v",                          // 0–9
    nullptr,                                                                   // 10
    "b", "q", "w", "e", "r", "y", "t",                                         // 11–17
    "1", "2", "3", "4", "6", "5", "=", "9", "7", "-", "8", "0",                // 18–29
    "]", "o", "u", "[", "i", "p",                                              // 30–35
    "\u21A9",                                                                  // 36 Return
    "l", "j", "'", "k", ";",                                                   // 37–41
    "\\",                                                                      // 42
    ",", "/", "n", "m", ".",                                                   // 43–47
    "\u21E5", "\u2423",                                                        // 48 Tab, 49 Space
    "`",                                                                       // 50
    "\u232B", "\u2324", "\u238B",                                              // 51 Delete, 52 Enter, 53 Escape
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,    // 54–61
    nullptr, nullptr, nullptr,                                                 // 62–64
    ".", nullptr, "*", nullptr, "+", nullptr,                                  // 65–70
    "\u2327",                                                                  // 71 keypad Clear
    nullptr, nullptr, nullptr,                                                 // 72–74
    "/", "\u21A9", nullptr, "-", nullptr, nullptr,                             // 75–80
    "=", "0", "1", "2", "3", "4", "5", "6", "7",                               // 81–89
    nullptr, "8", "9", nullptr, nullptr, nullptr,                              // 90–95
    "f5", "f6", "f7", "f3", "f8", "f9",                                        // 96–101
    nullptr, "f11", nullptr, "f13", "f16", "f14",                              // 102–107
    nullptr, "f10", nullptr, "f12", nullptr, "f15",                            // 108–113
    "help", "home", "pageup", "\u2326", "f4", "end", "f2", "pagedown", "f1",   // 114–122
    "\u2190", "\u2192", "\u2193", "\u2191",                                    // 123–126
};

} // namespace

QString modifierString(quint64 modifiers)
{
    static const std::array<std::pair<quint64, const char *>, 4> order = {{
        {ModifierFlag::control, "\u2303"},
        {ModifierFlag::option, "\u2325"},
        {ModifierFlag::command, "\u2318"},
        {ModifierFlag::shift, "\u21E7"},
    }};
    QStringList symbols;
    for (const auto &[flag, symbol] : order)
        if (modifiers & flag)
            symbols.append(QString::fromUtf8(symbol));
    return symbols.join(QStringLiteral(" + "));
}

std::optional<QString> keyCodeToCharacter(quint16 keyCode)
{
    if (keyCode >= keyCodeSymbols.size() || !keyCodeSymbols[keyCode])
        return std::nullopt;
    return QString::fromUtf8(keyCodeSymbols[keyCode]);
}

QString hotkeyDisplayString(quint64 modifiers, std::optional<quint16> keyCode)
{
    const QString modifierText = modifierString(modifiers);
    const std::optional<QString> name = keyCode ? keyCodeToCharacter(*keyCode) : std::nullopt;
    if (!name)
        return modifierText;
    const QString key = name->toUpper();
    return modifierText.isEmpty() ? key : modifierText + QLatin1Char('+') + key;
}

} // namespace KeyNames
