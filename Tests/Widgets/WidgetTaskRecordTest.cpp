#include "Widgets/WidgetTaskRecord.h"
#include "Widgets/WidgetTaskStore.h"

#include "Core/Preferences.h"
#include "Support/TestEnvironment.h"
#include "Widgets/WidgetManifest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

WidgetTaskRecord record(WidgetTaskPhase phase = WidgetTaskPhase::completed,
                        const QString &widgetID = QStringLiteral("w"))
{
    WidgetTaskRecord r;
    r.id = QUuid::createUuid();
    r.widgetID = widgetID;
    r.widgetName = QStringLiteral("Upscale");
    r.commandID = QStringLiteral("upscale");
    r.commandName = QStringLiteral("超分");
    r.sourceURL = QStringLiteral("file:///home/me/Pictures/cat%20photo.png");
    r.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 0), Qt::UTC);
    r.updatedAt = r.createdAt.addSecs(75);
    r.phase = phase;
    return r;
}

WidgetManifest installedWidget(std::optional<bool> showResultURL, const QStringList &outputs)
{
    WidgetManifest manifest;
    manifest.id = QStringLiteral("w");
    WidgetCommand command;
    command.id = QStringLiteral("upscale");
    command.outputs = outputs;
    command.showResultURL = showResultURL;
    manifest.commands.append(command);
    return manifest;
}

} // namespace

TEST(WidgetTaskRecord, WritesAndReadsBackEveryField)
{
    WidgetTaskRecord full = record(WidgetTaskPhase::processing);
    full.outputTypes = QStringList {QStringLiteral("image")};
    full.showResultURL = false;
    full.sourceKind = QStringLiteral("image");
    full.remoteTaskID = QStringLiteral("task-7");
    full.progress = 40;
    full.outputPath = QStringLiteral("/home/me/Downloads/Tobrel/cat.png");
    full.outputURLString = QStringLiteral("https://cdn.example.com/r/cat.png?sig=1");
    full.errorMessage = QStringLiteral("Nope");
    full.failedPhase = WidgetTaskPhase::downloading;
    full.queuePosition = 3;
    full.estimatedWaitSeconds = 90;
    WidgetTaskInput input;
    input.mediaURLs = {QUrl::fromLocalFile(QStringLiteral("/home/me/a b.png")),
                       QUrl(QStringLiteral("https://x.example/b.jpg"))};
    input.prompt = QString();
    input.maskURL = QUrl::fromLocalFile(QStringLiteral("/home/me/.local/share/Tobrel/Widget Masks/mask-1.png"));
    input.usesMultipleImages = true;
    full.input = input;
    full.createdAt = full.createdAt.addMSecs(640); // sub-second parts are not kept

    const QJsonObject json = full.toJSON();
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), full.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(json.value(QStringLiteral("createdAt")).toString(), QStringLiteral("2026-03-01T08:30:00Z"));
    EXPECT_EQ(json.value(QStringLiteral("phase")).toString(), QStringLiteral("processing"));
    EXPECT_EQ(
        json.value(QStringLiteral("input")).toObject().value(QStringLiteral("mediaURLs")).toArray().at(0).toString(),
        QStringLiteral("file:///home/me/a%20b.png"));

    const auto read = WidgetTaskRecord::fromJSON(json);
    ASSERT_TRUE(read);
    WidgetTaskRecord expected = full;
    expected.createdAt = record().createdAt;
    EXPECT_EQ(*read, expected);

    // A minimal record leaves every optional out and reads it back as absent.
    const WidgetTaskRecord bare = record();
    const QJsonObject minimal = bare.toJSON();
    for (const char *key : {"outputTypes", "showResultURL", "sourceKind", "remoteTaskID", "outputPath",
                            "outputURLString", "errorMessage", "failedPhase", "input", "queuePosition",
                            "estimatedWaitSeconds"})
        EXPECT_FALSE(minimal.contains(QLatin1String(key))) << key;
    EXPECT_EQ(WidgetTaskRecord::fromJSON(minimal), bare);
}

