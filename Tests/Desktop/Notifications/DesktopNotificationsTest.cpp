#include "Platform/DesktopNotifications.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>

namespace {

bool sessionHasServer()
{
    return !qEnvironmentVariableIsEmpty("TOBREL_DESKTOP_SESSION") && QDBusConnection::sessionBus().isConnected();
}

QByteArray dunstctl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("dunstctl"), arguments);
    process.waitForFinished(5000);
    return process.readAllStandardOutput();
}

// What the server keeps of its closed notifications, newest first.
QJsonArray history()
{
    const QJsonObject root = QJsonDocument::fromJson(dunstctl({QStringLiteral("history")})).object();
    return root.value(QStringLiteral("data")).toArray().at(0).toArray();
}

// A second client on the session bus that pretends to be the notification server.
void forgeActionInvoked(quint32 id)
{
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("forger"));
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    other.send(signal);
    // A round trip on the same connection makes sure the signal left before the test waits.
    other.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/"),
                                              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
}

} // namespace

TEST(DesktopNotifications, ServerClicksReachTheOwnerForgedOnesDoNot)
{
    if (!sessionHasServer())
        GTEST_SKIP() << "needs the desktop session's notification server (tools/desktop-session)";
    DesktopNotifications notifications;
    QSignalSpy clicks(&notifications, &DesktopNotifications::clicked);

    const quint32 id = notifications.post(QStringLiteral("Widget completed"), QStringLiteral("out.png"),
                                          {{QStringLiteral("recordID"), QStringLiteral("A-1")}});
    ASSERT_NE(id, 0u);

    forgeActionInvoked(id);
    EXPECT_FALSE(clicks.wait(500)) << "a click from another connection was accepted";

    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    ASSERT_TRUE(clicks.wait(3000));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toMap().value(QStringLiteral("recordID")).toString(), QStringLiteral("A-1"));

    // Once the server closed it, the id is forgotten: a late click for it counts no more.
    dunstctl({QStringLiteral("close-all")});
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !notifications.openIDs().contains(id); }, 3000));
}

TEST(DesktopNotifications, MarkupInTheBodyIsShownAsText)
{
    if (!sessionHasServer())
        GTEST_SKIP() << "needs the desktop session's notification server (tools/desktop-session)";
    EXPECT_EQ(DesktopNotifications::escapedBody(QStringLiteral("<b>a & b</b>.png")),
              QStringLiteral("&lt;b&gt;a &amp; b&lt;/b&gt;.png"));

    DesktopNotifications notifications;
    const quint32 id =
        notifications.post(QStringLiteral("Widget completed"), QStringLiteral("<b>x</b> & y.png"), {});
    ASSERT_NE(id, 0u);
    dunstctl({QStringLiteral("close-all")});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !history().isEmpty(); }, 3000));
    const QJsonObject newest = history().at(0).toObject();
    // The server reads markup, so it was sent the escaped text (which it shows as the plain name).
    EXPECT_EQ(newest.value(QStringLiteral("body")).toObject().value(QStringLiteral("data")).toString(),
              QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y.png"));
}
