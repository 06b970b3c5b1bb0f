#include "Platform/UserDefaults.h"
#include "Platform/JsonFileStore.h"
#include "Platform/StandardPaths.h"
#include "Support/FullDisk.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

#include <sys/stat.h>

namespace {
QString freshPath()
{
    return TestEnvironment::makeFolder(QStringLiteral("defaults")) + QStringLiteral("/sub/defaults.json");
}
} // namespace

TEST(UserDefaults, RegisteredDefaultsAnswerUntilAValueIsStored)
{
    UserDefaults defaults(freshPath());
    defaults.registerDefaults({{QStringLiteral("flag"), true}, {QStringLiteral("count"), qint64(3)}});
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("flag")));
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("flag")));
    EXPECT_EQ(defaults.integer(QStringLiteral("count")), 3);
    defaults.setValue(QStringLiteral("flag"), false);
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("flag")));
    EXPECT_TRUE(defaults.hasStoredValue(QStringLiteral("flag")));
    defaults.remove(QStringLiteral("flag"));
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("flag")));
    EXPECT_EQ(defaults.string(QStringLiteral("missing")), QString());
}

TEST(UserDefaults, ValuesSurviveAReloadWithTheirTypes)
{
    const QString path = freshPath();
    {
        UserDefaults defaults(path);
        defaults.setValue(QStringLiteral("text"), QStringLiteral("zh-Hans"));
        defaults.setValue(QStringLiteral("list"), QStringList{QStringLiteral("en")});
        defaults.setValue(QStringLiteral("number"), 524288);
        defaults.setValue(QStringLiteral("fraction"), 1.5);
        defaults.setValue(QStringLiteral("bytes"), QByteArray("\x00\x01[]", 4));
        for (int i = 0; i < 100; ++i)
            defaults.setValue(QStringLiteral("counter"), i); // the last of many quick writes must win
    }
    UserDefaults reread(path);
    EXPECT_EQ(reread.string(QStringLiteral("text")), QStringLiteral("zh-Hans"));
    EXPECT_EQ(reread.stringList(QStringLiteral("list")), QStringList{QStringLiteral("en")});
    EXPECT_EQ(reread.integer(QStringLiteral("number")), 524288);
    EXPECT_DOUBLE_EQ(reread.doubleValue(QStringLiteral("fraction")), 1.5);
    EXPECT_EQ(reread.data(QStringLiteral("bytes")), QByteArray("\x00\x01[]", 4));
    EXPECT_EQ(reread.integer(QStringLiteral("counter")), 99);

    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(UserDefaults, AnUnreadableFileIsMovedAsideNotOverwritten)
{
    const QString path = freshPath();
    TestEnvironment::writeFile(path, "{ not json");
    UserDefaults defaults(path);
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("anything")));
    defaults.setValue(QStringLiteral("key"), true);
    defaults.synchronize();
    QFile aside(path + QStringLiteral(".corrupt"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
}

TEST(UserDefaults, AValueItCannotTypeIsKeptUnchanged)
{
    const QString path = freshPath();
    TestEnvironment::writeFile(path, R"({"number as data": {"$data": 12}, "not base64": {"$data": "*?"},
                                         "bytes": {"$data": "AAE="}})");
    {
        UserDefaults defaults(path);
        EXPECT_EQ(defaults.data(QStringLiteral("bytes")), QByteArray("\x00\x01", 2));
        EXPECT_EQ(defaults.data(QStringLiteral("number as data")), QByteArray());
        defaults.setValue(QStringLiteral("touched"), true); // any save rewrites the whole file
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(saved.value(QStringLiteral("number as data")).toObject(), (QJsonObject {{QStringLiteral("$data"), 12}}));
    EXPECT_EQ(saved.value(QStringLiteral("not base64")).toObject(),
        (QJsonObject {{QStringLiteral("$data"), QStringLiteral("*?")}}));
    EXPECT_EQ(saved.value(QStringLiteral("bytes")).toObject(),
        (QJsonObject {{QStringLiteral("$data"), QStringLiteral("AAE=")}}));
}

// Numbers beyond 64-bit integers stay doubles; an integer read of them saturates (the sanitizer run catches an
// out-of-range conversion).
TEST(UserDefaults, NumbersBeyondIntegersAreReadWithoutOverflow)
{
    const QString path = freshPath();
    TestEnvironment::writeFile(path, R"({"huge": 1e300, "tiny": -1e300, "edge": 9.3e18, "whole": 42.0})");
    UserDefaults defaults(path);
    struct Row {
        const char *key;
        double asDouble;
        qint64 asInteger;
    };
    const Row rows[] = {
        {"huge", 1e300, std::numeric_limits<qint64>::max()},
        {"tiny", -1e300, std::numeric_limits<qint64>::min()},
        {"edge", 9.3e18, std::numeric_limits<qint64>::max()},
        {"whole", 42.0, 42},
    };
    for (const Row &row : rows) {
        const QString key = QString::fromLatin1(row.key);
        EXPECT_EQ(defaults.doubleValue(key), row.asDouble) << row.key;
        EXPECT_EQ(defaults.integer(key), row.asInteger) << row.key;
    }
    EXPECT_EQ(defaults.value(QStringLiteral("whole")).metaType().id(), QMetaType::LongLong);
}

TEST(UserDefaults, AFullDiskKeepsTheSettingsAndReportsWhereStoresReport)
{
    FullDisk disk(TestEnvironment::makeFolder(QStringLiteral("defaults-full")) + QStringLiteral("/mnt"));
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString path = disk.path() + QStringLiteral("/Tobrel/defaults.json");
    QStringList reports;
    JsonFileStore::setDefaultReporter([&](const QString &message) { reports.append(message); });
    {
        UserDefaults defaults(path);
        defaults.setValue(QStringLiteral("language"), QStringLiteral("zh-Hans"));
        defaults.synchronize();
        const QByteArray good = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        ASSERT_FALSE(good.isEmpty());
        disk.fill();
        defaults.setValue(QStringLiteral("counter"), 1); // a launch saves a setting like this one
        defaults.synchronize();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), good);
    }
    JsonFileStore::setDefaultReporter({});
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_TRUE(reports.first().startsWith(QStringLiteral("defaults.json could not be saved: ")))
        << reports.first().toStdString();
}

TEST(StandardPaths, PrivateTemporaryFolderIsUserOnlyAndRefusesALink)
{
    const QString folder = StandardPaths::privateTemporaryFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    struct stat info {};
    ASSERT_EQ(lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const QString target = TestEnvironment::makeFolder(QStringLiteral("elsewhere"));
    const QString link = TestEnvironment::makeFolder(QStringLiteral("links")) + QStringLiteral("/tobrel");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(StandardPaths::ensurePrivateDirectory(link));
}

TEST(StandardPaths, UserFoldersFollowLocalizedXdgNames)
{
    TestEnvironment::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"),
                               "# written by xdg-user-dirs-update\n"
                               "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n"
                               "XDG_DOCUMENTS_DIR=\"$HOME/\"\n");
    EXPECT_EQ(StandardPaths::downloads(), TestEnvironment::home() + QStringLiteral("/下载"));
    // A folder set to HOME itself means "disabled": the usual name is used.
    EXPECT_EQ(StandardPaths::documents(), TestEnvironment::home() + QStringLiteral("/Documents"));
    EXPECT_EQ(StandardPaths::pictures(), TestEnvironment::home() + QStringLiteral("/Pictures"));
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
}