TEST(WidgetTaskRecord, ReadingIsStrict)
{
    const QJsonObject good = record().toJSON();
    struct Row {
        const char *name;
        const char *key;
        QJsonValue value; // Undefined removes the member
    };
    const QJsonValue removed(QJsonValue::Undefined);
    const Row rows[] = {
        {"phase outside the nine", "phase", QStringLiteral("paused")},
        {"phase in capitals", "phase", QStringLiteral("Completed")},
        {"id missing", "id", removed},
        {"id not a UUID", "id", QStringLiteral("1234")},
        {"date with fractions", "createdAt", QStringLiteral("2026-03-01T08:30:00.123Z")},
        {"date without zone", "updatedAt", QStringLiteral("2026-03-01T08:30:00")},
        {"date as a number", "updatedAt", 1700000000},
        {"progress as text", "progress", QStringLiteral("5")},
        {"progress with a fraction", "progress", 2.5},
        {"widgetName missing", "widgetName", removed},
        {"queuePosition as text", "queuePosition", QStringLiteral("1")},
        {"outputTypes holding a number", "outputTypes", QJsonArray {1}},
        {"input without mediaURLs", "input", QJsonObject {{QStringLiteral("prompt"), QStringLiteral("p")}}},
        {"input with an empty URL", "input", QJsonObject {{QStringLiteral("mediaURLs"), QJsonArray {QString()}}}},
        {"failedPhase not an active phase", "failedPhase", QStringLiteral("failed")},
        {"failedPhase unknown", "failedPhase", QStringLiteral("uploaded")},
    };
    for (const Row &row : rows) {
        QJsonObject object = good;
        if (row.value.isUndefined())
            object.remove(QLatin1String(row.key));
        else
            object.insert(QLatin1String(row.key), row.value);
        EXPECT_FALSE(WidgetTaskRecord::fromJSON(object)) << row.name;
    }
    // Optional members may be missing or null; an id in lower case and a date with an offset read.
    QJsonObject lenient = good;
    lenient.insert(QStringLiteral("queuePosition"), QJsonValue(QJsonValue::Null));
    lenient.insert(QStringLiteral("id"), lenient.value(QStringLiteral("id")).toString().toLower());
    lenient.insert(QStringLiteral("updatedAt"), QStringLiteral("2026-03-01T16:31:15+08:00"));
    const auto read = WidgetTaskRecord::fromJSON(lenient);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->queuePosition);
    EXPECT_EQ(read->updatedAt, record().updatedAt);
}

TEST(WidgetTaskRecord, QueueText)
{
    struct Row {
        WidgetTaskPhase phase;
        qint64 progress;
        std::optional<qint64> position;
        std::optional<qint64> wait;
        const char *text; // nullptr: none
    };
    using P = WidgetTaskPhase;
    const Row rows[] = {
        {P::processing, 0, 1, std::nullopt, "Queued · 0 ahead"},
        {P::processing, 0, 3, 0, "Queued · 2 ahead"},
        {P::processing, 0, 0, std::nullopt, "Queued · 0 ahead"},
        {P::processing, 0, 2, 45, "Queued · 1 ahead · ~45s"},
        {P::processing, 0, 2, 60, "Queued · 1 ahead · ~1 min"},
        {P::processing, 0, 2, 89, "Queued · 1 ahead · ~1 min"},
        {P::processing, 0, 2, 90, "Queued · 1 ahead · ~2 min"},
        {P::processing, 0, 2, 150, "Queued · 1 ahead · ~3 min"},
        {P::processing, 5, 2, 45, nullptr},
        {P::processing, 0, std::nullopt, 45, nullptr},
        {P::uploading, 0, 2, 45, nullptr},
    };
    for (const Row &row : rows) {
        WidgetTaskRecord r = record(row.phase);
        r.progress = row.progress;
        r.queuePosition = row.position;
        r.estimatedWaitSeconds = row.wait;
        const auto text = r.queueText();
        if (!row.text) {
            EXPECT_FALSE(text);
        } else {
            ASSERT_TRUE(text) << row.text;
            EXPECT_EQ(*text, QString::fromUtf8(row.text));
        }
    }
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::chinese);
    WidgetTaskRecord waiting = record(WidgetTaskPhase::processing);
    waiting.queuePosition = 4;
    waiting.estimatedWaitSeconds = 30;
    EXPECT_EQ(waiting.queueText(), QStringLiteral("排队中 · 前面还有 3 个 · 约 30s"));
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
}

TEST(WidgetTaskRecord, CopyableMediaResultURL)
{
    const QString url = QStringLiteral("HTTPS://cdn.example.com/result.png");
    struct Row {
        const char *name;
        WidgetTaskPhase phase;
        std::optional<bool> recordShows;
        std::optional<QStringList> recordOutputs;
        QList<WidgetManifest> installed;
        QString outputURL;
        bool copyable;
    };
    using P = WidgetTaskPhase;
    const QStringList image {QStringLiteral("image")};
    const QList<WidgetManifest> shows {installedWidget(true, image)};
    const Row rows[] = {
        {"installed command shows the URL", P::completed, std::nullopt, std::nullopt, shows, url, true},
        {"the record says no", P::completed, false, std::nullopt, shows, url, false},
        {"the record's empty outputs win", P::completed, std::nullopt, QStringList(), shows, url, false},
        {"text only", P::completed, true, QStringList {QStringLiteral("text")}, shows, url, false},
        {"video output", P::completed, true, QStringList {QStringLiteral("video")}, {}, url, true},
        {"not completed", P::downloading, true, image, shows, url, false},
        {"ftp scheme", P::completed, true, image, {}, QStringLiteral("ftp://cdn.example.com/r.png"), false},
        {"no host", P::completed, true, image, {}, QStringLiteral("https:///r.png"), false},
        {"uninstalled, nothing recorded", P::completed, std::nullopt, std::nullopt, {}, url, false},
        {"command unset", P::completed, std::nullopt, std::nullopt, {installedWidget(std::nullopt, image)}, url, false},
    };
    for (const Row &row : rows) {
        WidgetTaskRecord r = record(row.phase);
        r.showResultURL = row.recordShows;
        r.outputTypes = row.recordOutputs;
        r.outputURLString = row.outputURL;
        const auto copyable = r.copyableMediaResultURL(row.installed);
        EXPECT_EQ(copyable.has_value(), row.copyable) << row.name;
        if (copyable) {
            EXPECT_EQ(*copyable, row.outputURL) << row.name; // exactly as stored
        }
    }
}

