#include "Platform/JsonFileStore.h"

#include "Support/FullDisk.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <functional>

#include <sys/stat.h>

namespace {

int modeOf(const QString &path)
{
    struct stat info { };
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(JsonFileStore, WritesAPrivateFileInAPrivateFolder)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("store")) + QStringLiteral("/Tobrel");
    const QString path = folder + QStringLiteral("/state.json");
    JsonFileStore store(path, QStringLiteral("test.io"));
    EXPECT_FALSE(store.read().has_value()); // no file yet

    store.save(1, [] { return QByteArray("[1]"); });
    store.waitUntilIdle();
    EXPECT_EQ(contents(path), "[1]");
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(folder), 0700);

    // A file someone left open to others is private again after the next write.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    store.save(2, [] { return QByteArray("[2]"); });
    store.waitUntilIdle();
    EXPECT_EQ(store.read().value_or(QByteArray()), "[2]");
    EXPECT_EQ(modeOf(path), 0600);
}

TEST(JsonFileStore, AnOlderSnapshotQueuedLateNeverReplacesANewerOne)
{
    const QString path = TestEnvironment::makeFolder(QStringLiteral("order")) + QStringLiteral("/state.json");
    JsonFileStore store(path, QStringLiteral("test.io"));
    int encoded = 0;
    // Two threads took snapshots 1 and 2 but handed them over in the opposite order.
    store.save(2, [&] {
        ++encoded;
        return QByteArray("newer");
    });
    store.save(1, [&] {
        ++encoded;
        return QByteArray("older");
    });
    store.waitUntilIdle();
    EXPECT_EQ(contents(path), "newer");
    EXPECT_EQ(encoded, 1); // the stale snapshot is never even encoded

    store.save(3, [] { return QByteArray("3"); });
    store.save(4, [] { return QByteArray("4"); });
    store.waitUntilIdle();
    EXPECT_EQ(contents(path), "4");
}

TEST(JsonFileStore, AFailedWriteIsReportedAndTheNextOneStillRuns)
{
    // The folder cannot be made: a plain file stands where it would go.
    const QString blocker = TestEnvironment::writeFile(
        TestEnvironment::makeFolder(QStringLiteral("blocked")) + QStringLiteral("/Tobrel"), "not a folder");
    QStringList reports;
    JsonFileStore store(blocker + QStringLiteral("/state.json"), QStringLiteral("test.io"),
        [&](const QString &message) { reports.append(message); });
    store.save(1, [] { return QByteArray("lost"); });
    store.waitUntilIdle();
    EXPECT_EQ(reports.size(), 1);

    QFile::remove(blocker);
    store.save(2, [] { return QByteArray("written"); });
    store.waitUntilIdle();
    EXPECT_EQ(contents(blocker + QStringLiteral("/state.json")), "written");
    EXPECT_EQ(reports.size(), 1);
}

TEST(JsonFileStore, AnUnreadableFileIsMovedAsideWithItsContent)
{
    const QString path = TestEnvironment::makeFolder(QStringLiteral("aside")) + QStringLiteral("/state.json");
    TestEnvironment::writeFile(path + QStringLiteral(".corrupt"), "an older one");
    TestEnvironment::writeFile(path, "{ not json");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    JsonFileStore store(path, QStringLiteral("test.io"));

    ASSERT_TRUE(store.moveAside(QStringLiteral("did not parse")));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(contents(path + QStringLiteral(".corrupt")), "{ not json");
    EXPECT_EQ(modeOf(path + QStringLiteral(".corrupt")), 0600);
    EXPECT_FALSE(store.moveAside(QStringLiteral("did not parse"))); // nothing left to move
}

TEST(JsonFileStore, AFullDiskKeepsTheLastGoodFileAndIsReported)
{
    FullDisk disk(TestEnvironment::makeFolder(QStringLiteral("store-full")) + QStringLiteral("/mnt"));
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString path = disk.path() + QStringLiteral("/Tobrel/state.json");
    QStringList reports;
    JsonFileStore store(path, QStringLiteral("test.io"), [&](const QString &message) { reports.append(message); });
    store.save(1, [] { return QByteArray("[\"good\"]"); });
    store.waitUntilIdle();
    disk.fill();

    store.save(2, [] { return QByteArray("[]"); });
    store.waitUntilIdle();
    EXPECT_EQ(contents(path), "[\"good\"]");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().startsWith(QStringLiteral("state.json could not be saved: ")))
        << reports.first().toStdString();

    disk.drain();
    store.save(3, [] { return QByteArray("[3]"); });
    store.waitUntilIdle();
    EXPECT_EQ(contents(path), "[3]");
}

