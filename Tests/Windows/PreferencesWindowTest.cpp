#include "WindowsTestSupport.h"

#include "Core/LanguageService.h"
#include "Core/ModifierFlags.h"
#include "Core/Preferences.h"
#include "Platform/Autostart.h"
#include "Platform/HotkeyAvailability.h"
#include "Platform/UserDefaults.h"
#include "Support/TestEnvironment.h"
#include "UI/PanelStyle.h"
#include "Windows/PreferencesWindow.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace WindowsTestSupport;

namespace {

// X keysyms, as nativeVirtualKey() carries them.
constexpr quint32 keysymControl = 0xffe3;
constexpr quint32 keysymAlt = 0xffe9;
constexpr quint32 keysymSuper = 0xffeb;
constexpr quint32 keysymK = 0x6b;
constexpr quint32 keysymA = 0x61;
constexpr quint32 keysymEscape = 0xff1b;

struct TemporaryPreferences {
    TemporaryPreferences()
        : defaults(TestEnvironment::makeFolder(QStringLiteral("prefs-%1").arg(++counter)) +
                   QStringLiteral("/defaults.json"))
        , preferences(defaults)
    {
    }
    static inline int counter = 0;
    UserDefaults defaults;
    Preferences preferences;
};

// What X11 delivers: a modifier's own press without its bit, its release with it.
void press(QWidget *field, int key, quint32 keysym, Qt::KeyboardModifiers held)
{
    QKeyEvent event(QEvent::KeyPress, key, held, 0, keysym, 0);
    QApplication::sendEvent(field, &event);
}

void release(QWidget *field, int key, quint32 keysym, Qt::KeyboardModifiers held)
{
    QKeyEvent event(QEvent::KeyRelease, key, held, 0, keysym, 0);
    QApplication::sendEvent(field, &event);
}

ShortcutRecorderField *startRecording(PreferencesWindow &window)
{
    window.hotkeyRow()->selection()->choose(2);
    ShortcutRecorderField *field = window.shortcutRow()->shortcutField();
    QTest::mouseClick(field, Qt::LeftButton);
    return field;
}

} // namespace

TEST(PreferencesWindow, HotkeyTextsFollowVovaAndTheMode)
{
    TemporaryPreferences temporary;
    Preferences &preferences = temporary.preferences;
    PreferencesWindow window(preferences, [] {});
    EXPECT_EQ(window.hotkeyRow()->explanation(), QStringLiteral("No hotkey while Vova is disabled."));
    EXPECT_TRUE(window.shortcutRow()->isHidden());

    NotificationCounter changes(Preferences::preferencesDidChange);
    QTest::mouseClick(window.peekRow()->toggle(), Qt::LeftButton);
    EXPECT_TRUE(preferences.peekEnabled());
    EXPECT_EQ(window.hotkeyRow()->explanation(), QStringLiteral("Press Alt+Space to show or hide Vova."));
    window.hotkeyRow()->selection()->choose(1);
    EXPECT_EQ(window.hotkeyRow()->explanation(), QStringLiteral("Press Alt to show or hide Vova."));
    EXPECT_EQ(changes.count, 2);

    // Custom with nothing stored: the row appears (85 more points of form) with its placeholder.
    const int before = window.clipboardRow()->y();
    window.hotkeyRow()->selection()->choose(2);
    EXPECT_FALSE(window.shortcutRow()->isHidden());
    EXPECT_EQ(window.clipboardRow()->y() - before, 85);
    EXPECT_TRUE(window.shortcutRow()->shortcutField()->text().isEmpty());
    EXPECT_EQ(window.shortcutRow()->shortcutField()->placeholder(), QStringLiteral("Click to record shortcut"));
    EXPECT_EQ(window.hotkeyRow()->explanation(), QStringLiteral("(no hotkey — preview disabled)"));

    // Choosing the selected option again writes and posts nothing.
    const int posted = changes.count;
    window.hotkeyRow()->selection()->choose(2);
    window.themeRow()->selection()->choose(2);
    EXPECT_EQ(changes.count, posted);
}