TEST(WidgetTaskStore, WritesPrettyJSONAndReadsItBack)
{
    const QString path = TestEnvironment::makeFolder(QStringLiteral("tasks")) + QStringLiteral("/widget-tasks.json");
    QList<WidgetTaskRecord> records {record(WidgetTaskPhase::uploading), record(WidgetTaskPhase::failed)};
    records[1].errorMessage = QStringLiteral("The Widget Market is unavailable.");
    {
        WidgetTaskStore store(path);
        EXPECT_TRUE(store.load().isEmpty()); // no file yet
        store.save(records);
        store.waitUntilIdle();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.startsWith("[\n    {")) << written.left(20).constData();
    WidgetTaskStore store(path);
    EXPECT_EQ(store.load(), records);
    EXPECT_TRUE(WidgetTaskStore::defaultFilePath().endsWith(QStringLiteral("/Tobrel/widget-tasks.json")));
}

TEST(WidgetTaskStore, AListThatDoesNotDecodeIsKeptAsideNotOverwritten)
{
    const QString path = TestEnvironment::makeFolder(QStringLiteral("corrupt")) + QStringLiteral("/widget-tasks.json");
    QJsonArray array {record().toJSON(), record().toJSON()};
    QJsonObject unknown = array.at(1).toObject();
    unknown.insert(QStringLiteral("phase"), QStringLiteral("paused")); // one record from a newer version
    array[1] = unknown;
    const QByteArray original = QJsonDocument(array).toJson();
    TestEnvironment::writeFile(path, original);

    WidgetTaskStore store(path);
    EXPECT_TRUE(store.load().isEmpty());
    store.save({record()});
    store.waitUntilIdle();

    QFile aside(path + QStringLiteral(".corrupt"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), original);
    EXPECT_EQ(WidgetTaskStore(path).load().size(), 1);
}

TEST(WidgetTaskStore, TheCapDropsTheOldestFinishedRunsNeverARunningOne)
{
    // Newest first: 150 finished runs, then (older) 40 running ones, then 20 old finished ones.
    QList<WidgetTaskRecord> records;
    for (int i = 0; i < 150; ++i)
        records.append(record(i % 2 ? WidgetTaskPhase::completed : WidgetTaskPhase::cancelled));
    for (int i = 0; i < 40; ++i)
        records.append(record(i % 2 ? WidgetTaskPhase::processing : WidgetTaskPhase::uploading));
    for (int i = 0; i < 20; ++i)
        records.append(record(WidgetTaskPhase::failed));
    const QList<WidgetTaskRecord> before = records;

    WidgetTaskStore::applyCap(records);
    ASSERT_EQ(records.size(), 200);
    EXPECT_EQ(records.mid(0, 150), before.mid(0, 150)); // newest finished kept
    EXPECT_EQ(records.mid(150, 40), before.mid(150, 40)); // every running one kept
    EXPECT_EQ(records.mid(190), before.mid(190, 10)); // the ten newest of the old failures

    // More runs active than the cap allows: all of them stay, every finished one goes.
    QList<WidgetTaskRecord> busy;
    for (int i = 0; i < 205; ++i)
        busy.append(record(WidgetTaskPhase::submitting));
    busy.insert(100, record(WidgetTaskPhase::completed));
    WidgetTaskStore::applyCap(busy);
    EXPECT_EQ(busy.size(), 205);
    EXPECT_TRUE(std::all_of(busy.begin(), busy.end(), [](const WidgetTaskRecord &r) { return isActive(r.phase); }));

    QList<WidgetTaskRecord> small {record(), record(WidgetTaskPhase::processing)};
    WidgetTaskStore::applyCap(small);
    EXPECT_EQ(small.size(), 2);
}

TEST(WidgetTaskPhase, RawValuesAndGroups)
{
    const QStringList names {QStringLiteral("uploading"),   QStringLiteral("submitting"), QStringLiteral("processing"),
                             QStringLiteral("downloading"), QStringLiteral("completed"),  QStringLiteral("failed"),
                             QStringLiteral("interrupted"), QStringLiteral("cancelled"),  QStringLiteral("expired")};
    for (int i = 0; i < names.size(); ++i) {
        const auto phase = widgetTaskPhaseFromRaw(names[i]);
        ASSERT_TRUE(phase);
        EXPECT_EQ(int(*phase), i);
        EXPECT_EQ(rawValue(*phase), names[i]);
        EXPECT_EQ(isActive(*phase), i < 4) << names[i].toStdString();
        EXPECT_EQ(isFailure(*phase), names[i] == QLatin1String("failed") || names[i] == QLatin1String("interrupted") ||
                                         names[i] == QLatin1String("expired"));
    }
}