TEST(JsonFileStore, WhatIsNotASmallRegularFileIsMovedAsideUnreadAndReported)
{
    struct Row {
        const char *name;
        std::function<void(const QString &path)> plant;
    };
    const Row rows[] = {
        {"fifo", [](const QString &path) { mkfifo(QFile::encodeName(path).constData(), 0600); }},
        {"link to /dev/zero", [](const QString &path) { QFile::link(QStringLiteral("/dev/zero"), path); }},
        {"sparse file above the limit",
            [](const QString &path) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.resize(JsonFileStore::maxFileSize + 1);
            }},
    };
    for (const Row &row : rows) {
        const QString path
            = TestEnvironment::makeFolder(QStringLiteral("planted-store")) + QStringLiteral("/state.json");
        row.plant(path);
        QStringList reports;
        JsonFileStore store(path, QStringLiteral("test.io"), [&](const QString &message) { reports.append(message); });
        EXPECT_FALSE(store.read().has_value()) << row.name;
        ASSERT_EQ(reports.size(), 1) << row.name;
        EXPECT_TRUE(reports.first().contains(QStringLiteral("kept aside as state.json.corrupt")))
            << reports.first().toStdString();
        EXPECT_TRUE(QFileInfo(path + QStringLiteral(".corrupt")).exists()
            || QFileInfo(path + QStringLiteral(".corrupt")).isSymLink())
            << row.name;

        store.save(1, [] { return QByteArray("{}"); });
        store.waitUntilIdle();
        EXPECT_EQ(contents(path), "{}") << row.name;
    }
}

TEST(JsonFileStore, DatesAreWholeSecondsInUTC)
{
    const QDateTime moment(QDate(2025, 1, 31), QTime(9, 15, 2, 750), Qt::UTC);
    EXPECT_EQ(JsonFileStore::dateText(moment), QStringLiteral("2025-01-31T09:15:02Z"));
    EXPECT_EQ(JsonFileStore::dateText(moment.toOffsetFromUtc(3600)), QStringLiteral("2025-01-31T09:15:02Z"));

    struct Row {
        const char *name;
        const char *text;
        bool accepted;
    };
    const Row rows[] = {
        {"utc", "2025-01-31T09:15:02Z", true},
        {"offset", "2025-01-31T10:15:02+01:00", true},
        {"fraction", "2025-01-31T09:15:02.5Z", false},
        {"no zone", "2025-01-31T09:15:02", false},
        {"date only", "2025-01-31", false},
        {"impossible day", "2025-02-30T09:15:02Z", false},
        {"empty", "", false},
    };
    for (const Row &row : rows) {
        const auto parsed = JsonFileStore::date(QString::fromLatin1(row.text));
        EXPECT_EQ(parsed.has_value(), row.accepted) << row.name;
        if (parsed && row.accepted) {
            EXPECT_EQ(*parsed, moment.addMSecs(-750)) << row.name;
        }
    }
}

TEST(JsonFileStore, AStoredListReadsWholeOrNotAtAll)
{
    // Records are whole numbers here; anything else does not read.
    const auto read = [](const QJsonValue &value) -> std::optional<int> {
        return value.isDouble() ? std::optional<int>(value.toInt()) : std::nullopt;
    };
    struct Row {
        const char *name;
        QByteArray data;
        std::optional<QList<int>> records;
    };
    const Row rows[] = {
        {"every element reads", "[3, 1, 2]", QList<int> {3, 1, 2}},
        {"empty list", "[]", QList<int> {}},
        {"one element does not read", "[3, \"one\", 2]", std::nullopt},
        {"an object, not a list", "{\"records\": [1]}", std::nullopt},
        {"cut short", "[3, 1", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ((JsonFileStore::decodeList<int>(row.data, read)), row.records) << row.name;
}
