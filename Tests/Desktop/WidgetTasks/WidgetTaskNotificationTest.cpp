#include "Platform/DesktopNotifications.h"
#include "Support/TestEnvironment.h"
#include "WidgetTasks/TaskFixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace {

QByteArray dunstctl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("dunstctl"), arguments);
    process.waitForFinished(5000);
    return process.readAllStandardOutput();
}

QString field(const QJsonObject &notification, const char *name)
{
    return notification.value(QLatin1String(name)).toObject().value(QStringLiteral("data")).toString();
}

} // namespace

TEST(WidgetTaskNotification, CompletedRunReachesTheServerAndItsClickNamesTheRecord)
{
    if (qEnvironmentVariableIsEmpty("TOBREL_DESKTOP_SESSION"))
        GTEST_SKIP() << "needs the desktop session's notification server (tools/desktop-session)";
    TaskFixture f(QStringLiteral("desktop-notification"));
    f.tasks->publishFile(QStringLiteral("result.png"), "PNG-RESULT", "image/png");
    DesktopNotifications notifications;
    f.alsoNotify = [&](const QString &summary, const QString &body, const QVariantMap &info) {
        notifications.post(summary, body, info);
    };
    f.makeManager();
    QStringList requested;
    QObject::connect(&notifications, &DesktopNotifications::clicked, f.manager.get(),
                     [&](const QVariantMap &info) { requested.append(info.value(QStringLiteral("recordID")).toString()); });

    const std::optional<QUuid> id = f.startImage(f.writeInput(QStringLiteral("IMG_7.png")));
    ASSERT_TRUE(id);
    ASSERT_TRUE(f.runUntilEnded(*id));
    ASSERT_EQ(f.record(*id)->phase, WidgetTaskPhase::completed);
    ASSERT_TRUE(TestEnvironment::waitFor([] { return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")})
                                                         .trimmed() != "0"; }));

    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !requested.isEmpty(); }));
    EXPECT_EQ(requested, QStringList{widgetTaskUUIDString(*id)});

    dunstctl({QStringLiteral("close-all")});
    QJsonObject newest;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        const QJsonObject history = QJsonDocument::fromJson(dunstctl({QStringLiteral("history")})).object();
        newest = history.value(QStringLiteral("data")).toArray().at(0).toArray().at(0).toObject();
        return !newest.isEmpty();
    }));
    EXPECT_EQ(field(newest, "summary"), QStringLiteral("Widget completed"));
    EXPECT_EQ(field(newest, "body"), QStringLiteral("IMG_7.Upscale.png"));
}
