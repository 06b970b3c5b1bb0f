#include "History/HistoryManager.h"
#include "Platform/NotificationCenter.h"
#include "Support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

using Kind = DetectedPath::Kind;
using ItemKind = HistoryRecord::Item::Kind;

namespace {

QString historyFile(const char *name)
{
    return TestEnvironment::makeFolder(QString::fromLatin1(name)) + QStringLiteral("/Tobrel/history.json");
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonArray savedArray(HistoryManager &manager)
{
    manager.waitUntilSaved();
    return QJsonDocument::fromJson(contents(manager.filePath())).array();
}

DetectedPath image(const QString &name)
{
    return DetectedPath(Kind::localImage, QUrl::fromLocalFile(QStringLiteral("/home/ann/") + name));
}

QJsonObject recordJSON(const QString &timestamp, const QString &selectedText, const QJsonArray &items)
{
    return {{QStringLiteral("timestamp"), timestamp}, {QStringLiteral("selectedText"), selectedText},
        {QStringLiteral("items"), items}};
}

QJsonObject itemJSON(const QString &kind, const QString &value)
{
    return {{QStringLiteral("kind"), kind}, {QStringLiteral("value"), value}};
}

// Counts "HistoryManager.didChange" posts by one manager.
struct ChangeCounter {
    explicit ChangeCounter(HistoryManager &manager)
    {
        NotificationCenter::defaultCenter().addObserver(
            HistoryManager::didChange, &context, [this](const Notification &) { ++count; }, &manager);
    }
    QObject context;
    int count = 0;
};

} // namespace

TEST(HistoryManager, RecordsOnlyLocationsNewestFirst)
{
    HistoryManager manager(historyFile("record"));
    ChangeCounter changes(manager);

    manager.record(QStringLiteral("a.png"),
        {DetectedPath::unresolvedFilename(QStringLiteral("a.png")),
            DetectedPath::unresolvedRelativePath(QStringLiteral("x/a.png")), DetectedPath()});
    EXPECT_TRUE(manager.records().isEmpty());
    EXPECT_EQ(changes.count, 0);
    manager.waitUntilSaved();
    EXPECT_FALSE(QFile::exists(manager.filePath()));

    const DetectedPath page(Kind::webPage, QUrl(QStringLiteral("https://example.com/a b")));
    manager.record(QStringLiteral("secret selection"),
        {image(QStringLiteral("a.png")), DetectedPath::unresolvedFilename(QStringLiteral("b.png")), page,
            image(QStringLiteral("a.png"))});
    manager.record(QString(), {image(QStringLiteral("a.png"))});
    EXPECT_EQ(changes.count, 2);
    ASSERT_EQ(manager.records().size(), 2);
    EXPECT_EQ(manager.records().at(0).items.size(), 1); // newest first
    const HistoryRecord &first = manager.records().at(1);
    EXPECT_TRUE(first.selectedText.isEmpty());
    ASSERT_EQ(first.items.size(), 3); // the same image twice stays twice
    EXPECT_EQ(
        first.items.at(0), (HistoryRecord::Item {ItemKind::localImage, QStringLiteral("file:///home/ann/a.png")}));
    EXPECT_EQ(
        first.items.at(1), (HistoryRecord::Item {ItemKind::webPage, QStringLiteral("https://example.com/a%20b")}));
    EXPECT_EQ(first.items.at(2), first.items.at(0));
    EXPECT_FALSE(contents(manager.filePath()).contains("secret"));
}

TEST(HistoryManager, TheFileIsAPrettyPrivateArrayWithWholeSeconds)
{
    const QString path = historyFile("format");
    QDateTime made;
    {
        HistoryManager manager(path);
        manager.record(QString(), {image(QStringLiteral("photo one.png"))});
        manager.waitUntilSaved();
        made = manager.records().first().timestamp;
    }
    const QByteArray text = contents(path);
    EXPECT_TRUE(text.startsWith("[\n    {")) << text.constData();
    struct stat info { };
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QJsonObject record = QJsonDocument::fromJson(text).array().first().toObject();
    EXPECT_TRUE(record.value(QStringLiteral("timestamp")).toString().endsWith(QLatin1Char('Z')));
    EXPECT_EQ(record.value(QStringLiteral("selectedText")).toString(), QString());
    EXPECT_EQ(record.value(QStringLiteral("items")).toArray().first().toObject().value(QStringLiteral("value")),
        QStringLiteral("file:///home/ann/photo%20one.png"));

    HistoryManager reloaded(path);
    ASSERT_EQ(reloaded.records().size(), 1);
    EXPECT_EQ(reloaded.records().first().timestamp, made.addMSecs(-made.time().msec())); // the fraction is not kept
}

TEST(HistoryManager, RecordingKeepsTwoHundredAndALongerFileLoadsWhole)
{
    HistoryManager manager(historyFile("cap"));
    for (int i = 0; i < 201; ++i)
        manager.record(QString(), {image(QStringLiteral("%1.png").arg(i))});
    ASSERT_EQ(manager.records().size(), 200);
    EXPECT_EQ(manager.records().last().items.first().value, QStringLiteral("file:///home/ann/1.png"));

    QJsonArray long250;
    for (int i = 0; i < 250; ++i)
        long250.append(recordJSON(QStringLiteral("2024-01-01T00:00:00Z"), QString(),
            {itemJSON(QStringLiteral("localImage"), QStringLiteral("file:///old/%1.png").arg(i))}));
    const QString path = historyFile("long");
    TestEnvironment::writeFile(path, QJsonDocument(long250).toJson());
    HistoryManager loaded(path);
    EXPECT_EQ(loaded.records().size(), 250);
    loaded.record(QString(), {image(QStringLiteral("new.png"))});
    ASSERT_EQ(loaded.records().size(), 200);
    EXPECT_EQ(loaded.records().last().items.first().value, QStringLiteral("file:///old/198.png"));
    EXPECT_EQ(savedArray(loaded).size(), 200);
}

TEST(HistoryManager, RemovingAndClearing)
{
    HistoryManager manager(historyFile("remove"));
    ChangeCounter changes(manager);
    manager.record(QString(), {image(QStringLiteral("a.png")), image(QStringLiteral("b.png"))});
    manager.record(QString(), {image(QStringLiteral("a.png"))});
    manager.record(QString(), {image(QStringLiteral("c.png")), image(QStringLiteral("a.png"))});

    manager.remove(QStringLiteral("file:///home/ann/a.png"));
    ASSERT_EQ(manager.records().size(), 2); // the record that held only a.png is gone
    EXPECT_EQ(manager.records().at(0).items,
        (QList<HistoryRecord::Item> {*HistoryRecord::Item::from(image(QStringLiteral("c.png")))}));
    EXPECT_EQ(manager.records().at(1).items,
        (QList<HistoryRecord::Item> {*HistoryRecord::Item::from(image(QStringLiteral("b.png")))}));
    EXPECT_EQ(savedArray(manager).size(), 2);

    const int before = changes.count;
    QFile::remove(manager.filePath());
    manager.remove(QStringLiteral("file:///nobody/has.png")); // still saved and announced
    EXPECT_EQ(changes.count, before + 1);
    EXPECT_EQ(savedArray(manager).size(), 2);

    manager.clear();
    EXPECT_TRUE(manager.records().isEmpty());
    EXPECT_EQ(changes.count, before + 2);
    manager.waitUntilSaved();
    EXPECT_EQ(QJsonDocument::fromJson(contents(manager.filePath())), QJsonDocument(QJsonArray()));
}

TEST(HistoryManager, SelectedTextInAnOlderFileIsErasedAtOnce)
{
    const QString path = historyFile("erase");
    const QJsonArray stored {
        recordJSON(QStringLiteral("2024-03-01T08:00:00Z"), QStringLiteral("my password is hunter2"),
            {itemJSON(QStringLiteral("remoteImage"), QStringLiteral("https://example.com/a.png"))}),
        recordJSON(QStringLiteral("2024-02-01T08:00:00+01:00"), QString(), {}), // an edited record without items
    };
    TestEnvironment::writeFile(path, QJsonDocument(stored).toJson());
    HistoryManager manager(path);
    ASSERT_EQ(manager.records().size(), 2);
    EXPECT_TRUE(manager.records().first().selectedText.isEmpty());
    EXPECT_EQ(manager.records().at(1).timestamp, QDateTime(QDate(2024, 2, 1), QTime(7, 0), Qt::UTC));
    manager.waitUntilSaved();
    EXPECT_FALSE(contents(path).contains("hunter2"));
    EXPECT_EQ(manager.records().size(), 2); // the empty record stays until the next removal
    manager.remove(QStringLiteral("nothing"));
    EXPECT_EQ(manager.records().size(), 1);
}

TEST(HistoryManager, AnUnreadableFileIsKeptAsideNotWiped)
{
    const QJsonObject good = recordJSON(QStringLiteral("2024-01-01T00:00:00Z"), QString(),
        {itemJSON(QStringLiteral("localImage"), QStringLiteral("file:///a.png"))});
    struct Row {
        const char *name;
        QJsonObject bad;
    };
    const Row rows[] = {
        {"an unknown kind",
            recordJSON(QStringLiteral("2024-01-01T00:00:00Z"), QString(),
                {itemJSON(QStringLiteral("localSpreadsheet"), QStringLiteral("file:///b.xls"))})},
        {"a record without items",
            QJsonObject {{QStringLiteral("timestamp"), QStringLiteral("2024-01-01T00:00:00Z")},
                {QStringLiteral("selectedText"), QString()}}},
        {"a date with fractions", recordJSON(QStringLiteral("2024-01-01T00:00:00.250Z"), QString(), {})},
    };
    for (const Row &row : rows) {
        const QString path = historyFile("unreadable");
        const QByteArray original = QJsonDocument(QJsonArray {good, row.bad}).toJson();
        TestEnvironment::writeFile(path, original);
        HistoryManager manager(path);
        EXPECT_TRUE(manager.records().isEmpty()) << row.name;
        EXPECT_EQ(contents(path + QStringLiteral(".corrupt")), original) << row.name;

        manager.record(QString(), {image(QStringLiteral("next.png"))});
        EXPECT_EQ(savedArray(manager).size(), 1) << row.name;
        EXPECT_EQ(contents(path + QStringLiteral(".corrupt")), original) << row.name;
    }
}

TEST(HistoryRecordItem, PairsWithDetectedPathsByName)
{
    const QUrl remote(QStringLiteral("https://example.com/x.mp4"));
    struct Row {
        const char *name;
        DetectedPath path;
        ItemKind kind;
        const char *value;
    };
    const Row rows[] = {
        {"web page", DetectedPath(Kind::webPage, QUrl(QStringLiteral("https://example.com/"))), ItemKind::webPage,
            "https://example.com/"},
        {"local other", DetectedPath(Kind::localOther, QUrl::fromLocalFile(QStringLiteral("/a/b.zip"))),
            ItemKind::localOther, "file:///a/b.zip"},
        {"local folder", DetectedPath(Kind::localFolder, QUrl::fromLocalFile(QStringLiteral("/a/b"))),
            ItemKind::localFolder, "file:///a/b"},
        {"remote video", DetectedPath(Kind::remoteVideo, remote), ItemKind::remoteVideo, "https://example.com/x.mp4"},
        {"bare name", DetectedPath::unresolvedFilename(QStringLiteral("a b.png")), ItemKind::unresolvedFilename,
            "a b.png"},
        {"relative path", DetectedPath::unresolvedRelativePath(QStringLiteral("x/a.png")),
            ItemKind::unresolvedRelativePath, "x/a.png"},
    };
    for (const Row &row : rows) {
        const auto item = HistoryRecord::Item::from(row.path);
        ASSERT_TRUE(item.has_value()) << row.name;
        EXPECT_EQ(item->kind, row.kind) << row.name;
        EXPECT_EQ(item->value, QString::fromUtf8(row.value)) << row.name;
        EXPECT_EQ(item->detectedPath(), row.path) << row.name;
        EXPECT_EQ(HistoryRecord::Item::fromJSON(item->toJSON()), item) << row.name;
    }
    EXPECT_FALSE(HistoryRecord::Item::from(DetectedPath()).has_value());
    EXPECT_EQ(HistoryRecord::Item::kindName(ItemKind::webPage), QStringLiteral("webPage"));
    EXPECT_EQ(int(*HistoryRecord::Item::kindFromName(QStringLiteral("webPage"))), 13);
}

TEST(HistoryManager, AValueThatIsNoURLSurvivesButGivesNoPath)
{
    const QString path = historyFile("bad-url");
    const QString broken = QStringLiteral("file:///a b%zz");
    TestEnvironment::writeFile(path,
        QJsonDocument(QJsonArray {recordJSON(QStringLiteral("2024-01-01T00:00:00Z"), QString(),
                          {itemJSON(QStringLiteral("localImage"), broken)})})
            .toJson());
    HistoryManager manager(path);
    ASSERT_EQ(manager.records().size(), 1);
    const HistoryRecord::Item item = manager.records().first().items.first();
    EXPECT_FALSE(item.detectedPath().has_value());
    manager.record(QString(), {image(QStringLiteral("c.png"))});
    const QJsonArray saved = savedArray(manager);
    EXPECT_EQ(saved.at(1)
                  .toObject()
                  .value(QStringLiteral("items"))
                  .toArray()
                  .first()
                  .toObject()
                  .value(QStringLiteral("value")),
        broken);
}
