#include "WidgetTasks/TaskFixture.h"

#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>

namespace {

QString testName()
{
    return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QJsonObject step(const char *status, const QJsonObject &extra = {})
{
    QJsonObject result = extra;
    result.insert(QStringLiteral("status"), QString::fromLatin1(status));
    return result;
}

QJsonObject items(const QJsonArray &list)
{
    return QJsonObject{{QStringLiteral("result"), list}};
}

QJsonObject item(const char *type, const QString &key, const QString &value)
{
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}, {key, value}};
}

class WidgetTaskRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f = std::make_unique<TaskFixture>(testName());
        f->tasks->publishFile(QStringLiteral("result.png"), "PNG-RESULT", "image/png");
        f->makeManager();
        input = f->writeInput(QStringLiteral("IMG_0042.png"), "pixels of the input");
    }
    void TearDown() override { f.reset(); }

    std::unique_ptr<TaskFixture> f;
    QString input;
};

} // namespace

TEST_F(WidgetTaskRunTest, ImageRunCompletesWithFileAndNotification)
{
    const std::optional<QUuid> id = f->startImage(input);
    ASSERT_TRUE(id);
    EXPECT_EQ(f->manager->records().first().phase, WidgetTaskPhase::uploading);
    ASSERT_TRUE(f->runUntilEnded(*id));

    const WidgetTaskRecord record = *f->record(*id);
    EXPECT_EQ(record.phase, WidgetTaskPhase::completed) << record.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(record.progress, 100);
    const QString expected = f->downloads + QStringLiteral("/Tobrel/IMG_0042.Upscale.png");
    EXPECT_EQ(record.outputPath, expected);
    EXPECT_EQ(readAll(expected), QByteArray("PNG-RESULT"));
    EXPECT_EQ(record.outputURLString, f->tasks->fileURL(QStringLiteral("result.png")).toString());
    EXPECT_EQ(record.remoteTaskID, QStringLiteral("task-1"));

    ASSERT_EQ(f->notifications.size(), 1);
    EXPECT_EQ(f->notifications.first().value(QStringLiteral("summary")), QStringLiteral("Widget completed"));
    EXPECT_EQ(f->notifications.first().value(QStringLiteral("body")), QStringLiteral("IMG_0042.Upscale.png"));
    EXPECT_EQ(f->notifications.first().value(QStringLiteral("recordID")), widgetTaskUUIDString(*id));

    // The input went up as it is on disk, with the run's token; one task, charged once.
    const QList<TaskRoutes::Upload> uploads = f->tasks->uploads();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.first().fileDigest,
              QCryptographicHash::hash("pixels of the input", QCryptographicHash::Sha256));
    EXPECT_TRUE(uploads.first().partHead.contains("filename=\"IMG_0042.png\"\r\nContent-Type: image/png\r\n"));
    const QList<TaskRoutes::Task> tasks = f->tasks->tasks();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks.first().submission.value(QStringLiteral("expectedCreditCost")).toInt(), 2);
    EXPECT_EQ(tasks.first().submission.value(QStringLiteral("taskParams")).toObject().value(QStringLiteral("location")),
              QStringLiteral("US"));
    EXPECT_EQ(f->tasks->charges(), 1);

    // A second delivery of the same source and command takes the next free name.
    const std::optional<QUuid> again = f->startImage(input);
    ASSERT_TRUE(f->runUntilEnded(*again));
    EXPECT_EQ(f->record(*again)->outputPath, f->downloads + QStringLiteral("/Tobrel/IMG_0042.Upscale 2.png"));
    EXPECT_EQ(readAll(expected), QByteArray("PNG-RESULT"));
}

