#include "Platform/StandardPaths.h"
#include "Support/FullDisk.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A home of its own for one launch: HOME and the XDG folders under `root`, the runtime folder (instance lock and
// socket, the log's fallback) apart from it under `runtime`.
QProcessEnvironment homeAt(const QString &root, const QString &runtime)
{
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return environment;
}

// The files a previous run left, each holding something the user would miss.
const struct {
    const char *path;
    const char *body;
} kStores[] = {
    {"/.config/Tobrel/defaults.json", "{\n    \"com.tobrel.language\": \"en\",\n    \"kept\": 42\n}\n"},
    {"/.local/share/Tobrel/history.json",
        "[\n    {\"items\": [], \"selectedText\": \"\", \"timestamp\": \"2025-01-31T09:15:02Z\"}\n]\n"},
    {"/.local/share/Tobrel/filename-cache.json",
        "{\"a.png\": {\"timestamp\": \"2025-01-31T09:15:02Z\", \"url\": \"/home/ann/a.png\"}}\n"},
    {"/.local/share/Tobrel/widget-tasks.json", "[]\n"},
};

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

TEST(Launch, AWholeLaunchOnAFullDiskLosesNoStoreAndSaysWhy)
{
    FullDisk disk(TestEnvironment::makeFolder(QStringLiteral("launch-full")) + QStringLiteral("/home"), 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString home = disk.path();
    for (const auto &store : kStores)
        TestEnvironment::writeFile(home + QString::fromLatin1(store.path), store.body);
    // The log keeps room of its own (allocated, not yet written), so the launch can say what failed.
    const QString log = home + QStringLiteral("/.local/share/Tobrel/app.log");
    const int fd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 256 * 1024), 0);
    ::close(fd);
    disk.fill();

    QProcess app;
    app.setProcessEnvironment(homeAt(home, TestEnvironment::makeFolder(QStringLiteral("launch-full-run"))));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(kBinary, {});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return contents(log).contains("AppDelegate: All components initialized"); }, 15000))
        << contents(log).constData();
    // The launch saves a setting; on a full disk that save fails, is logged, and the old file stays.
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return contents(log).contains("Stores: defaults.json could not be saved: "); }, 5000))
        << contents(log).constData();
    stop(app);
    for (const auto &store : kStores)
        EXPECT_EQ(contents(home + QString::fromLatin1(store.path)), QByteArray(store.body)) << store.path;
}

TEST(Launch, ALaterLaunchGivesUpOnAStoppedInstanceWithoutTakingItsPlace)
{
    // Earlier tests wrote to the same log; only what follows counts here.
    const qsizetype start = appLog().size();
    const auto newLog = [start] { return appLog().mid(start); };
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(kBinary, {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return newLog().contains(QStringLiteral("AppDelegate: All components initialized")); }, 15000))
        << newLog().toStdString();
    const QString socket = StandardPaths::privateTemporaryFolder() + QStringLiteral("/instance.sock");
    ASSERT_TRUE(QFileInfo::exists(socket));

    ::kill(pid_t(first.processId()), SIGSTOP);
    TestEnvironment::writeFile(TestEnvironment::home() + QStringLiteral("/late.png"), "x");
    QProcess second;
    second.setWorkingDirectory(TestEnvironment::home());
    second.start(kBinary, {QStringLiteral("late.png")});
    // A later launch gives a busy instance 30 s to answer before it gives up.
    const bool ended = second.waitForFinished(60000);
    ::kill(pid_t(first.processId()), SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("Tobrel is already running but did not answer"));
    struct stat info { };
    ASSERT_EQ(lstat(QFile::encodeName(socket).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));

    // The first one, running again, still serves later launches, and the one that gave up left it nothing.
    QProcess third;
    third.setWorkingDirectory(TestEnvironment::home());
    third.start(kBinary, {QStringLiteral("late.png")});
    ASSERT_TRUE(third.waitForFinished(10000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return newLog().contains(QStringLiteral("AppDelegate: Received open request for 1 item(s)")); }));
    EXPECT_EQ(newLog().count(QStringLiteral("AppDelegate: Received open request")), 1);
    EXPECT_EQ(first.state(), QProcess::Running);
    stop(first);
}

TEST(Launch, FifosAndDeviceLinksAtOurFilesNeitherHangNorFillMemory)
{
    const QString home = TestEnvironment::makeFolder(QStringLiteral("launch-planted"));
    const QString runtime = TestEnvironment::makeFolder(QStringLiteral("launch-planted-run"));
    const QString data = home + QStringLiteral("/.local/share/Tobrel");
    const QString config = home + QStringLiteral("/.config/Tobrel");
    QDir().mkpath(data);
    QDir().mkpath(config);
    for (const QString &fifo : {config + QStringLiteral("/defaults.json"), data + QStringLiteral("/app.log"),
             data + QStringLiteral("/debug_marker.txt"), data + QStringLiteral("/history.json")})
        ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << fifo.toStdString();
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), data + QStringLiteral("/filename-cache.json")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), data + QStringLiteral("/widget-tasks.json")));

    QProcess app;
    app.setProcessEnvironment(homeAt(home, runtime));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(kBinary, {});
    ASSERT_TRUE(app.waitForStarted());
    // app.log is refused, so the log goes to the private runtime folder.
    const QString fallback = runtime + QStringLiteral("/tobrel/tobrel.log");
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return contents(fallback).contains("AppDelegate: All components initialized"); }, 15000))
        << contents(fallback).constData();
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] {
            return contents(fallback).contains("Stores: defaults.json is a FIFO; kept aside as defaults.json.corrupt");
        },
        5000))
        << contents(fallback).constData();
    // The launch saves a setting: a fresh settings file takes the FIFO's place.
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] {
            struct stat info { };
            return lstat(QFile::encodeName(config + QStringLiteral("/defaults.json")).constData(), &info) == 0
                && S_ISREG(info.st_mode);
        },
        5000));
    stop(app);
    struct stat info { };
    ASSERT_EQ(lstat(QFile::encodeName(data + QStringLiteral("/app.log")).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(Launch, DeepLinksAreRedactedAndMalformedOnesRefusedNeverOpenedAsFiles)
{
    const QString home = TestEnvironment::makeFolder(QStringLiteral("launch-links"));
    const QString log = home + QStringLiteral("/.local/share/Tobrel/app.log");
    QProcess app;
    app.setProcessEnvironment(homeAt(home, TestEnvironment::makeFolder(QStringLiteral("launch-links-run"))));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setWorkingDirectory(home);
    app.start(kBinary,
        {QStringLiteral("tobrel://%zz"), QStringLiteral("tobrel://auth\r\n[2026-01-01 00:00:00.000] [INFO] forged/x"),
            QStringLiteral("tobrel://auth/callback%0Aforged")});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return contents(log).contains("AppDelegate: Received deep link <redacted "); }, 15000))
        << contents(log).constData();
    EXPECT_EQ(contents(log).count("AppDelegate: Refused a malformed deep link <redacted "), 2)
        << contents(log).constData();
    stop(app);
    const QByteArray text = contents(log);
    EXPECT_FALSE(text.contains("forged")) << text.constData();
    EXPECT_FALSE(text.contains("Received open request")) << text.constData();
}
