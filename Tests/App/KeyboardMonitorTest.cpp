#include "App/KeyboardMonitor.h"

#include "Core/ModifierFlags.h"
#include "Core/Preferences.h"
#include "FakeKeyboardEventTap.h"
#include "Platform/NotificationCenter.h"
#include "Windows/PreferencesWindow.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

namespace {

constexpr quint16 kSpace = VirtualKey::space;
constexpr quint16 kA = 0;
constexpr quint16 kB = 11;
constexpr quint64 kOption = ModifierFlag::option;
constexpr quint64 kCommand = ModifierFlag::command;
constexpr quint64 kShift = ModifierFlag::shift;
constexpr quint64 kControl = ModifierFlag::control;

class KeyboardMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::shared().resetToDefaults();
        record = std::make_shared<FakeKeyboardEventTap::Record>();
        auto &center = NotificationCenter::defaultCenter();
        center.addObserver(KeyboardMonitor::previewModeDidActivate, &observer, [this](const Notification &n) {
            ++activations;
            lastObject = n.object.data();
            lastUserInfo = n.userInfo;
        });
        center.addObserver(KeyboardMonitor::previewModeDidDeactivate, &observer,
                           [this](const Notification &) { ++deactivations; });
    }

    void TearDown() override
    {
        monitor.reset();
        Preferences::shared().resetToDefaults();
    }

    void makeMonitor()
    {
        auto shared = record;
        monitor = std::make_unique<KeyboardMonitor>(
            [shared] { return std::make_unique<FakeKeyboardEventTap>(shared); });
        ASSERT_TRUE(monitor->startMonitoring());
    }

    void setMode(Preferences::ActivationMode mode, quint64 modifiers = 0, std::optional<quint16> key = {})
    {
        Preferences::shared().setActivationMode(mode);
        Preferences::shared().setCustomHotkeyModifiers(modifiers);
        Preferences::shared().setCustomHotkeyKeyCode(key);
    }

    bool send(KeyboardEvent::Type type, quint16 key, quint64 flags)
    {
        return record->callbacks.event(KeyboardEvent{type, key, flags});
    }
    bool down(quint16 key) { return send(KeyboardEvent::Type::keyDown, key, m_flags); }
    bool up(quint16 key) { return send(KeyboardEvent::Type::keyUp, key, m_flags); }
    bool modifiers(quint64 flags)
    {
        m_flags = flags;
        return send(KeyboardEvent::Type::flagsChanged, 0, flags);
    }

    // Notifications travel through the main thread's event loop.
    void settle() { QCoreApplication::processEvents(); }
    std::pair<int, int> counts()
    {
        settle();
        return {activations, deactivations};
    }

    QObject observer;
    std::shared_ptr<FakeKeyboardEventTap::Record> record;
    std::unique_ptr<KeyboardMonitor> monitor;
    int activations = 0;
    int deactivations = 0;
    QObject *lastObject = nullptr;
    QVariantMap lastUserInfo;

private:
    quint64 m_flags = 0;
};

TEST_F(KeyboardMonitorTest, OptionSpaceActivatesOnceAndSwallowsTheSpaceBothWays)
{
    makeMonitor();
    EXPECT_FALSE(modifiers(kOption));
    EXPECT_EQ(counts(), std::make_pair(0, 0));
    EXPECT_TRUE(down(kSpace));
    EXPECT_EQ(counts(), std::make_pair(1, 0));
    EXPECT_EQ(lastObject, monitor.get());
    EXPECT_TRUE(up(kSpace));
    EXPECT_EQ(counts(), std::make_pair(1, 1));
    EXPECT_FALSE(modifiers(0));
    EXPECT_EQ(counts(), std::make_pair(1, 1));
}