TEST_F(WidgetTaskRunTest, TextAndTwoItemResultsAreWrittenIntoATaskFolder)
{
    f->tasks->queueScript({{0, step("completed", items({item("text", QStringLiteral("text"), QStringLiteral("a caption"))}))}});
    f->tasks->queueScript({{0, step("succeeded", items({item("image", QStringLiteral("url"),
                                                            f->tasks->fileURL(QStringLiteral("result.png")).toString()),
                                                       item("text", QStringLiteral("text"), QStringLiteral("notes"))}))}});
    const std::optional<QUuid> text = f->startImage(input);
    ASSERT_TRUE(f->runUntilEnded(*text));
    const WidgetTaskRecord textRecord = *f->record(*text);
    ASSERT_EQ(textRecord.phase, WidgetTaskPhase::completed);
    EXPECT_TRUE(textRecord.outputPath->endsWith(QStringLiteral("/result.txt")));
    EXPECT_TRUE(QFileInfo(*textRecord.outputPath).dir().dirName().startsWith(QStringLiteral("task-1-")));
    EXPECT_EQ(readAll(*textRecord.outputPath), QByteArray("a caption"));
    EXPECT_EQ(textRecord.outputURLString, std::nullopt);
    EXPECT_EQ(f->notifications.last().value(QStringLiteral("body")), QStringLiteral("result.txt"));

    const std::optional<QUuid> two = f->startImage(f->writeInput(QStringLiteral("other.png")));
    ASSERT_TRUE(f->runUntilEnded(*two));
    const WidgetTaskRecord twoRecord = *f->record(*two);
    ASSERT_EQ(twoRecord.phase, WidgetTaskPhase::completed);
    const QDir folder(*twoRecord.outputPath);
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList({QStringLiteral("result-1.png"), QStringLiteral("result-2.txt")}));
    EXPECT_EQ(readAll(folder.filePath(QStringLiteral("result-1.png"))), QByteArray("PNG-RESULT"));
    EXPECT_EQ(f->notifications.last().value(QStringLiteral("body")), folder.dirName());
}

TEST_F(WidgetTaskRunTest, ServerDataNeverBecomesAPathOrALocalOutput)
{
    // A task id that would climb out of the result folder, an error page for an item, a local item address.
    f->tasks->queueScript({{0, step("completed", items({item("text", QStringLiteral("text"), QStringLiteral("x")),
                                                        item("image", QStringLiteral("url"),
                                                             f->tasks->fileURL(QStringLiteral("missing.png")).toString())}))}});
    f->tasks->queueScript({{0, step("completed", items({item("image", QStringLiteral("url"),
                                                            QStringLiteral("file:///etc/hostname"))}))}});
    // An address on port 0, where nothing listens: the service's mistake, not the network's.
    f->tasks->queueScript({{0, step("completed", items({item("video", QStringLiteral("url"),
                                                            QStringLiteral("http://127.0.0.1:0/files/result.mp4"))}))}});
    const std::optional<QUuid> missing = f->startImage(input);
    ASSERT_TRUE(f->runUntilEnded(*missing));
    EXPECT_EQ(f->record(*missing)->phase, WidgetTaskPhase::failed);
    EXPECT_EQ(f->record(*missing)->errorMessage,
              QStringLiteral("The result could not be downloaded (HTTP 404). Retry fetches it again at no charge."));

    const std::optional<QUuid> local = f->startImage(f->writeInput(QStringLiteral("b.png")));
    ASSERT_TRUE(f->runUntilEnded(*local));
    EXPECT_EQ(f->record(*local)->phase, WidgetTaskPhase::failed);
    EXPECT_EQ(f->record(*local)->errorMessage, QStringLiteral("The service sent an address that cannot be fetched."));
    EXPECT_EQ(f->record(*local)->outputPath, std::nullopt);
    const std::optional<QUuid> nowhere = f->startImage(f->writeInput(QStringLiteral("c.png")));
    ASSERT_TRUE(f->runUntilEnded(*nowhere));
    EXPECT_EQ(f->record(*nowhere)->errorMessage,
              QStringLiteral("The service sent an address that cannot be fetched."));
    // The service finished the task: its result is what failed, and a retry asks for it again without a charge.
    EXPECT_EQ(f->record(*nowhere)->failedPhase, WidgetTaskPhase::downloading);
    // Nothing but the task folder of the first run was made, and no partial file is left behind.
    const QStringList made = QDir(f->downloads + QStringLiteral("/Tobrel")).entryList(QDir::AllEntries | QDir::Hidden |
                                                                                     QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made.first().startsWith(QStringLiteral("task-1-")));
}

