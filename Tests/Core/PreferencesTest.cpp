#include "Core/ModifierFlags.h"
#include "Core/Preferences.h"
#include "Platform/UserDefaults.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

struct Fixture {
    UserDefaults defaults{TestEnvironment::makeFolder(QStringLiteral("prefs")) + QStringLiteral("/defaults.json")};
    Preferences preferences{defaults};
};

} // namespace

TEST(Preferences, AFreshUserReadsTheRegisteredDefaults)
{
    Fixture f;
    auto &p = f.preferences;
    EXPECT_EQ(p.theme(), Preferences::Theme::dark);
    EXPECT_EQ(p.activationMode(), Preferences::ActivationMode::optionSpace);
    EXPECT_TRUE(p.readClipboard());
    EXPECT_FALSE(p.launchAtLogin());
    EXPECT_FALSE(p.customHotkeyKeyCode().has_value());
    EXPECT_EQ(p.appLanguage(), Preferences::AppLanguage::english);
    EXPECT_FALSE(p.peekEnabled());
    EXPECT_FALSE(p.hasOfferedDefaultViewer());
    EXPECT_EQ(p.effectiveModifiers(), ModifierFlag::option);
    EXPECT_EQ(p.effectiveKeyCode(), std::optional<quint16>(49));
    // Registered defaults are never written to the stored settings.
    EXPECT_FALSE(f.defaults.hasStoredValue(QStringLiteral("com.tobrel.theme")));
}

TEST(Preferences, StoredTextsFallBackExactlyAsDocumented)
{
    struct Row {
        const char *name;
        const char *key;
        QVariant stored;
        std::function<bool(Preferences &)> check;
    };
    const QList<Row> rows = {
        {"light theme", "com.tobrel.theme", QStringLiteral("light"),
         [](Preferences &p) { return p.theme() == Preferences::Theme::light; }},
        {"theme in other case", "com.tobrel.theme", QStringLiteral("Light"),
         [](Preferences &p) { return p.theme() == Preferences::Theme::dark; }},
        {"unknown theme", "com.tobrel.theme", QStringLiteral("sepia"),
         [](Preferences &p) { return p.theme() == Preferences::Theme::dark; }},
        {"language in other case", "com.tobrel.language", QStringLiteral("zh-hans"),
         [](Preferences &p) { return p.appLanguage() == Preferences::AppLanguage::english; }},
        {"chinese", "com.tobrel.language", QStringLiteral("zh-Hans"),
         [](Preferences &p) { return p.appLanguage() == Preferences::AppLanguage::chinese; }},
        {"mode in other case", "com.tobrel.activationMode", QStringLiteral("Option"),
         [](Preferences &p) { return p.activationMode() == Preferences::ActivationMode::optionSpace; }},
        {"custom mode", "com.tobrel.activationMode", QStringLiteral("custom"),
         [](Preferences &p) { return p.activationMode() == Preferences::ActivationMode::custom; }},
        {"key code zero", "com.tobrel.customHotkeyKeyCode", qint64(0),
         [](Preferences &p) { return !p.customHotkeyKeyCode().has_value(); }},
        {"key code out of range", "com.tobrel.customHotkeyKeyCode", qint64(70000),
         [](Preferences &p) { return !p.customHotkeyKeyCode().has_value(); }},
        {"negative modifiers", "com.tobrel.customHotkeyModifiers", qint64(-5),
         [](Preferences &p) { return p.customHotkeyModifiers() == 0; }},
    };
    for (const Row &row : rows) {
        Fixture f;
        f.defaults.setValue(QString::fromLatin1(row.key), row.stored);
        EXPECT_TRUE(row.check(f.preferences)) << row.name;
    }
}

TEST(Preferences, AnEmptyActivationModeReadsTheOlderKeys)
{
    for (const auto &[control, option, expected] :
         {std::tuple{true, false, Preferences::ActivationMode::option},
          std::tuple{false, true, Preferences::ActivationMode::option},
          std::tuple{false, false, Preferences::ActivationMode::optionSpace}}) {
        Fixture f;
        f.defaults.setValue(QStringLiteral("com.tobrel.activationMode"), QString());
        f.defaults.setValue(QStringLiteral("com.tobrel.hotkeyRequiresControl"), control);
        f.defaults.setValue(QStringLiteral("com.tobrel.hotkeyRequiresOption"), option);
        EXPECT_EQ(f.preferences.activationMode(), expected);
    }
}

