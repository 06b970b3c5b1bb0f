#include "Core/ModifierFlags.h"
#include "Windows/KeyNames.h"
#include "Windows/ShortcutRecording.h"

#include <gtest/gtest.h>

using namespace ModifierFlag;

TEST(KeyNames, DisplayStrings)
{
    struct Row {
        const char *name;
        quint64 modifiers;
        std::optional<quint16> keyCode;
        const char *expected;
    } rows[] = {
        {"alt space", option, 49, "Alt+Space"},
        {"super shift K, modifiers in the fixed order", command | shift, 40, "Shift+Super+K"},
        {"modifiers only", option | control, std::nullopt, "Ctrl+Alt"},
        {"every modifier", command | shift | option | control, 9, "Ctrl+Alt+Shift+Super+V"},
        {"function key alone", 0, 96, "F5"},
        {"page up", control, 116, "Ctrl+Page Up"},
        {"nothing", 0, std::nullopt, ""},
        {"code past the table", option, 127, "Alt"},
        {"code without a name", option, 10, "Alt"},
        {"caps lock and function bits are not shown", option | capsLock | function | numericPad, 123, "Alt+Left"},
        {"backspace", 0, 51, "Backspace"},
        {"escape", control, 53, "Ctrl+Esc"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(KeyNames::hotkeyDisplayString(row.modifiers, row.keyCode), QString::fromUtf8(row.expected))
            << row.name;
    EXPECT_EQ(KeyNames::keyName(42), QStringLiteral("\\"));
    EXPECT_EQ(KeyNames::keyName(54), std::nullopt);
    int named = 0;
    for (quint16 code = 0; code < 127; ++code)
        named += KeyNames::keyName(code) ? 1 : 0;
    EXPECT_EQ(named, 97);
}

TEST(ShortcutRecording, GathersModifiersAndEndsOnAKeyOrOnRelease)
{
    using Outcome = ShortcutRecording::Outcome;
    {
        ShortcutRecording recording;
        EXPECT_EQ(recording.handle(option, std::nullopt), Outcome::continues);
        EXPECT_EQ(recording.handle(option, 49), Outcome::completed);
        EXPECT_EQ(recording.modifiers(), option);
        EXPECT_EQ(recording.keyCode(), 49);
        EXPECT_EQ(recording.displayText(), QStringLiteral("Alt+Space"));
    }
    {
        // Control, then Alt, then both released: a modifier-only shortcut.
        ShortcutRecording recording;
        EXPECT_EQ(recording.handle(control, std::nullopt), Outcome::continues);
        EXPECT_EQ(recording.handle(control | option, std::nullopt), Outcome::continues);
        EXPECT_EQ(recording.handle(option, std::nullopt), Outcome::continues);
        EXPECT_EQ(recording.handle(0, std::nullopt), Outcome::completed);
        EXPECT_EQ(recording.modifiers(), control | option);
        EXPECT_EQ(recording.keyCode(), std::nullopt);
    }
    {
        // Nothing pressed yet: a release keeps the recording open.
        ShortcutRecording recording;
        EXPECT_EQ(recording.handle(0, std::nullopt), Outcome::continues);
    }
    {
        // Four keys are dropped; releasing then stores the three modifiers.
        ShortcutRecording recording;
        recording.handle(control | option | command, std::nullopt);
        EXPECT_EQ(recording.handle(control | option | command, 40), Outcome::continues);
        EXPECT_EQ(recording.keyCode(), std::nullopt);
        EXPECT_EQ(recording.handle(0, std::nullopt), Outcome::completed);
        EXPECT_EQ(recording.displayText(), QStringLiteral("Ctrl+Alt+Super"));
    }
    {
        // The low device-specific bits never reach the stored flags.
        ShortcutRecording recording;
        EXPECT_EQ(recording.handle(shift | 0x102, 51), Outcome::completed);
        EXPECT_EQ(recording.modifiers(), shift);
    }
}

TEST(ShortcutRecording, EscapeAndTheKeyWithCodeZeroCancel)
{
    using Outcome = ShortcutRecording::Outcome;
    ShortcutRecording escape;
    escape.handle(control, std::nullopt);
    EXPECT_EQ(escape.handle(control, ShortcutRecording::escapeKeyCode), Outcome::cancelled);
    // Super+A would be stored as key code 0, which reads back as "no key".
    ShortcutRecording superA;
    EXPECT_EQ(superA.handle(command, std::nullopt), Outcome::continues);
    EXPECT_EQ(superA.handle(command, 0), Outcome::cancelled);
}
