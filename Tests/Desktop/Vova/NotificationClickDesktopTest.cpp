// The controller with window doubles, but the desktop's real notification server (dunst) and the real
// DesktopNotifications behind the click port: a click in the server opens the record's output, the same signal
// sent by another client opens nothing.
#include "App/AppDelegate.h"
#include "App/WindowOpeners.h"
#include "Core/Preferences.h"
#include "FakeKeyboardEventTap.h"
#include "FakeSelectionServices.h"
#include "FakeWindows.h"
#include "Platform/DesktopNotifications.h"
#include "Support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

void dunstctl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("dunstctl"), arguments);
    process.waitForFinished(5000);
}

// Another client on the session bus sends the server's click signal for our id.
void forgeActionInvoked(quint32 id)
{
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("forger"));
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    other.send(signal);
    other.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/"),
                                              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
}

} // namespace

TEST(NotificationClickDesktopTest, AServerClickOpensTheRecordsOutputAForgedOneNothing)
{
    if (qEnvironmentVariableIsEmpty("TOBREL_DESKTOP_SESSION"))
        GTEST_SKIP() << "needs the desktop session's notification server (tools/desktop-session)";
    Preferences::shared().setHasOfferedDefaultViewer(true);
    const QString output =
        TestEnvironment::writeFile(TestEnvironment::home() + QStringLiteral("/notify/out.png"), "png");
    WidgetTaskRecord record;
    record.id = QUuid::createUuid();
    record.sourceURL = QStringLiteral("https://h/s.png");
    record.phase = WidgetTaskPhase::completed;
    record.outputPath = output;

    FakeWindows windows;
    windows.records = {record};
    FakeDesktop desktop;
    DesktopPorts ports = desktop.ports();
    ports.observeNotificationClicks = DesktopPorts::forDesktop().observeNotificationClicks;
    auto services = std::make_shared<FakeSelectionServices>();
    auto keys = std::make_shared<FakeKeyboardEventTap::Record>();
    AppDelegate delegate(windows.factory(), ports, services,
                         [keys] { return std::make_unique<FakeKeyboardEventTap>(keys); });
    delegate.applicationDidFinishLaunching();

    const QVariantMap userInfo{{QStringLiteral("recordID"), record.id.toString(QUuid::WithoutBraces)}};
    const quint32 id = DesktopNotifications::shared().post(QStringLiteral("Widget completed"),
                                                           QStringLiteral("out.png"), userInfo);
    ASSERT_NE(id, 0u);

    forgeActionInvoked(id);
    TestEnvironment::waitFor([] { return false; }, 500);
    EXPECT_TRUE(windows.inspectors.isEmpty()) << "a click signal from another client opened the output";

    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !windows.inspectors.isEmpty(); }, 5000));
    EXPECT_EQ(windows.inspectors.first()->shown.last().url(), QUrl::fromLocalFile(output));
    dunstctl({QStringLiteral("close-all")});
}
