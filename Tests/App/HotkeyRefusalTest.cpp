#include "App/HotkeyRefusalNotice.h"
#include "App/KeyboardMonitor.h"

#include "Core/Logger.h"
#include "Core/ModifierFlags.h"
#include "Core/Preferences.h"
#include "FakeKeyboardEventTap.h"
#include "Platform/HotkeyAvailability.h"
#include "Platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QFile>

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

    // A hand pressing a combination: modifiers, key down, key up, modifiers up. Returns whether any of its events
    // was to be swallowed.
    bool press(const Hotkey &hotkey)
    {
        bool swallowed = false;
        const auto send = [&](KeyboardEvent::Type type, quint16 key, quint64 flags) {
            swallowed |= record->callbacks.event(KeyboardEvent{type, key, flags});
        };
        send(KeyboardEvent::Type::flagsChanged, 0, hotkey.modifiers);
        send(KeyboardEvent::Type::keyDown, *hotkey.keyCode, hotkey.modifiers);
        send(KeyboardEvent::Type::keyUp, *hotkey.keyCode, hotkey.modifiers);
        send(KeyboardEvent::Type::flagsChanged, 0, 0);
        QCoreApplication::processEvents();
        return swallowed;
    }

    static int logLinesWith(const QString &text)
    {
        Logger::shared().flush();
        QFile file(Logger::shared().logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).count(text) : 0;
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

// While another program holds the combination, its presses are that program's: announcing them would open our
// window beside the other program's (the window manager's menu).
TEST_F(HotkeyRefusalTest, PressesOfATakenHotkeyAreLeftAloneUntilAnotherOneIsHeld)
{
    int activations = 0;
    int deactivations = 0;
    QObject observer;
    auto &center = NotificationCenter::defaultCenter();
    center.addObserver(KeyboardMonitor::previewModeDidActivate, &observer, [&](const Notification &) { ++activations; });
    center.addObserver(KeyboardMonitor::previewModeDidDeactivate, &observer,
                       [&](const Notification &) { ++deactivations; });
    const QString leftAlone = QStringLiteral("KeyboardMonitor: Alt+Space pressed; left to the program that holds it");

    struct Row {
        const char *name;
        KeyboardEventTap::GrabRefusal reason;
        int announced;
    } rows[] = {
        {"taken by another program", KeyboardEventTap::GrabRefusal::heldByAnotherClient, 0},
        // Nobody else acts on a combination this keyboard lacks: what can still be seen of it stays ours.
        {"not on this keyboard", KeyboardEventTap::GrabRefusal::notOnKeyboard, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        activations = deactivations = 0;
        const int logged = logLinesWith(leftAlone);
        refuse(row.reason);
        EXPECT_EQ(press(altSpace), row.announced > 0);
        EXPECT_EQ(press(altSpace), row.announced > 0);
        EXPECT_EQ(activations, row.announced);
        EXPECT_EQ(deactivations, row.announced);
        EXPECT_EQ(logLinesWith(leftAlone) - logged, 2 - row.announced);
        hold();
    }

    // Taking the offer: the new combination is held and its presses are ours again, swallowed as usual.
    activations = deactivations = 0;
    refuse();
    HotkeyRefusalNotice::useHotkey(altShiftSpace);
    hold();
    EXPECT_TRUE(press(altShiftSpace));
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(deactivations, 1);

    // A press that began while the combination was taken ends quietly, even once a hotkey is held again.
    activations = deactivations = 0;
    refuse();
    record->callbacks.event(KeyboardEvent{KeyboardEvent::Type::flagsChanged, 0, altShiftSpace.modifiers});
    record->callbacks.event(KeyboardEvent{KeyboardEvent::Type::keyDown, VirtualKey::space, altShiftSpace.modifiers});
    hold();
    record->callbacks.event(KeyboardEvent{KeyboardEvent::Type::keyUp, VirtualKey::space, altShiftSpace.modifiers});
    record->callbacks.event(KeyboardEvent{KeyboardEvent::Type::flagsChanged, 0, 0});
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(deactivations, 0);
    center.removeObservers(&observer);
}

} // namespace
