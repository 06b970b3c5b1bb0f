#include "Core/Logger.h"
#include "Platform/StandardPaths.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Logger, LineFormatNamesLevelFileLineAndFunction)
{
    EXPECT_EQ(Logger::formatLine(LogLevel::Warn, QStringLiteral("2026-12-14 08:31:00.123"),
                                 QStringLiteral("/work/Sources/App/AppDelegate.cpp"), 42,
                                 QStringLiteral("applicationDidFinishLaunching"), QStringLiteral("AppDelegate: hi")),
              QStringLiteral("[2026-12-14 08:31:00.123] [WARN] [AppDelegate.cpp:42] applicationDidFinishLaunching - "
                             "AppDelegate: hi"));
    EXPECT_EQ(Logger::functionName("void AppDelegate::applicationDidFinishLaunching()"),
              QStringLiteral("applicationDidFinishLaunching"));
    EXPECT_EQ(Logger::functionName("AppDelegate::setupComponents()::<lambda()>"), QStringLiteral("setupComponents"));
    EXPECT_EQ(Logger::functionName("static void Logger::info(const QString&, std::source_location)"),
              QStringLiteral("info"));
    EXPECT_EQ(Logger::functionName("std::optional<int> (anonymous namespace)::parse(const char*)"),
              QStringLiteral("parse"));
}

TEST(Logger, WritesTheMarkerThenOneLinePerCallInOrder)
{
    const QString path = TestEnvironment::makeFolder(QStringLiteral("log")) + QStringLiteral("/app.log");
    {
        Logger logger(path);
        for (int i = 0; i < 20; ++i)
            logger.write(LogLevel::Info, QStringLiteral("Test: line %1").arg(i), std::source_location::current());
        logger.write(LogLevel::Debug, QStringLiteral("never written"), std::source_location::current());
        // What a decoded tobrel:// link can carry: every control character stays inside its one line.
        logger.write(LogLevel::Error,
            QStringLiteral("Test: two\nlines\r\n[2026-01-01 00:00:00.000] [INFO] forged\ttab\x1b[2J\u0085\u2028end"),
            std::source_location::current());
        logger.flush();
    }
    const QList<QByteArray> lines = readAll(path).split('\n');
    ASSERT_EQ(lines.size(), 23); // marker, 21 calls, the empty tail
    EXPECT_EQ(lines[0], QByteArray("=== Logger initialized ==="));
    const QRegularExpression format(QStringLiteral(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[INFO\] \[LoggerTest\.cpp:\d+\] TestBody - Test: line 0$)"));
    EXPECT_TRUE(format.match(QString::fromUtf8(lines[1])).hasMatch()) << lines[1].constData();
    EXPECT_TRUE(lines[20].endsWith("Test: line 19"));
    EXPECT_TRUE(lines[21].contains("[ERROR]"));
    EXPECT_TRUE(lines[21].endsWith(
        "Test: two\\nlines\\r\\n[2026-01-01 00:00:00.000] [INFO] forged\\ttab\\u001b[2J\\u0085\\u2028end"))
        << lines[21].constData();
    EXPECT_FALSE(readAll(path).contains('\r'));
    EXPECT_FALSE(readAll(path).contains("never written"));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Logger, RotatesOnlyAboveTheLimitAndKeepsOneGeneration)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("rotate"));
    const QString path = folder + QStringLiteral("/app.log");
    Logger logger(path);
    logger.flush();
    // Exactly at the limit: no rotation.
    TestEnvironment::writeFile(path, QByteArray(Logger::maxLogFileSize, 'a'));
    TestEnvironment::writeFile(path + QStringLiteral(".1"), "older generation");
    logger.write(LogLevel::Info, QStringLiteral("first"), std::source_location::current());
    logger.flush();
    EXPECT_EQ(readAll(path + QStringLiteral(".1")), QByteArray("older generation"));
    EXPECT_GT(QFileInfo(path).size(), Logger::maxLogFileSize);

    // One byte over: the next append moves it aside, replacing the older generation, and starts a new file.
    logger.write(LogLevel::Info, QStringLiteral("second"), std::source_location::current());
    logger.flush();
    EXPECT_GT(QFileInfo(path + QStringLiteral(".1")).size(), Logger::maxLogFileSize);
    const QByteArray fresh = readAll(path);
    EXPECT_TRUE(fresh.endsWith("second\n"));
    EXPECT_EQ(fresh.count('\n'), 1);

    // A log deleted while running comes back with the next line alone.
    QFile::remove(path);
    logger.write(LogLevel::Info, QStringLiteral("third"), std::source_location::current());
    logger.flush();
    EXPECT_EQ(readAll(path).count('\n'), 1);
}

TEST(Logger, NeverFollowsALinkPlantedAtTheLogPath)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("link"));
    const QString victim = TestEnvironment::writeFile(folder + QStringLiteral("/victim.txt"), "keep me");
    const QString path = folder + QStringLiteral("/tobrel.log");
    ASSERT_TRUE(QFile::link(victim, path));
    Logger logger(path);
    logger.write(LogLevel::Info, QStringLiteral("Test: attempt"), std::source_location::current());
    logger.flush();
    EXPECT_EQ(readAll(victim), QByteArray("keep me"));
}

TEST(Logger, SharedLogLivesInTheApplicationFolder)
{
    Logger::info(QStringLiteral("Test: shared"));
    Logger::shared().flush();
    EXPECT_EQ(Logger::shared().logFilePath(), StandardPaths::applicationSupport() + QStringLiteral("/Tobrel/app.log"));
    EXPECT_TRUE(readAll(Logger::shared().logFilePath()).startsWith("=== Logger initialized ===\n"));
    // Everything under the application folder lists the user's paths: the folder is the user's alone.
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(StandardPaths::applicationSupport() + QStringLiteral("/Tobrel")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Logger, RedactCountsUserPerceivedCharacters)
{
    EXPECT_EQ(Logger::redact(QString()), QStringLiteral("<redacted 0 chars>"));
    EXPECT_EQ(Logger::redact(QStringLiteral("/tmp/a.png")), QStringLiteral("<redacted 10 chars>"));
    EXPECT_EQ(Logger::redact(QStringLiteral("e\u0301")), QStringLiteral("<redacted 1 chars>"));
    EXPECT_EQ(Logger::redact(QStringLiteral("👍🏽图")), QStringLiteral("<redacted 2 chars>"));
    EXPECT_EQ(Logger::redact(QStringLiteral("a\r\nb")), QStringLiteral("<redacted 3 chars>"));
    EXPECT_EQ(Logger::redact(QStringLiteral("\u0915\u093F")), QStringLiteral("<redacted 1 chars>"));
    // Plain lines and lines with clusters in one text, each counted its own way.
    EXPECT_EQ(Logger::redact(QStringLiteral("e\u0301\r\nab\n👍🏽")), QStringLiteral("<redacted 6 chars>"));
}

TEST(Logger, APlantedFifoOrLinkAtTheLogIsNeitherOpenedNorFollowed)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("log-planted"));
    const QString target = TestEnvironment::writeFile(folder + QStringLiteral("/target.txt"), "someone's file");
    const QString fifo = folder + QStringLiteral("/fifo.log");
    const QString link = folder + QStringLiteral("/link.log");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(target, link));
    for (const QString &path : {fifo, link}) {
        Logger logger(path);
        logger.write(LogLevel::Error, QStringLiteral("Test: goes nowhere"), std::source_location::current());
        logger.flush(); // returns: no open blocks on the FIFO
    }
    EXPECT_EQ(readAll(target), QByteArray("someone's file"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}