TEST(Preferences, EffectiveHotkeyFollowsTheMode)
{
    Fixture f;
    auto &p = f.preferences;
    p.setActivationMode(Preferences::ActivationMode::option);
    EXPECT_EQ(p.effectiveModifiers(), ModifierFlag::option);
    EXPECT_FALSE(p.effectiveKeyCode().has_value());
    p.setActivationMode(Preferences::ActivationMode::custom);
    p.setCustomHotkeyModifiers(ModifierFlag::control | ModifierFlag::shift | 0x5);
    p.setCustomHotkeyKeyCode(quint16(8));
    EXPECT_EQ(p.effectiveModifiers(), ModifierFlag::control | ModifierFlag::shift | 0x5); // stored unmasked
    EXPECT_EQ(p.effectiveKeyCode(), std::optional<quint16>(8));
    p.setCustomHotkeyKeyCode(std::nullopt);
    EXPECT_EQ(f.defaults.integer(QStringLiteral("com.tobrel.customHotkeyKeyCode")), 0);
}

TEST(Preferences, OptInMigrationRunsOnceAndRespectsAStoredChoice)
{
    {
        Fixture f;
        f.preferences.migratePeekOptIn(true);
        EXPECT_TRUE(f.preferences.peekEnabled());
        f.preferences.setPeekEnabled(false);
        f.preferences.migratePeekOptIn(true); // a second run changes nothing
        EXPECT_FALSE(f.preferences.peekEnabled());
    }
    {
        Fixture f;
        f.preferences.setPeekEnabled(false); // the user once switched Vova off
        f.preferences.migratePeekOptIn(true);
        EXPECT_FALSE(f.preferences.peekEnabled());
        EXPECT_TRUE(f.defaults.boolValue(QStringLiteral("com.tobrel.peekOptInMigrated")));
    }
    {
        Fixture f;
        f.preferences.migratePeekOptIn(false); // permissions missing: stays off, marker set anyway
        EXPECT_FALSE(f.preferences.peekEnabled());
        f.preferences.migratePeekOptIn(true);
        EXPECT_FALSE(f.preferences.peekEnabled());
    }
}

TEST(Preferences, ResetWritesEveryValueAndKeepsTheMarkers)
{
    Fixture f;
    auto &p = f.preferences;
    p.setPeekEnabled(true);
    p.setTheme(Preferences::Theme::light);
    p.setReadClipboard(false);
    p.setLoginURL(QStringLiteral("https://example.com/login"));
    p.setActivationMode(Preferences::ActivationMode::custom);
    p.setCustomHotkeyKeyCode(quint16(12));
    p.setAppLanguage(Preferences::AppLanguage::chinese);
    p.setHasOfferedDefaultViewer(true);
    p.migratePeekOptIn(false);
    EXPECT_EQ(f.defaults.stringList(QStringLiteral("AppleLanguages")), QStringList{QStringLiteral("zh-Hans")});

    p.resetToDefaults();
    EXPECT_TRUE(f.defaults.hasStoredValue(QStringLiteral("com.tobrel.enabled")));
    EXPECT_FALSE(p.peekEnabled());
    EXPECT_EQ(p.theme(), Preferences::Theme::dark);
    EXPECT_TRUE(p.readClipboard());
    EXPECT_FALSE(p.loginURL().has_value());
    EXPECT_FALSE(f.defaults.hasStoredValue(QStringLiteral("com.tobrel.loginURL")));
    EXPECT_EQ(p.activationMode(), Preferences::ActivationMode::optionSpace);
    EXPECT_FALSE(p.customHotkeyKeyCode().has_value());
    EXPECT_EQ(p.appLanguage(), Preferences::AppLanguage::english);
    EXPECT_EQ(f.defaults.stringList(QStringLiteral("AppleLanguages")), QStringList{QStringLiteral("en")});
    EXPECT_TRUE(p.hasOfferedDefaultViewer());
    EXPECT_TRUE(f.defaults.boolValue(QStringLiteral("com.tobrel.peekOptInMigrated")));
}
