#include "Platform/VirtualKeyMap.h"

#include <gtest/gtest.h>

namespace {

// Keysym values as the X protocol defines them.
struct Row {
    const char *name;
    quint32 keysym;
    std::optional<quint16> code;
    VirtualKeyMap::Modifier modifier;
};

const Row kRows[] = {
    {"space", 0x20, 49, VirtualKeyMap::Modifier::none},
    {"c", 0x63, 8, VirtualKeyMap::Modifier::none},
    {"capital C", 0x43, 8, VirtualKeyMap::Modifier::none},
    {"a", 0x61, 0, VirtualKeyMap::Modifier::none},
    {"escape", 0xff1b, 53, VirtualKeyMap::Modifier::none},
    {"keypad home is keypad 7", 0xff95, 89, VirtualKeyMap::Modifier::none},
    {"F1", 0xffbe, 122, VirtualKeyMap::Modifier::none},
    {"left alt", 0xffe9, 58, VirtualKeyMap::Modifier::option},
    {"meta shares alt", 0xffe7, 58, VirtualKeyMap::Modifier::option},
    {"left super", 0xffeb, 55, VirtualKeyMap::Modifier::command},
    {"right control", 0xffe4, 62, VirtualKeyMap::Modifier::control},
    {"caps lock", 0xffe5, 57, VirtualKeyMap::Modifier::other},
    {"AltGr is not option", 0xfe03, std::nullopt, VirtualKeyMap::Modifier::other},
    {"e acute has no code", 0xe9, std::nullopt, VirtualKeyMap::Modifier::none},
};

TEST(VirtualKeyMapTest, KeysymsTranslateToTheStoredKeyCodesAndModifiers)
{
    for (const Row &row : kRows) {
        EXPECT_EQ(VirtualKeyMap::virtualKey(row.keysym), row.code) << row.name;
        EXPECT_EQ(VirtualKeyMap::modifier(row.keysym), row.modifier) << row.name;
    }
}

TEST(VirtualKeyMapTest, KeyCodesGrabTheUnshiftedKeysym)
{
    EXPECT_EQ(VirtualKeyMap::keysym(49), 0x20u);
    EXPECT_EQ(VirtualKeyMap::keysym(8), 0x63u);
    EXPECT_EQ(VirtualKeyMap::keysym(89), 0xffb7u); // keypad 7, not keypad home
    EXPECT_EQ(VirtualKeyMap::keysym(10), std::nullopt);
    EXPECT_EQ(VirtualKeyMap::flag(VirtualKeyMap::Modifier::option), 1ull << 19);
    EXPECT_EQ(VirtualKeyMap::flag(VirtualKeyMap::Modifier::command), 1ull << 20);
    EXPECT_EQ(VirtualKeyMap::flag(VirtualKeyMap::Modifier::other), 0u);
}

} // namespace