// A hotkey the desktop refused is never shown as working: the row says so and offers the free combination.
TEST(PreferencesWindow, ARefusedHotkeyIsShownWithItsOffer)
{
    TemporaryPreferences temporary;
    Preferences &preferences = temporary.preferences;
    preferences.setPeekEnabled(true);
    const Hotkey altSpace{ModifierFlag::option, VirtualKey::space};
    const Hotkey ctrlAltSpace{ModifierFlag::control | ModifierFlag::option, VirtualKey::space};
    HotkeyAvailability::shared().report(altSpace, HotkeyAvailability::State::held);
    PreferencesWindow window(preferences, [] {});
    EXPECT_EQ(window.hotkeyRow()->warning(), QString());

    HotkeyAvailability::shared().report(altSpace, HotkeyAvailability::State::takenByAnotherProgram, ctrlAltSpace);
    EXPECT_EQ(window.hotkeyRow()->warning(), QStringLiteral("Alt+Space is taken by another program."));
    PreferencesTextButton *offer = window.hotkeyRow()->actionButton();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->title, QStringLiteral("Use Ctrl+Alt+Space instead"));

    // A report about another combination than the one set here is out of date and says nothing.
    HotkeyAvailability::shared().report(ctrlAltSpace, HotkeyAvailability::State::takenByAnotherProgram);
    EXPECT_EQ(window.hotkeyRow()->warning(), QString());
    HotkeyAvailability::shared().report(altSpace, HotkeyAvailability::State::takenByAnotherProgram, ctrlAltSpace);

    NotificationCounter changes(Preferences::preferencesDidChange);
    QTest::mouseClick(window.hotkeyRow()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(preferences.activationMode(), Preferences::ActivationMode::custom);
    EXPECT_EQ(preferences.customHotkeyModifiers(), ctrlAltSpace.modifiers);
    EXPECT_EQ(preferences.customHotkeyKeyCode(), ctrlAltSpace.keyCode);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(window.hotkeyRow()->warning(), QString());
    EXPECT_EQ(window.hotkeyRow()->explanation(), QStringLiteral("Press Ctrl+Alt+Space to show or hide Vova."));
    HotkeyAvailability::shared().report(altSpace, HotkeyAvailability::State::unknown);
}

