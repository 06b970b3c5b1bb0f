#include "App/HotkeyRefusalNotice.h"
#include "App/KeyboardMonitor.h"

#include "Core/ModifierFlags.h"
#include "Core/Preferences.h"
#include "FakeKeyboardEventTap.h"
#include "Platform/HotkeyAvailability.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using State = HotkeyAvailability::State;
const Hotkey altSpace{ModifierFlag::option, VirtualKey::space};
const Hotkey ctrlAltSpace{ModifierFlag::control | ModifierFlag::option, VirtualKey::space};
const Hotkey altShiftSpace{ModifierFlag::option | ModifierFlag::shift, VirtualKey::space};

struct Posted {
    QString summary;
    QString body;
    QVariantMap userInfo;
    QList<DesktopNotifications::Action> actions;
};

class HotkeyRefusalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::shared().resetToDefaults();
        Preferences::shared().setPeekEnabled(true);
        record = std::make_shared<FakeKeyboardEventTap::Record>();
        auto shared = record;
        monitor = std::make_unique<KeyboardMonitor>([shared] { return std::make_unique<FakeKeyboardEventTap>(shared); });
        // The desktop of this test: the window manager also holds Ctrl+Alt+Space.
        monitor->findFreeCombination = [this](const QList<Hotkey> &candidates) -> std::optional<Hotkey> {
            probed = candidates;
            for (const Hotkey &candidate : candidates)
                if (!(candidate == ctrlAltSpace))
                    return candidate;
            return std::nullopt;
        };
        notice = std::make_unique<HotkeyRefusalNotice>(
            [this](const QString &summary, const QString &body, const QVariantMap &userInfo,
                   const QList<DesktopNotifications::Action> &actions) {
                posted.append({summary, body, userInfo, actions});
            },
            [this] { ++preferencesOpened; });
        ASSERT_TRUE(monitor->startMonitoring());
    }

    void TearDown() override
    {
        notice.reset();
        monitor.reset();
        QCoreApplication::processEvents();
        Preferences::shared().resetToDefaults();
    }

    // The tap's reports come from its thread and reach the main thread at the next turn of the loop.
    void refuse(KeyboardEventTap::GrabRefusal reason = KeyboardEventTap::GrabRefusal::heldByAnotherClient)
    {
        record->callbacks.hotkeyRefused(QStringLiteral("Alt+space"), reason);
        QCoreApplication::processEvents();
    }
    void hold()
    {
        record->callbacks.hotkeyHeld();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<FakeKeyboardEventTap::Record> record;
    std::unique_ptr<KeyboardMonitor> monitor;
    std::unique_ptr<HotkeyRefusalNotice> notice;
    QList<Hotkey> probed;
    QList<Posted> posted;
    int preferencesOpened = 0;
};

TEST_F(HotkeyRefusalTest, ARefusedHotkeyIsSaidAtOnceWithAFreeCombinationOffered)
{
    const HotkeyAvailability &availability = HotkeyAvailability::shared();
    hold();
    EXPECT_EQ(availability.state(), State::held);
    EXPECT_TRUE(posted.isEmpty());

    refuse();
    EXPECT_EQ(availability.state(), State::takenByAnotherProgram);
    EXPECT_EQ(availability.hotkey(), altSpace);
    // The refused combination is never offered back; the first free one is.
    EXPECT_FALSE(probed.contains(altSpace));
    EXPECT_EQ(availability.offer(), altShiftSpace);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].summary, QStringLiteral("Alt+Space is taken by another program"));
    EXPECT_TRUE(posted[0].body.contains(QStringLiteral("Alt+Shift+Space")));
    ASSERT_EQ(posted[0].actions.size(), 1);
    EXPECT_EQ(posted[0].actions[0].label, QStringLiteral("Use Alt+Shift+Space"));

    // Told once per combination and run, however often the tap tries again.
    refuse();
    EXPECT_EQ(posted.size(), 1);

    // A click on the notification opens the settings; nothing else changes.
    QVariantMap click = posted[0].userInfo;
    EXPECT_TRUE(notice->handleClick(click));
    EXPECT_EQ(preferencesOpened, 1);
    EXPECT_EQ(Preferences::shared().activationMode(), Preferences::ActivationMode::optionSpace);

    // Its button takes the offered combination, which the tap is then asked to hold.
    click.insert(DesktopNotifications::actionKey, HotkeyRefusalNotice::useOfferAction);
    EXPECT_TRUE(notice->handleClick(click));
    EXPECT_EQ(Preferences::shared().activationMode(), Preferences::ActivationMode::custom);
    EXPECT_EQ(Preferences::shared().customHotkeyModifiers(), altShiftSpace.modifiers);
    EXPECT_EQ(Preferences::shared().customHotkeyKeyCode(), altShiftSpace.keyCode);
    ASSERT_FALSE(record->hotkeys.isEmpty());
    EXPECT_EQ(record->hotkeys.last(), altShiftSpace);
    hold();
    EXPECT_EQ(availability.state(), State::held);
    EXPECT_EQ(availability.hotkey(), altShiftSpace);
    EXPECT_EQ(availability.offer(), std::nullopt);

    // Other notifications' clicks are not this notice's.
    EXPECT_FALSE(notice->handleClick({{QStringLiteral("recordID"), QStringLiteral("x")}}));
}

TEST_F(HotkeyRefusalTest, AKeyTheKeyboardLacksIsSaidSoAndStoppingForgetsTheState)
{
    monitor->findFreeCombination = [](const QList<Hotkey> &) { return std::nullopt; };
    refuse(KeyboardEventTap::GrabRefusal::notOnKeyboard);
    EXPECT_EQ(HotkeyAvailability::shared().state(), State::notOnKeyboard);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].summary, QStringLiteral("Alt+Space does not exist on this keyboard"));
    EXPECT_TRUE(posted[0].actions.isEmpty());
    monitor->stopMonitoring();
    EXPECT_EQ(HotkeyAvailability::shared().state(), State::unknown);
}

} // namespace