TEST_F(WidgetTaskRunTest, CancelAtEachCheckpoint)
{
    using Fault = TaskRoutes::Fault;
    struct Row {
        const char *name;
        TaskRoutes::Route route;
        std::function<bool()> reached;
        int uploads;
        int charges;
        bool deleted;
    };
    const Row rows[] = {
        {"during the configuration", TaskRoutes::Route::config,
         [&] { return f->backend.requestCount("GET", QStringLiteral("/api/v2/tobrel_config")) > 0; }, 0, 0, false},
        {"during the upload", TaskRoutes::Route::uploads,
         [&] { return f->backend.requestCount("POST", QStringLiteral("/api/v2/uploads")) > 0; }, 1, 0, false},
        {"during the submission", TaskRoutes::Route::submit, [&] { return f->tasks->submissions() > 0; }, 1, 1, true},
    };
    for (const Row &row : rows) {
        f->backend.clearRequests();
        const int uploadsBefore = f->tasks->uploads().size();
        const int chargesBefore = f->tasks->charges();
        const int deletesBefore = f->tasks->deletedTaskIDs().size();
        f->tasks->addFault(row.route, Fault{TaskRoutes::FaultKind::delay, 0, {}, 150});
        const std::optional<QUuid> id = f->startImage(f->writeInput(QString::fromLatin1(row.name) + ".png"));
        ASSERT_TRUE(f->runUntil(row.reached)) << row.name;
        f->manager->cancel(*id);
        EXPECT_EQ(f->record(*id)->phase, WidgetTaskPhase::cancelled) << row.name;
        TestEnvironment::waitFor([] { return false; }, 400);
        EXPECT_EQ(f->record(*id)->phase, WidgetTaskPhase::cancelled) << row.name;
        EXPECT_EQ(f->record(*id)->progress, 0) << row.name;
        EXPECT_EQ(f->tasks->uploads().size() - uploadsBefore, row.uploads) << row.name;
        EXPECT_EQ(f->tasks->charges() - chargesBefore, row.charges) << row.name;
        EXPECT_EQ(f->tasks->deletedTaskIDs().size() - deletesBefore, row.deleted ? 1 : 0) << row.name;
    }

    // While processing: the manager deletes the task once; polling stops.
    f->tasks->queueScript({{0, step("running", {{QStringLiteral("pollAfterMs"), 2000}})}});
    const std::optional<QUuid> id = f->startImage(input);
    ASSERT_TRUE(f->runUntil([&] { return f->record(*id)->remoteTaskID && f->record(*id)->phase == WidgetTaskPhase::processing; }));
    const QString taskID = *f->record(*id)->remoteTaskID;
    f->manager->cancel(*id);
    ASSERT_TRUE(f->runUntil([&] { return f->tasks->deletedTaskIDs().contains(taskID); }));
    const int polls = f->backend.requestCount("GET", QStringLiteral("/api/v2/tasks/") + taskID);
    f->runUntil([] { return false; }, 300); // the clock moves on: a poll would be due many times over
    EXPECT_EQ(f->backend.requestCount("GET", QStringLiteral("/api/v2/tasks/") + taskID), polls);
    EXPECT_EQ(f->tasks->deletedTaskIDs().count(taskID), 1);
    EXPECT_EQ(f->record(*id)->phase, WidgetTaskPhase::cancelled);

    // A downloading record is not cancellable.
    f->tasks->addFault(TaskRoutes::Route::files, Fault{TaskRoutes::FaultKind::delay, 0, {}, 200});
    const std::optional<QUuid> downloading = f->startImage(f->writeInput(QStringLiteral("d.png")));
    ASSERT_TRUE(f->runUntil([&] { return f->record(*downloading)->phase == WidgetTaskPhase::downloading; }));
    f->manager->cancel(*downloading);
    ASSERT_TRUE(f->runUntilEnded(*downloading));
    EXPECT_EQ(f->record(*downloading)->phase, WidgetTaskPhase::completed);
}