TEST_F(KeyboardMonitorTest, RepeatedSpaceWhileHeldIsSwallowedWithoutNewAnnouncements)
{
    makeMonitor();
    modifiers(kOption);
    for (int repeat = 0; repeat < 30; ++repeat)
        EXPECT_TRUE(down(kSpace)) << "repeat " << repeat;
    EXPECT_EQ(counts(), std::make_pair(1, 0));
    EXPECT_TRUE(up(kSpace));
    EXPECT_EQ(counts(), std::make_pair(1, 1));
}

TEST_F(KeyboardMonitorTest, OptionWithAnotherKeyPassesAndAnnouncesNothing)
{
    makeMonitor();
    modifiers(kOption);
    EXPECT_FALSE(down(kA));
    EXPECT_FALSE(up(kA));
    modifiers(0);
    EXPECT_EQ(counts(), std::make_pair(0, 0));
}

TEST_F(KeyboardMonitorTest, ExtraModifiersDoNotMatterAndOtherKeysPassWhileActive)
{
    makeMonitor();
    modifiers(kOption | kShift);
    EXPECT_TRUE(down(kSpace));
    EXPECT_FALSE(down(kB));
    EXPECT_FALSE(up(kB));
    EXPECT_EQ(counts(), std::make_pair(1, 0));
    EXPECT_TRUE(up(kSpace));
    EXPECT_EQ(counts(), std::make_pair(1, 1));
}

TEST_F(KeyboardMonitorTest, OptionReleasedBeforeSpaceStillSwallowsTheKeyUp)
{
    makeMonitor();
    modifiers(kOption);
    EXPECT_TRUE(down(kSpace));
    EXPECT_FALSE(modifiers(0));
    EXPECT_EQ(counts(), std::make_pair(1, 1));
    EXPECT_TRUE(up(kSpace));
    EXPECT_EQ(counts(), std::make_pair(1, 1));
}

TEST_F(KeyboardMonitorTest, SpaceBeforeOptionActivatesAtTheModifierAndSwallowsFromThenOn)
{
    makeMonitor();
    EXPECT_FALSE(down(kSpace));
    modifiers(kOption);
    EXPECT_EQ(counts(), std::make_pair(1, 0));
    EXPECT_TRUE(down(kSpace)); // a repeat
    EXPECT_TRUE(up(kSpace));
    EXPECT_EQ(counts(), std::make_pair(1, 1));
}

TEST_F(KeyboardMonitorTest, OptionModeFollowsTheModifierAloneAndNeverSwallows)
{
    setMode(Preferences::ActivationMode::option);
    makeMonitor();
    EXPECT_FALSE(modifiers(kOption));
    EXPECT_EQ(counts(), std::make_pair(1, 0));
    EXPECT_FALSE(down(kA));
    EXPECT_FALSE(up(kA));
    EXPECT_FALSE(down(kSpace));
    EXPECT_FALSE(up(kSpace));
    EXPECT_EQ(counts(), std::make_pair(1, 0));
    modifiers(0);
    EXPECT_EQ(counts(), std::make_pair(1, 1));
}

TEST_F(KeyboardMonitorTest, CustomModifiersWithoutKeyNeedEveryRequiredModifier)
{
    setMode(Preferences::ActivationMode::custom, kCommand | kShift);
    makeMonitor();
    modifiers(kCommand);
    EXPECT_EQ(counts(), std::make_pair(0, 0));
    modifiers(kCommand | kShift | kControl);
    EXPECT_EQ(counts(), std::make_pair(1, 0));
    modifiers(kCommand | kControl);
    EXPECT_EQ(counts(), std::make_pair(1, 1));
    modifiers(kCommand | kShift);
    EXPECT_EQ(counts(), std::make_pair(2, 1));
    modifiers(kShift);
    EXPECT_EQ(counts(), std::make_pair(2, 2));
}

TEST_F(KeyboardMonitorTest, CustomWithoutModifiersNeverActivatesNorSwallows)
{
    setMode(Preferences::ActivationMode::custom, 0, kSpace);
    makeMonitor();
    modifiers(kOption | kCommand | kShift | kControl);
    EXPECT_FALSE(down(kSpace));
    EXPECT_FALSE(up(kSpace));
    modifiers(0);
    EXPECT_FALSE(down(kSpace));
    EXPECT_EQ(counts(), std::make_pair(0, 0));
}

