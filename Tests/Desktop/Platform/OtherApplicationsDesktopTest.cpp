#include "Platform/OtherApplications.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QWidget>

namespace {

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Whether the window manager shows the window (xdotool lists only viewable windows with --onlyvisible).
bool visible(const QString &name)
{
    return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name})
                .isEmpty();
}

} // namespace

TEST(OtherApplicationsDesktopTest, HideOthersIconifiesOtherProcessesAndShowAllRestoresOnlyThose)
{
    QWidget ours;
    ours.setWindowTitle(QStringLiteral("our-window"));
    ours.resize(200, 100);
    ours.show();

    QProcess hidden;
    hidden.start(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("other-window")});
    QProcess minimised;
    minimised.start(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("minimised-window")});
    ASSERT_TRUE(TestEnvironment::waitFor([] {
        return visible(QStringLiteral("other-window")) && visible(QStringLiteral("minimised-window")) &&
               visible(QStringLiteral("our-window"));
    }, 8000));
    // One the user minimised before: Show All leaves it minimised.
    xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("minimised-window"),
             QStringLiteral("windowminimize"), QStringLiteral("--sync")});
    ASSERT_FALSE(visible(QStringLiteral("minimised-window")));

    const QList<quint64> iconified = OtherApplications::hideOthers(QCoreApplication::applicationPid());
    EXPECT_EQ(iconified.size(), 1);
    EXPECT_TRUE(TestEnvironment::waitFor([] { return !visible(QStringLiteral("other-window")); }, 3000));
    EXPECT_TRUE(visible(QStringLiteral("our-window")));

    OtherApplications::showAll(iconified);
    EXPECT_TRUE(TestEnvironment::waitFor([] { return visible(QStringLiteral("other-window")); }, 3000));
    TestEnvironment::waitFor([] { return false; }, 300);
    EXPECT_FALSE(visible(QStringLiteral("minimised-window")));

    for (QProcess *process : {&hidden, &minimised}) {
        process->kill();
        process->waitForFinished(2000);
    }
}