TEST_F(WidgetTaskRunTest, RetryFetchesAgainOrStartsANewRecord)
{
    // The result download fails: the record keeps the address and the task id, and a retry fetches it again
    // without a new task.
    f->tasks->addFault(TaskRoutes::Route::files, TaskRoutes::Fault{TaskRoutes::FaultKind::status, 500});
    const std::optional<QUuid> id = f->startImage(input);
    ASSERT_TRUE(f->runUntilEnded(*id));
    WidgetTaskRecord record = *f->record(*id);
    ASSERT_EQ(record.phase, WidgetTaskPhase::failed);
    EXPECT_EQ(record.errorMessage,
              QStringLiteral("The result could not be downloaded (HTTP 500). Retry fetches it again at no charge."));
    EXPECT_TRUE(record.outputURLString);
    f->manager->retry(*id);
    EXPECT_EQ(f->record(*id)->phase, WidgetTaskPhase::processing);
    EXPECT_EQ(f->record(*id)->progress, 100);
    ASSERT_TRUE(f->runUntilEnded(*id));
    EXPECT_EQ(f->record(*id)->phase, WidgetTaskPhase::completed);
    EXPECT_EQ(f->manager->records().size(), 1);
    EXPECT_EQ(f->tasks->tasks().size(), 1);

    // The user deleted the output: fetched again under the next free name.
    QFile::remove(*f->record(*id)->outputPath);
    f->manager->retry(*id);
    ASSERT_TRUE(f->runUntilEnded(*id));
    EXPECT_EQ(f->record(*id)->phase, WidgetTaskPhase::completed);
    EXPECT_EQ(f->tasks->tasks().size(), 1);

    // A failed task keeps the progress it reached (the task center says where it stopped); its retry starts new
    // work in a new record, and the old one stays.
    f->tasks->queueScript({{0, step("running", {{QStringLiteral("progress"), 35}, {QStringLiteral("pollAfterMs"), 1000}})},
                           {2, step("failed", {{QStringLiteral("error"), QStringLiteral("  model crashed\n")}})}});
    const std::optional<QUuid> failed = f->startImage(f->writeInput(QStringLiteral("f.png")));
    ASSERT_TRUE(f->runUntilEnded(*failed));
    EXPECT_EQ(f->record(*failed)->errorMessage, QStringLiteral("model crashed"));
    EXPECT_EQ(f->record(*failed)->progress, 35);
    // Told as plainly as a success, with the whole reason.
    EXPECT_EQ(f->notifications.last().value(QStringLiteral("summary")), QStringLiteral("Widget failed"));
    EXPECT_TRUE(f->notifications.last().value(QStringLiteral("body")).toString().endsWith(QStringLiteral(": model crashed")));
    f->manager->retry(*failed);
    ASSERT_EQ(f->manager->records().size(), 3);
    const QUuid fresh = f->manager->records().first().id;
    EXPECT_NE(fresh, *failed);
    ASSERT_TRUE(f->runUntilEnded(fresh));
    EXPECT_EQ(f->record(fresh)->phase, WidgetTaskPhase::completed);
    EXPECT_EQ(f->record(*failed)->phase, WidgetTaskPhase::failed);

    // Uninstalled widget: nothing happens.
    f->installed.clear();
    f->manager->retry(*failed);
    EXPECT_EQ(f->manager->records().size(), 3);
}

TEST_F(WidgetTaskRunTest, AccountAndCreditChecks)
{
    QJsonObject user = AccountRoutes::sampleUser();
    user.insert(QStringLiteral("credits"), 1);
    f->accounts.setUser(user);
    const std::optional<QUuid> poor = f->startImage(input);
    ASSERT_TRUE(f->runUntilEnded(*poor));
    EXPECT_EQ(f->record(*poor)->phase, WidgetTaskPhase::failed);
    EXPECT_EQ(f->record(*poor)->errorMessage, QStringLiteral("Not enough credits to run this Widget."));
    EXPECT_EQ(f->backend.requestCount("POST", QStringLiteral("/api/v2/uploads")), 0);

    // More than four media fail before anything is uploaded.
    user.insert(QStringLiteral("credits"), 100);
    f->accounts.setUser(user);
    WidgetTaskInput five;
    for (int i = 0; i < 5; ++i)
        five.mediaURLs.append(QUrl::fromLocalFile(input));
    const std::optional<QUuid> many = f->startImage(f->writeInput(QStringLiteral("m.png")), five);
    ASSERT_TRUE(f->runUntilEnded(*many));
    EXPECT_EQ(f->record(*many)->errorMessage, QStringLiteral("A Widget task needs between one and four media inputs."));
    EXPECT_EQ(f->backend.requestCount("POST", QStringLiteral("/api/v2/uploads")), 0);

    // A service address that is not http(s): the run fails at once, nothing is sent.
    f->dropManager();
    f->configuration.serviceBase = QUrl(QStringLiteral("file:///srv/tobrel"));
    f->makeManager();
    f->backend.clearRequests();
    const std::optional<QUuid> misconfigured = f->startImage(f->writeInput(QStringLiteral("c.png")));
    ASSERT_TRUE(f->runUntilEnded(*misconfigured));
    EXPECT_EQ(f->record(*misconfigured)->errorMessage, QStringLiteral("The Widget Market is unavailable."));
    EXPECT_TRUE(f->backend.requests().isEmpty());

    // Signed out: the sign-in panel, no record.
    f->account->signOut();
    const int records = f->manager->records().size();
    EXPECT_FALSE(f->startImage(f->writeInput(QStringLiteral("s.png"))));
    EXPECT_EQ(f->signInShown, 1);
    EXPECT_EQ(f->manager->records().size(), records);
}