TEST_F(KeyboardMonitorTest, ModeSwitchWhileHeldAnnouncesAtOnceAndRegrabs)
{
    setMode(Preferences::ActivationMode::option);
    makeMonitor();
    modifiers(kOption);
    EXPECT_EQ(counts(), std::make_pair(1, 0));

    setMode(Preferences::ActivationMode::optionSpace);
    NotificationCenter::defaultCenter().post(Preferences::preferencesDidChange);
    EXPECT_EQ(counts(), std::make_pair(1, 1));
    ASSERT_FALSE(record->hotkeys.isEmpty());
    EXPECT_EQ(record->hotkeys.last(), (Hotkey{kOption, kSpace}));

    // The new hotkey is live: Space now completes it.
    EXPECT_TRUE(down(kSpace));
    EXPECT_EQ(counts(), std::make_pair(2, 1));
}

TEST_F(KeyboardMonitorTest, WakeWhileActivePostsOneDeactivationAndEmptiesTheModel)
{
    makeMonitor();
    modifiers(kOption);
    down(kSpace);
    EXPECT_EQ(counts(), std::make_pair(1, 0));

    monitor->systemDidWake();
    EXPECT_EQ(counts(), std::make_pair(1, 1));
    EXPECT_EQ(record->resynchronizations, 1);

    // ⌥ and Space are no longer held in the model: the Space key-up passes, a Space alone does nothing.
    EXPECT_FALSE(record->callbacks.event(KeyboardEvent{KeyboardEvent::Type::keyUp, kSpace, 0}));
    EXPECT_FALSE(record->callbacks.event(KeyboardEvent{KeyboardEvent::Type::keyDown, kSpace, 0}));
    EXPECT_EQ(counts(), std::make_pair(1, 1));

    monitor->systemDidWake();
    EXPECT_EQ(counts(), std::make_pair(1, 1));
}

TEST_F(KeyboardMonitorTest, StartingTwiceMakesOneTapAndStopKeepsTheKeyModel)
{
    makeMonitor();
    EXPECT_TRUE(monitor->startMonitoring());
    EXPECT_EQ(record->starts, 1);
    EXPECT_EQ(record->hotkeys.value(0), (Hotkey{kOption, kSpace}));

    modifiers(kOption);
    down(kSpace);
    monitor->stopMonitoring();
    EXPECT_EQ(record->stops, 1);
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_EQ(counts(), std::make_pair(1, 0));

    EXPECT_TRUE(monitor->startMonitoring());
    EXPECT_EQ(record->starts, 2);
}

TEST_F(KeyboardMonitorTest, KeysReleasedWhileStoppedAreForgottenWhenTheTapReadsTheKeyboard)
{
    makeMonitor();
    modifiers(kOption);
    down(kSpace);
    monitor->stopMonitoring();
    ASSERT_TRUE(monitor->startMonitoring());
    EXPECT_EQ(counts(), std::make_pair(1, 0));

    record->callbacks.synchronize(KeyboardState{});
    EXPECT_EQ(counts(), std::make_pair(1, 1));
    // The next press is a fresh activation.
    modifiers(kOption);
    EXPECT_TRUE(down(kSpace));
    EXPECT_EQ(counts(), std::make_pair(2, 1));
}

TEST_F(KeyboardMonitorTest, ComboHeldAtStartActivatesButItsKeyUpPasses)
{
    makeMonitor();
    record->callbacks.synchronize(KeyboardState{kOption, {kSpace}});
    EXPECT_EQ(counts(), std::make_pair(1, 0));
    // The press happened before the tap existed and reached the application; so does its release.
    EXPECT_FALSE(record->callbacks.event(KeyboardEvent{KeyboardEvent::Type::keyUp, kSpace, kOption}));
    EXPECT_EQ(counts(), std::make_pair(1, 1));
}

