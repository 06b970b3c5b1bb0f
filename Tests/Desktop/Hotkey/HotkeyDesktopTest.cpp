#include "App/KeyboardMonitor.h"
#include "Core/Preferences.h"
#include "DesktopTools.h"
#include "Platform/NotificationCenter.h"
#include "Platform/X11KeyboardEventTap.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>

using DesktopTools::run;
using TestEnvironment::waitFor;

namespace {

const QString kRefusalLine = QStringLiteral("is grabbed by another application");

// A window that remembers every key it was given.
class KeyRecorder : public QWidget {
public:
    KeyRecorder()
    {
        setFocusPolicy(Qt::StrongFocus);
        setWindowTitle(QStringLiteral("Key recorder"));
        resize(300, 200);
    }
    int count(Qt::Key key, QEvent::Type type) const
    {
        int n = 0;
        for (const auto &[k, t] : m_events)
            n += (k == key && t == type) ? 1 : 0;
        return n;
    }
    int spaces() const { return count(Qt::Key_Space, QEvent::KeyPress) + count(Qt::Key_Space, QEvent::KeyRelease); }

protected:
    void keyPressEvent(QKeyEvent *event) override { m_events.append({event->key(), QEvent::KeyPress}); }
    void keyReleaseEvent(QKeyEvent *event) override { m_events.append({event->key(), QEvent::KeyRelease}); }

private:
    QList<std::pair<int, QEvent::Type>> m_events;
};

bool xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments).has_value();
}

class HotkeyDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        // The monitor read the settings when it was made; a setting left by an earlier test must reach it.
        Preferences::shared().resetToDefaults();
        NotificationCenter::defaultCenter().post(Preferences::preferencesDidChange);
        auto &center = NotificationCenter::defaultCenter();
        center.addObserver(KeyboardMonitor::previewModeDidActivate, &observer,
                           [this](const Notification &) { ++activations; });
        center.addObserver(KeyboardMonitor::previewModeDidDeactivate, &observer,
                           [this](const Notification &) { ++deactivations; });
        ASSERT_TRUE(DesktopTools::showActive(window));
    }

    void TearDown() override
    {
        monitor.stopMonitoring();
        xdotool({QStringLiteral("keyup"), QStringLiteral("space"), QStringLiteral("alt"), QStringLiteral("x")});
    }

    // Alt+Space held for `holdMs`, optionally typing `typed` while both are down.
    void pressAltSpace(int holdMs, const QString &typed = {})
    {
        const int before = activations;
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("keydown"),
                             QStringLiteral("space")}));
        ASSERT_TRUE(waitFor([&] { return activations > before; }, 3000));
        if (!typed.isEmpty()) {
            ASSERT_TRUE(xdotool({QStringLiteral("key"), typed}));
        }
        if (holdMs > 0)
            waitFor([] { return false; }, holdMs); // holding the keys is the point here: repeats come after 660 ms
        const int released = deactivations;
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("space")}));
        ASSERT_TRUE(waitFor([&] { return deactivations > released; }, 3000));
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
    }

    QObject observer;
    KeyboardMonitor monitor;
    KeyRecorder window;
    int activations = 0;
    int deactivations = 0;
};

TEST_F(HotkeyDesktopTest, KeyReleasedWhileStoppedIsNotHeldAfterTheRestart)
{
    Preferences::shared().setActivationMode(Preferences::ActivationMode::option);
    NotificationCenter::defaultCenter().post(Preferences::preferencesDidChange);
    ASSERT_TRUE(monitor.startMonitoring());
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt")}));
    ASSERT_TRUE(waitFor([&] { return activations == 1; }, 3000));

    monitor.stopMonitoring();
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
    ASSERT_TRUE(monitor.startMonitoring());
    EXPECT_TRUE(waitFor([&] { return deactivations == 1; }, 3000));

    // The model follows the keyboard again: the next press is a new activation.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt")}));
    EXPECT_TRUE(waitFor([&] { return activations == 2; }, 3000));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
    EXPECT_TRUE(waitFor([&] { return deactivations == 2; }, 3000));
}

// The window manager holds Alt+Space (its window menu): its presses are the window manager's, and the monitor
// announces none of them, so none of our windows opens beside the menu.
TEST_F(HotkeyDesktopTest, AltSpaceHeldByTheWindowManagerIsLeftToIt)
{
    const QString leftAlone = QStringLiteral("Alt+Space pressed; left to the program that holds it");
    const auto pressLeftAlone = [&] {
        const int before = DesktopTools::logLinesContaining(leftAlone);
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("keydown"),
                             QStringLiteral("space"), QStringLiteral("keyup"), QStringLiteral("space"),
                             QStringLiteral("keyup"), QStringLiteral("alt")}));
        ASSERT_TRUE(waitFor([&] { return DesktopTools::logLinesContaining(leftAlone) == before + 1; }, 3000));
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    };
    ASSERT_TRUE(monitor.startMonitoring());
    waitFor([&] { return DesktopTools::logLinesContaining(kRefusalLine) > 0; }, 3000);
    EXPECT_EQ(DesktopTools::logLinesContaining(kRefusalLine), 1);

    pressLeftAlone();
    // The window manager took the key (and opened its window menu); the window saw no Space.
    ASSERT_TRUE(DesktopTools::showActive(window));
    EXPECT_EQ(window.spaces(), 0);

    // Stopping and starting again does not repeat the warning for the same combination.
    monitor.stopMonitoring();
    ASSERT_TRUE(monitor.startMonitoring());
    pressLeftAlone();
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(deactivations, 0);
    EXPECT_EQ(DesktopTools::logLinesContaining(kRefusalLine), 1);
}

TEST_F(HotkeyDesktopTest, AltSpaceIsSwallowedAndOtherKeysStillReachTheWindow)
{
    ASSERT_TRUE(DesktopTools::freeAltSpaceFromTheWindowManager());
    ASSERT_TRUE(DesktopTools::showActive(window));
    const int refusals = DesktopTools::logLinesContaining(kRefusalLine);
    ASSERT_TRUE(monitor.startMonitoring());

    pressAltSpace(0);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(deactivations, 1);
    waitFor([] { return false; }, 100);
    EXPECT_EQ(window.spaces(), 0);

    // Held past the auto-repeat delay: one activation, every repeated Space swallowed.
    pressAltSpace(1200);
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(deactivations, 2);

    // A key typed while the hotkey is held reaches the window and does not end the mode.
    pressAltSpace(0, QStringLiteral("x"));
    EXPECT_EQ(activations, 3);
    EXPECT_EQ(deactivations, 3);
    EXPECT_TRUE(waitFor([&] { return window.count(Qt::Key_X, QEvent::KeyPress) == 1; }, 2000));
    EXPECT_EQ(window.count(Qt::Key_Space, QEvent::KeyPress), 0);

    EXPECT_EQ(DesktopTools::logLinesContaining(kRefusalLine), refusals);
}

} // namespace