TEST_F(WidgetTaskRunTest, StaleDuplicatesAreResetAndTheirRunsSilenced)
{
    f->tasks->queueScript({{0, step("running", {{QStringLiteral("pollAfterMs"), 10000}})}});
    const std::optional<QUuid> first = f->startImage(input);
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return f->record(*first)->phase == WidgetTaskPhase::processing && f->clock.secondsToNext();
    }));
    TestEnvironment::waitFor([] { return false; }, 100); // the first poll's report lands
    // A live run of the same work: nothing new.
    EXPECT_FALSE(f->startImage(input));
    // Its polls fail from now on, so its record stops changing; 901 s later it counts as stale: reset, and
    // whatever its run still reports is dropped.
    f->tasks->addFault(TaskRoutes::Route::poll, TaskRoutes::Fault{TaskRoutes::FaultKind::status, 503, {}, 0, -1, -1});
    f->clock.advance(901);
    TestEnvironment::waitFor([] { return false; }, 100);
    const std::optional<QUuid> second = f->startImage(input);
    f->tasks->clearFaults();
    ASSERT_TRUE(second);
    EXPECT_EQ(f->record(*first)->phase, WidgetTaskPhase::interrupted);
    EXPECT_EQ(f->record(*first)->errorMessage, QStringLiteral("Task was reset and can be submitted again."));
    ASSERT_TRUE(f->runUntilEnded(*second));
    TestEnvironment::waitFor([] { return false; }, 200);
    EXPECT_EQ(f->record(*first)->phase, WidgetTaskPhase::interrupted);
    EXPECT_EQ(f->tasks->charges(), 2);
}

TEST_F(WidgetTaskRunTest, PollingStopsAfterHalfAnHour)
{
    f->tasks->queueScript({{0, step("running", {{QStringLiteral("pollAfterMs"), 1000}})}});
    const std::optional<QUuid> id = f->startImage(input);
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return f->record(*id)->phase == WidgetTaskPhase::processing && f->clock.secondsToNext(); }));
    const QString path = QStringLiteral("/api/v2/tasks/task-1");
    EXPECT_EQ(f->backend.requestCount("GET", path), 1);
    // 1800 s after the first poll it still polls…
    f->clock.advance(1800);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return f->backend.requestCount("GET", path) == 2 && f->clock.secondsToNext(); }));
    EXPECT_TRUE(f->tasks->deletedTaskIDs().isEmpty());
    // …and one second later the task is deleted and the run ends.
    f->clock.advance(1);
    ASSERT_TRUE(f->runUntilEnded(*id));
    EXPECT_EQ(f->backend.requestCount("GET", path), 2);
    // The delete goes out as the run ends; it may reach the server a moment later.
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return f->tasks->deletedTaskIDs() == QStringList{QStringLiteral("task-1")}; }));
    EXPECT_EQ(f->record(*id)->errorMessage, QStringLiteral("The Widget Market is unavailable."));

    // Half an hour of ordinary polling on the test clock takes milliseconds.
    f->tasks->queueScript({{0, step("running")}, {1790, step("completed", items({item("image", QStringLiteral("url"),
                                                                                      f->tasks->fileURL(QStringLiteral("result.png")).toString())}))}});
    const std::optional<QUuid> slow = f->startImage(f->writeInput(QStringLiteral("slow.png")));
    ASSERT_TRUE(f->runUntilEnded(*slow, 20000));
    EXPECT_EQ(f->record(*slow)->phase, WidgetTaskPhase::completed);
}