TEST(PreferencesWindow, RecordsShortcutsFromKeysyms)
{
    TemporaryPreferences temporary;
    Preferences &preferences = temporary.preferences;
    preferences.setPeekEnabled(true);
    PreferencesWindow window(preferences, [] {});
    NotificationCounter changes(Preferences::preferencesDidChange);

    // Ctrl+Alt+K.
    ShortcutRecorderField *field = startRecording(window);
    ASSERT_TRUE(field->isRecording());
    EXPECT_EQ(field->placeholder(), QStringLiteral("Press shortcut..."));
    const int modeChange = changes.count;
    press(field, Qt::Key_Control, keysymControl, Qt::NoModifier);
    EXPECT_EQ(field->text(), QStringLiteral("Ctrl"));
    press(field, Qt::Key_Alt, keysymAlt, Qt::ControlModifier);
    press(field, Qt::Key_K, keysymK, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(field->isRecording());
    EXPECT_EQ(preferences.customHotkeyModifiers(), ModifierFlag::control | ModifierFlag::option);
    EXPECT_EQ(preferences.customHotkeyKeyCode(), 40);
    EXPECT_EQ(field->text(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(window.hotkeyRow()->explanation(), QStringLiteral("Press Ctrl+Alt+K to show or hide Vova."));
    EXPECT_EQ(changes.count, modeChange + 1);

    // Ctrl and Alt alone, released: a modifier-only shortcut.
    field = startRecording(window);
    press(field, Qt::Key_Control, keysymControl, Qt::NoModifier);
    press(field, Qt::Key_Alt, keysymAlt, Qt::ControlModifier);
    release(field, Qt::Key_Alt, keysymAlt, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(field->isRecording());
    release(field, Qt::Key_Control, keysymControl, Qt::ControlModifier);
    EXPECT_FALSE(field->isRecording());
    EXPECT_EQ(preferences.customHotkeyModifiers(), ModifierFlag::control | ModifierFlag::option);
    EXPECT_EQ(preferences.customHotkeyKeyCode(), std::nullopt);
    EXPECT_EQ(field->text(), QStringLiteral("Ctrl+Alt"));

    // Escape, and Super+A (key code 0, which would read back as no key), cancel and store nothing.
    const int stored = changes.count;
    field = startRecording(window);
    press(field, Qt::Key_Control, keysymControl, Qt::NoModifier);
    press(field, Qt::Key_Escape, keysymEscape, Qt::ControlModifier);
    EXPECT_FALSE(field->isRecording());
    field = startRecording(window);
    press(field, Qt::Key_Meta, keysymSuper, Qt::NoModifier);
    press(field, Qt::Key_A, keysymA, Qt::MetaModifier);
    EXPECT_FALSE(field->isRecording());
    EXPECT_EQ(changes.count, stored);
    EXPECT_EQ(preferences.customHotkeyModifiers(), ModifierFlag::control | ModifierFlag::option);
    EXPECT_EQ(field->text(), QStringLiteral("Ctrl+Alt"));
    EXPECT_EQ(field->textColor(), PanelStyle::textPrimary());
}

TEST(PreferencesWindow, LaunchAtLoginWritesAndRemovesTheAutostartEntry)
{
    TemporaryPreferences temporary;
    PreferencesWindow window(temporary.preferences, [] {});
    const QString entry = Autostart::filePath();
    EXPECT_TRUE(entry.endsWith(QStringLiteral("/.config/autostart/tobrel.desktop")));
    QTest::mouseClick(window.launchRow()->toggle(), Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(temporary.preferences.launchAtLogin());
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Exec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\""));
    QTest::mouseClick(window.launchRow()->toggle(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(temporary.preferences.launchAtLogin());
}

TEST(PreferencesWindow, ResetRestoresEverythingWithOneNotice)
{
    TemporaryPreferences temporary;
    Preferences &preferences = temporary.preferences;
    preferences.setTheme(Preferences::Theme::light);
    preferences.setActivationMode(Preferences::ActivationMode::custom);
    preferences.setPeekEnabled(true);
    preferences.setReadClipboard(false);
    PreferencesWindow window(preferences, [] {});
    QTest::mouseClick(window.launchRow()->toggle(), Qt::LeftButton);
    ASSERT_TRUE(Autostart::isEnabled());

    NotificationCounter changes(Preferences::preferencesDidChange);
    NotificationCounter languages(Preferences::languageDidChange);
    QTest::mouseClick(window.resetButton(), Qt::LeftButton);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(languages.count, 0);
    EXPECT_FALSE(Autostart::isEnabled());
    EXPECT_FALSE(window.peekRow()->toggle()->isOn());
    EXPECT_FALSE(window.launchRow()->toggle()->isOn());
    EXPECT_TRUE(window.clipboardRow()->toggle()->isOn());
    EXPECT_EQ(window.hotkeyRow()->selection()->selectedIndex, 0);
    EXPECT_EQ(window.themeRow()->selection()->selectedIndex, 2);
    EXPECT_EQ(window.languageRow()->selection()->selectedIndex, 0);
    EXPECT_TRUE(window.shortcutRow()->isHidden());
    EXPECT_EQ(window.hotkeyRow()->explanation(), QStringLiteral("No hotkey while Vova is disabled."));
}

TEST(PreferencesWindow, LanguageChangeAlertsInTheNewLanguageThenAnnounces)
{
    Preferences &preferences = Preferences::shared();
    preferences.setAppLanguage(Preferences::AppLanguage::english);
    PreferencesWindow window(preferences, [] {});
    AlertRecorder alerts(0);
    NotificationCounter languages(Preferences::languageDidChange);
    int postedDuringAlert = -1;
    alerts.duringModal = [&] { postedDuringAlert = languages.count; };

    window.languageRow()->selection()->choose(1);
    ASSERT_EQ(alerts.modals.size(), 1);
    EXPECT_EQ(alerts.modals[0].text, QStringLiteral("语言已更改"));
    EXPECT_EQ(postedDuringAlert, 0);
    EXPECT_EQ(languages.count, 1);
    EXPECT_EQ(languages.objects.value(0), &window);
    EXPECT_EQ(preferences.appLanguage(), Preferences::AppLanguage::chinese);
    preferences.setAppLanguage(Preferences::AppLanguage::english);
}

TEST(PreferencesWindow, MinimumSizeKeepsTheStatusBarAndScrollsTheForm)
{
    TemporaryPreferences temporary;
    PreferencesWindow window(temporary.preferences, [] {});
    window.show();
    window.resize(720, 480);
    EXPECT_EQ(window.statusbar()->geometry(), QRect(0, 480 - 37, 720, 37));
    EXPECT_EQ(window.formScroll()->height(), 480 - 112 - 37);
    EXPECT_GT(window.formDocument()->height(), window.formScroll()->height());
}
