#include "Detection/FilenameCache.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace {

QString cacheFile(const char *name)
{
    return TestEnvironment::makeFolder(QString::fromLatin1(name)) + QStringLiteral("/Tobrel/filename-cache.json");
}

QString existingFile(const QString &name)
{
    static const QString folder = TestEnvironment::makeFolder(QStringLiteral("cached"));
    return TestEnvironment::writeFile(folder + QLatin1Char('/') + name, "x");
}

QUrl fileURL(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(FilenameCache, TheEntryUsedLongestAgoGoesFirst)
{
    FilenameCache cache(cacheFile("evict"));
    const QString kept = existingFile(QStringLiteral("kept.png"));
    cache.store(QStringLiteral("kept"), fileURL(kept));
    for (int i = 0; i < FilenameCache::maxEntries - 1; ++i)
        cache.store(QStringLiteral("old%1").arg(i), fileURL(QStringLiteral("/nowhere/%1.png").arg(i)));
    ASSERT_EQ(cache.entries().size(), 500);

    // Replacing an entry removes nothing.
    cache.store(QStringLiteral("old7"), fileURL(QStringLiteral("/nowhere/seven.png")));
    EXPECT_EQ(cache.entries().size(), 500);

    // A hit makes "kept" the newest: a burst of new tokens pushes out every older entry first.
    ASSERT_TRUE(cache.lookup(QStringLiteral("kept")).has_value());
    for (int i = 0; i < FilenameCache::maxEntries - 1; ++i)
        cache.store(QStringLiteral("new%1").arg(i), fileURL(QStringLiteral("/nowhere/new%1.png").arg(i)));
    const auto entries = cache.entries();
    EXPECT_EQ(entries.size(), 500);
    EXPECT_TRUE(entries.contains(QStringLiteral("kept")));
    EXPECT_FALSE(entries.contains(QStringLiteral("old0")));
    EXPECT_FALSE(entries.contains(QStringLiteral("old7")));
    cache.store(QStringLiteral("one more"), fileURL(kept));
    EXPECT_FALSE(cache.entries().contains(QStringLiteral("kept")));
}

TEST(FilenameCache, AStaleEntryIsForgottenAndTheFileRewritten)
{
    const QString path = cacheFile("stale");
    FilenameCache cache(path);
    const QString becomesFolder = existingFile(QStringLiteral("becomes-folder.png"));
    const QString vanishes = existingFile(QStringLiteral("vanishes.png"));
    const QString becomesFifo = existingFile(QStringLiteral("becomes-fifo.png"));
    cache.store(QStringLiteral("folder"), fileURL(becomesFolder));
    cache.store(QStringLiteral("gone"), fileURL(vanishes));
    cache.store(QStringLiteral("fifo"), fileURL(becomesFifo));
    QFile::remove(becomesFolder);
    QDir().mkpath(becomesFolder);
    QFile::remove(vanishes);
    QFile::remove(becomesFifo);
    ASSERT_EQ(::mkfifo(QFile::encodeName(becomesFifo).constData(), 0600), 0);

    EXPECT_FALSE(cache.lookup(QStringLiteral("folder")).has_value());
    EXPECT_FALSE(cache.lookup(QStringLiteral("gone")).has_value());
    EXPECT_FALSE(cache.lookup(QStringLiteral("fifo")).has_value());
    EXPECT_TRUE(cache.entries().isEmpty());
    cache.waitUntilSaved();
    EXPECT_EQ(QJsonDocument::fromJson(contents(path)).object(), QJsonObject());
}

TEST(FilenameCache, EntriesPersistSortedAndPrivately)
{
    const QString path = cacheFile("persist");
    const QString lower = existingFile(QStringLiteral("report.pdf"));
    const QString upper = existingFile(QStringLiteral("Report-2.pdf"));
    {
        FilenameCache cache(path);
        cache.store(QStringLiteral("report.pdf"), fileURL(lower));
        cache.store(QStringLiteral("Report.pdf"), fileURL(upper)); // letter case makes another token
        cache.waitUntilSaved();
    }
    const QString text = QString::fromUtf8(contents(path));
    static const QRegularExpression entry(
        QStringLiteral("\"Report\\.pdf\": \\{\\n\\s+\"timestamp\": "
                       "\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\",\\n\\s+\"url\": \"([^\"]+)\""));
    const QRegularExpressionMatch found = entry.match(text);
    ASSERT_TRUE(found.hasMatch()) << text.toStdString();
    EXPECT_EQ(found.captured(1), upper); // a plain path, not a file:// address
    EXPECT_LT(text.indexOf(QStringLiteral("\"Report.pdf\"")), text.indexOf(QStringLiteral("\"report.pdf\"")));
    struct stat info { };
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    FilenameCache reloaded(path);
    EXPECT_EQ(reloaded.entries().size(), 2);
    EXPECT_EQ(reloaded.lookup(QStringLiteral("report.pdf")), fileURL(lower));
    EXPECT_EQ(reloaded.lookup(QStringLiteral("Report.pdf")), fileURL(upper));
}

TEST(FilenameCache, AHitAloneWritesNothing)
{
    const QString path = cacheFile("hit");
    const QString file = existingFile(QStringLiteral("hit.png"));
    TestEnvironment::writeFile(path,
        QStringLiteral("{\"hit.png\": {\"timestamp\": \"2020-05-01T10:00:00Z\", "
                       "\"url\": \"%1\"}}")
            .arg(file)
            .toUtf8());
    const QByteArray before = contents(path);
    {
        FilenameCache cache(path);
        ASSERT_TRUE(cache.lookup(QStringLiteral("hit.png")).has_value());
        EXPECT_GT(cache.entries().value(QStringLiteral("hit.png")).timestamp.date().year(), 2020);
        cache.waitUntilSaved();
    }
    EXPECT_EQ(contents(path), before);
    FilenameCache next(path);
    EXPECT_EQ(
        next.entries().value(QStringLiteral("hit.png")).timestamp, QDateTime(QDate(2020, 5, 1), QTime(10, 0), Qt::UTC));
}

TEST(FilenameCache, AnOversizedFileLoadsWholeAndShrinksAtTheNextStore)
{
    const QString path = cacheFile("oversized");
    QJsonObject root;
    for (int i = 0; i < 600; ++i)
        root.insert(QStringLiteral("t%1").arg(i),
            QJsonObject {{QStringLiteral("url"), QStringLiteral("/nowhere/%1").arg(i)},
                {QStringLiteral("timestamp"),
                    QStringLiteral("2024-01-01T00:%1:%2Z")
                        .arg(i / 60, 2, 10, QLatin1Char('0'))
                        .arg(i % 60, 2, 10, QLatin1Char('0'))}});
    TestEnvironment::writeFile(path, QJsonDocument(root).toJson());
    FilenameCache cache(path);
    EXPECT_EQ(cache.entries().size(), 600);
    cache.store(QStringLiteral("fresh"), fileURL(QStringLiteral("/nowhere/fresh")));
    const auto entries = cache.entries();
    EXPECT_EQ(entries.size(), 500);
    EXPECT_TRUE(entries.contains(QStringLiteral("fresh")));
    EXPECT_TRUE(entries.contains(QStringLiteral("t599")));
    EXPECT_FALSE(entries.contains(QStringLiteral("t100"))); // the 101 oldest went
    EXPECT_TRUE(entries.contains(QStringLiteral("t101")));
}

TEST(FilenameCache, AFileThatDoesNotParseIsKeptAsideAndTheCacheStartsEmpty)
{
    struct Row {
        const char *name;
        const char *json;
    };
    const Row rows[] = {
        {"not JSON", "{ \"a\": "},
        {"an array", "[]"},
        {"an entry without its path", R"({"a": {"url": "/x"}, "b": {"timestamp": "2024-01-01T00:00:00Z"}})"},
        {"a date with fractions", R"({"a": {"url": "/x", "timestamp": "2024-01-01T00:00:00.5Z"}})"},
        {"a path that is a number", R"({"a": {"url": 7, "timestamp": "2024-01-01T00:00:00Z"}})"},
    };
    for (const Row &row : rows) {
        const QString path = cacheFile("malformed");
        TestEnvironment::writeFile(path, row.json);
        FilenameCache cache(path);
        EXPECT_TRUE(cache.entries().isEmpty()) << row.name;
        EXPECT_FALSE(QFile::exists(path)) << row.name;
        EXPECT_EQ(contents(path + QStringLiteral(".corrupt")), QByteArray(row.json)) << row.name;
    }
}

TEST(FilenameCache, StoresFromManyThreadsLeaveTheNewestMapOnDisk)
{
    const QString path = cacheFile("threads");
    FilenameCache cache(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 100; ++i)
                cache.store(
                    QStringLiteral("t%1-%2").arg(t).arg(i % 70), fileURL(QStringLiteral("/x/%1/%2").arg(t).arg(i)));
        });
    for (std::thread &thread : threads)
        thread.join();
    cache.waitUntilSaved();
    const auto onDisk = FilenameCache::decode(contents(path));
    ASSERT_TRUE(onDisk.has_value());
    const auto inMemory = cache.entries();
    ASSERT_EQ(onDisk->size(), inMemory.size());
    for (auto it = inMemory.cbegin(); it != inMemory.cend(); ++it)
        EXPECT_EQ(onDisk->value(it.key()).path, it->path) << it.key().toStdString();
}