TEST_F(KeyboardMonitorTest, FailedTapReportsFalseAndStaysStopped)
{
    record = std::make_shared<FakeKeyboardEventTap::Record>();
    record->nextResult = KeyboardEventTap::StartResult::noConnection;
    auto shared = record;
    monitor = std::make_unique<KeyboardMonitor>([shared] { return std::make_unique<FakeKeyboardEventTap>(shared); });
    EXPECT_FALSE(monitor->startMonitoring());
    EXPECT_FALSE(monitor->isMonitoring());
    record->nextResult = KeyboardEventTap::StartResult::started;
    EXPECT_TRUE(monitor->startMonitoring());
    EXPECT_EQ(record->starts, 2);
}

} // namespace

TEST_F(KeyboardMonitorTest, EscapeKeyDownsAreReportedAndPassOn)
{
    int escapes = 0;
    NotificationCenter::defaultCenter().addObserver(KeyboardMonitor::escapeKeyDidPress, &observer,
                                                    [&escapes](const Notification &) { ++escapes; });
    makeMonitor();
    EXPECT_FALSE(down(KeyboardMonitor::escapeKeyCode));
    EXPECT_FALSE(up(KeyboardMonitor::escapeKeyCode));
    EXPECT_FALSE(down(kA));
    settle();
    EXPECT_EQ(escapes, 1) << "only Escape key-downs are reported";
    EXPECT_EQ(counts(), std::make_pair(0, 0));
}

// The recorder in the settings stores a shortcut while its keys are down: the keys becoming the hotkey are no press
// of it, neither when the new hotkey arrives nor when the recording ends. Once they are up, the hotkey works.
TEST_F(KeyboardMonitorTest, KeysHeldForTheRecorderDoNotActivateTheShortcutTheyBecome)
{
    setMode(Preferences::ActivationMode::custom);
    makeMonitor();
    const auto recording = [this](bool on) {
        NotificationCenter::defaultCenter().post(
            PreferencesWindow::shortcutRecordingDidChange, nullptr, {{QStringLiteral("recording"), on}});
        settle();
    };
    recording(true);
    modifiers(kControl | kOption);
    down(kB);
    setMode(Preferences::ActivationMode::custom, kControl | kOption, kB);
    NotificationCenter::defaultCenter().post(Preferences::preferencesDidChange);
    recording(false);
    EXPECT_EQ(counts(), std::make_pair(0, 0));
    up(kB);
    modifiers(0);
    EXPECT_EQ(counts(), std::make_pair(0, 0));

    modifiers(kControl | kOption);
    down(kB);
    EXPECT_EQ(counts(), std::make_pair(1, 0));
}

// The window active when the key goes down is read then, on the tap's thread, and travels with the announcement: a
// window that takes the focus before the main thread hears of the press is not where the user pressed. Every key and
// click counts as the user at work.
TEST_F(KeyboardMonitorTest, ThePressCarriesTheWindowActiveWhenTheKeyWentDown)
{
    makeMonitor();
    ApplicationWindow active {0x400001, 0x400000, 4242, QStringLiteral("XTerm"), QStringLiteral("xterm")};
    monitor->activeWindow = [&active] { return std::optional(active); };
    const quint64 before = monitor->userPresses();
    modifiers(kOption);
    EXPECT_TRUE(down(kSpace));
    active = ApplicationWindow {0x600001, 0x600000, 99, QStringLiteral("Tobrel"), QStringLiteral("tobrel")};
    EXPECT_EQ(counts(), std::make_pair(1, 0));
    const QVariant atPress = lastUserInfo.value(KeyboardMonitor::windowAtPressKey);
    ASSERT_TRUE(atPress.canConvert<ApplicationWindow>());
    EXPECT_EQ(atPress.value<ApplicationWindow>().windowId, 0x400001u);
    up(kSpace);
    modifiers(0);
    record->callbacks.pointerPressed();
    EXPECT_EQ(monitor->userPresses(), before + 3) << "Alt, Space and the click";
}
