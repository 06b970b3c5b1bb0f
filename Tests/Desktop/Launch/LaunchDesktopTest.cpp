#include "Platform/StandardPaths.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

// Starts the real application with the test's temporary HOME, on the harness's display.
namespace {

const QString kBinary = QStringLiteral(TOBREL_BINARY_DIR "/tobrel");

QString appLog()
{
    QFile file(StandardPaths::applicationSupport() + QStringLiteral("/Tobrel/app.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool waitForLog(const QString &text, int timeoutMs = 15000)
{
    return TestEnvironment::waitFor([&] { return appLog().contains(text); }, timeoutMs);
}

void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
}

} // namespace

TEST(Launch, StartsLogsAndTakesFilesFromALaterLaunch)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(kBinary, {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(waitForLog(QStringLiteral("AppDelegate: Application did finish launching"))) << appLog().toStdString();
    ASSERT_TRUE(waitForLog(QStringLiteral("AppDelegate: All components initialized")));

    const QStringList lines = appLog().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("=== Logger initialized ==="));
    const QRegularExpression format(QStringLiteral(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[INFO\] \[AppDelegate\.cpp:\d+\] applicationDidFinishLaunching - AppDelegate: Application did finish launching$)"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return format.match(l).hasMatch(); }));

    // A later launch with a file hands it over and ends at once.
    const QString picture = TestEnvironment::writeFile(TestEnvironment::home() + QStringLiteral("/pic one.png"), "x");
    QProcess second;
    second.setWorkingDirectory(TestEnvironment::home());
    second.start(kBinary, {QStringLiteral("pic one.png")});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitForLog(QStringLiteral("AppDelegate: Received open request for 1 item(s)")));
    EXPECT_EQ(first.state(), QProcess::Running);

    stop(first);
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);

    // The folder exists from the first run on, so the next launch leaves its marker line.
    QProcess again;
    again.start(kBinary, {});
    ASSERT_TRUE(again.waitForStarted());
    ASSERT_TRUE(TestEnvironment::waitFor([] {
        QFile marker(StandardPaths::applicationSupport() + QStringLiteral("/Tobrel/debug_marker.txt"));
        return marker.open(QIODevice::ReadOnly) && marker.readAll().contains(": App launched\n");
    }, 15000));
    stop(again);
}
