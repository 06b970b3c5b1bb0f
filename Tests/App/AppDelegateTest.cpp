#include "App/AppDelegate.h"
#include "App/KeyboardMonitor.h"
#include "App/StatusBarController.h"
#include "FakeKeyboardEventTap.h"
#include "FakeSelectionServices.h"
#include "FakeWindows.h"
#include "Platform/NotificationCenter.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Platform/UserDefaults.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

namespace {

QString logText()
{
    Logger::shared().flush();
    QFile file(Logger::shared().logFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The unit tests run without a display, so Input Monitoring counts as missing here.
TEST(AppDelegate, LaunchWithVovaOffAsksForNothing)
{
    qunsetenv("DISPLAY");
    Preferences::shared().setPeekEnabled(false);
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("AppDelegate: Vova is off - no permissions requested")));
    EXPECT_FALSE(delegate.peekWasEnabled());
    EXPECT_FALSE(delegate.didFinishInitialLaunch());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.didFinishInitialLaunch(); }, 2000));
    EXPECT_EQ(UserDefaults::standard().stringList(QStringLiteral("AppleLanguages")), QStringList{QStringLiteral("en")});
}

TEST(AppDelegate, LaunchWithVovaOnButNoInputMonitoringLeavesTheMonitorOff)
{
    qunsetenv("DISPLAY");
    Preferences::shared().setPeekEnabled(true);
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(logText().contains(
        QStringLiteral("AppDelegate: Input Monitoring permission not granted - keyboard monitoring disabled")));
    EXPECT_TRUE(delegate.peekWasEnabled());
    Preferences::shared().setPeekEnabled(false);
}

TEST(AppDelegate, CallbackUrlsAreLoggedWithoutTheirQuery)
{
    AppDelegate delegate;
    delegate.handleGetURLEvent(QStringLiteral("tobrel://auth/callback?state=abc&code=secret-code"));
    delegate.handleGetURLEvent(QStringLiteral("http://[broken"));
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("AppDelegate: Received deep link <redacted 49 chars>")));
    EXPECT_FALSE(log.contains(QStringLiteral("secret-code")));
    EXPECT_TRUE(log.contains(QStringLiteral("AppDelegate: Refused a malformed deep link <redacted 14 chars>")));
}

TEST(AppDelegate, EscapeElsewhereReachesOnlyAnExistingContentPanel)
{
    qunsetenv("DISPLAY");
    Preferences::shared().setPeekEnabled(false);
    FakeWindows windows;
    AppDelegate delegate(windows.factory());
    delegate.applicationDidFinishLaunching();
    NotificationCenter::defaultCenter().post(KeyboardMonitor::escapeKeyDidPress);
    QCoreApplication::processEvents();
    EXPECT_FALSE(windows.contentPanelMade) << "an Escape must not make the panel";
    windows.contentPanelMade = true;
    NotificationCenter::defaultCenter().post(KeyboardMonitor::escapeKeyDidPress);
    QCoreApplication::processEvents();
    EXPECT_EQ(windows.contentPanel->escapes, 1);
}

// A first launch with the permissions in place switches Vova on after the status item took its look: the icon must
// not stay "off" while the tray says on.
TEST(AppDelegate, AFirstLaunchThatSwitchesVovaOnShowsItInTheStatusIcon)
{
    UserDefaults::standard().remove(Preferences::suiteName + QStringLiteral(".enabled"));
    UserDefaults::standard().remove(Preferences::suiteName + QStringLiteral(".peekOptInMigrated"));
    ASSERT_FALSE(Preferences::shared().peekEnabled());
    FakeWindows windows;
    FakeDesktop desktop;
    auto record = std::make_shared<FakeKeyboardEventTap::Record>();
    AppDelegate delegate(windows.factory(), desktop.ports(), std::make_shared<FakeSelectionServices>(),
                         [record] { return std::make_unique<FakeKeyboardEventTap>(record); });
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(Preferences::shared().peekEnabled());
    EXPECT_EQ(delegate.statusBarController()->currentLook().still, MenuBarCharacterIcon::State::Default);
    EXPECT_EQ(delegate.statusBarController()->currentLook().accessibilityLabel, QStringLiteral("Tobrel"));
    Preferences::shared().setPeekEnabled(false);
}
