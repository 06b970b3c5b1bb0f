#include "WidgetTasks/TaskFixture.h"

#include "Core/Logger.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <sys/stat.h>

namespace {

using Fault = TaskRoutes::Fault;
using FaultKind = TaskRoutes::FaultKind;
using Route = TaskRoutes::Route;

QString testName()
{
    return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

Fault fault(FaultKind kind, int times = 1, int status = 500, int delayMs = 0)
{
    Fault f;
    f.kind = kind;
    f.times = times;
    f.status = status;
    f.delayMs = delayMs;
    return f;
}

class WidgetTaskFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f = std::make_unique<TaskFixture>(testName());
        f->tasks->publishFile(QStringLiteral("result.png"), "PNG-RESULT", "image/png");
        f->makeManager();
        input = f->writeInput(QStringLiteral("photo.png"), "photo bytes");
    }
    void TearDown() override { f.reset(); }

    WidgetTaskRecord runToEnd(const QString &path)
    {
        const std::optional<QUuid> id = f->startImage(path);
        EXPECT_TRUE(id);
        EXPECT_TRUE(f->runUntilEnded(*id, 60000)); // 16 MiB and more may move slowly on a busy machine
        return *f->record(*id);
    }
    int requests(const char *method, const char *path) const
    {
        return f->backend.requestCount(method, QString::fromLatin1(path));
    }

    std::unique_ptr<TaskFixture> f;
    QString input;
};

} // namespace

TEST_F(WidgetTaskFaultTest, AcceptedSubmissionWhoseAnswerIsLostIsResentWithTheSameKeyAndChargedOnce)
{
    f->tasks->addFault(Route::submit, fault(FaultKind::acceptThenDrop));
    const WidgetTaskRecord record = runToEnd(input);
    EXPECT_EQ(record.phase, WidgetTaskPhase::completed) << record.errorMessage.value_or(QString()).toStdString();
    // Sent again (the network layer may itself resend once more), always under the same key.
    EXPECT_GE(f->tasks->submissions(), 2);
    const QList<FakeBackend::Request> posts = [&] {
        QList<FakeBackend::Request> list;
        for (const FakeBackend::Request &r : f->backend.requests())
            if (r.method == "POST" && r.path == QLatin1String("/api/v2/tasks"))
                list.append(r);
        return list;
    }();
    ASSERT_GE(posts.size(), 2);
    for (const FakeBackend::Request &post : posts)
        EXPECT_EQ(post.headers.value("idempotency-key"), posts.first().headers.value("idempotency-key"));
    EXPECT_EQ(f->tasks->tasks().size(), 1);
    EXPECT_EQ(f->tasks->charges(), 1);
    EXPECT_EQ(f->accounts.user().value(QStringLiteral("credits")).toInt(), 118);
}

// A submission whose every answer is lost leaves the run failed with its outcome unknown: the service may have
// charged. Retry asks again with the stored key on the same record, so the input is charged once. A submission the
// service refused made no task: its retry is new work, as before.
TEST_F(WidgetTaskFaultTest, RetryOfASubmissionWithALostAnswerReusesItsKey)
{
    f->tasks->addFault(Route::submit, fault(FaultKind::acceptThenDrop, -1));
    const WidgetTaskRecord lost = runToEnd(input);
    ASSERT_EQ(lost.phase, WidgetTaskPhase::failed);
    ASSERT_TRUE(lost.submissionKey);
    EXPECT_EQ(f->tasks->charges(), 1);
    f->tasks->clearFaults();

    f->manager->retry(lost.id);
    ASSERT_TRUE(f->runUntilEnded(lost.id));
    const WidgetTaskRecord retried = *f->record(lost.id);
    EXPECT_EQ(retried.phase, WidgetTaskPhase::completed) << retried.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(f->manager->records().size(), 1);
    EXPECT_EQ(f->tasks->tasks().size(), 1);
    EXPECT_EQ(f->tasks->charges(), 1);
    EXPECT_EQ(f->tasks->tasks().first().idempotencyKey, *lost.submissionKey);

    f->tasks->addFault(Route::submit, fault(FaultKind::status, 1, 503));
    const WidgetTaskRecord refused = runToEnd(f->writeInput(QStringLiteral("r.png")));
    EXPECT_EQ(refused.phase, WidgetTaskPhase::failed);
    EXPECT_FALSE(refused.submissionKey);
    f->manager->retry(refused.id);
    ASSERT_TRUE(f->runUntil([&] { return f->manager->records().size() == 3 && f->manager->activeCount() == 0; }));
    EXPECT_EQ(f->tasks->charges(), 2);
}

// A run that fails at any step keeps its record with the step and the reason. One the service charged (it has the
// task, or the submission's answer was lost) outlives the closing of its window, and its Retry charges again only
// where the service no longer knows the task.
TEST_F(WidgetTaskFaultTest, AFailedRunKeepsWhereItStoppedAndIsRetriedWithoutANewChargeWhereItCanBe)
{
    Fault gone = fault(FaultKind::status, 1, 404);
    gone.body = AccountRoutes::failure(QStringLiteral("This task is no longer known."), QStringLiteral("not_found"));
    struct Row {
        const char *name;
        Route route;
        Fault fault;
        WidgetTaskPhase stoppedIn;
        const char *reason;
        int chargedAtFailure;
        bool retriedInPlace; // else Retry starts a new record
        int chargedAfterRetry;
    } rows[] = {
        {"upload refused", Route::uploads, fault(FaultKind::status, -1, 500), WidgetTaskPhase::uploading,
         "The service refused the run (HTTP 500).", 0,
         false, 1},
        {"submission accepted, its answer lost", Route::submit, fault(FaultKind::acceptThenDrop, -1),
         WidgetTaskPhase::submitting, "The network connection was lost.", 1, true, 1},
        {"task no longer known when polled", Route::poll, gone, WidgetTaskPhase::processing,
         "This task is no longer known.", 1, false, 2},
        {"result download refused", Route::files, fault(FaultKind::status, 1, 500), WidgetTaskPhase::downloading,
         "The result could not be downloaded (HTTP 500). Retry fetches it again at no charge.", 1, true, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        f->tasks->clearFaults();
        const int chargesBefore = f->tasks->charges();
        f->tasks->addFault(row.route, row.fault);
        const QString source = f->writeInput(QString::fromLatin1(row.name) + QStringLiteral(".png"));
        const WidgetTaskRecord failed = runToEnd(source);
        ASSERT_EQ(failed.phase, WidgetTaskPhase::failed);
        EXPECT_EQ(failed.failedPhase, row.stoppedIn);
        EXPECT_EQ(failed.errorMessage, QString::fromLatin1(row.reason));
        EXPECT_EQ(f->tasks->charges() - chargesBefore, row.chargedAtFailure);
        // Stored with where it stopped.
        f->dropManager();
        f->makeManager();
        EXPECT_EQ(f->record(failed.id)->failedPhase, row.stoppedIn);

        // Its window closes: only a run nobody paid for goes.
        f->manager->clearFailed({QUrl::fromLocalFile(source)});
        EXPECT_EQ(f->record(failed.id).has_value(), row.chargedAtFailure > 0);
        f->tasks->clearFaults();
        if (!f->record(failed.id))
            continue;
        const qsizetype recordsBefore = f->manager->records().size();
        f->manager->retry(failed.id);
        const QUuid retried = row.retriedInPlace ? failed.id : f->manager->records().first().id;
        ASSERT_TRUE(f->runUntilEnded(retried));
        EXPECT_EQ(f->record(retried)->phase, WidgetTaskPhase::completed);
        EXPECT_FALSE(f->record(retried)->failedPhase);
        EXPECT_EQ(f->manager->records().size(), recordsBefore + (row.retriedInPlace ? 0 : 1));
        EXPECT_EQ(f->tasks->charges() - chargesBefore, row.chargedAfterRetry);
    }
    EXPECT_EQ(f->tasks->charges(), f->tasks->tasks().size());
}

// A task the service finished is paid for: whatever its result is (a file, a folder of items, a text, one the answer
// carries), its address is kept as the answer names it and a failure after that is the download's, told as such.
// Retry fetches the same task's result again: one task, one charge.
TEST_F(WidgetTaskFaultTest, AFinishedTaskWhoseResultIsNotDeliveredIsFetchedAgainWithoutANewCharge)
{
    f->tasks->publishFile(QStringLiteral("notes.txt"), "plain notes", "text/plain");
    const QString picture = f->tasks->fileURL(QStringLiteral("result.png")).toString();
    const QString notes = f->tasks->fileURL(QStringLiteral("notes.txt")).toString();
    const auto completedWith = [](const QJsonArray &items) {
        return QList<TaskRoutes::Step>{
            {0, QJsonObject{{QStringLiteral("status"), QStringLiteral("running")}, {QStringLiteral("progress"), 10}}},
            {1, QJsonObject{{QStringLiteral("status"), QStringLiteral("completed")}, {QStringLiteral("result"), items}}}};
    };
    const auto item = [](const char *type, const char *key, const QString &value) {
        return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}, {QString::fromLatin1(key), value}};
    };
    const QString refused = QStringLiteral("The result could not be downloaded (HTTP 500). Retry fetches it again at "
                                           "no charge.");
    const QString results = f->downloads + QStringLiteral("/Tobrel");
    enum class Output { file, folder };
    struct Row {
        const char *name;
        QJsonArray items;
        std::optional<QString> address; // kept from the answer
        std::function<void()> breakDelivery;
        QString reason;
        Output output;
        const char *suffix; // of the delivered file or the folder's items
    };
    const Row rows[] = {
        {"a file", {item("image", "url", picture)}, picture,
         [&] { f->tasks->addFault(Route::files, fault(FaultKind::status, -1, 500)); }, refused, Output::file, ".png"},
        {"a folder of a picture and a text", {item("image", "url", picture), item("text", "text", "a palette")},
         picture, [&] { f->tasks->addFault(Route::files, fault(FaultKind::status, -1, 500)); }, refused,
         Output::folder, "result-1.png result-2.txt"},
        {"a text at an address", {item("text", "url", notes)}, notes,
         [&] { f->tasks->addFault(Route::files, fault(FaultKind::drop, -1)); },
         QStringLiteral("The result could not be downloaded: The network connection was lost. Retry fetches it "
                        "again at no charge."),
         Output::file, ".txt"},
        // Nothing to fetch: the text cannot be saved (a file stands where the results folder goes).
        {"a text in the answer", {item("text", "text", "a caption")}, std::nullopt,
         [&] {
             QDir(results).removeRecursively();
             TestEnvironment::writeFile(results, "not a folder");
         },
         QStringLiteral("Could not create the folder: File exists"), Output::file, ".txt"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        f->tasks->clearFaults();
        const int chargesBefore = f->tasks->charges();
        const qsizetype tasksBefore = f->tasks->tasks().size();
        f->tasks->queueScript(completedWith(row.items));
        row.breakDelivery();
        const WidgetTaskRecord failed = runToEnd(f->writeInput(QString::fromLatin1(row.name) + QStringLiteral(".png")));
        ASSERT_EQ(failed.phase, WidgetTaskPhase::failed);
        EXPECT_EQ(failed.failedPhase, WidgetTaskPhase::downloading);
        EXPECT_EQ(failed.progress, 100);
        EXPECT_EQ(failed.outputURLString, row.address);
        EXPECT_EQ(failed.errorMessage, row.reason);
        EXPECT_TRUE(f->notifications.last().value(QStringLiteral("body")).toString().endsWith(row.reason));
        EXPECT_EQ(f->tasks->charges() - chargesBefore, 1);
        // Kept across a launch, and kept when its window closes.
        f->dropManager();
        f->makeManager();
        f->manager->clearFailed({QUrl(failed.sourceURL)});
        ASSERT_TRUE(f->record(failed.id));
        EXPECT_EQ(f->record(failed.id)->outputURLString, row.address);

        f->tasks->clearFaults();
        if (!QFileInfo(results).isDir()) {
            QFile::remove(results);
            QDir().mkpath(results);
        }
        const qsizetype recordsBefore = f->manager->records().size();
        f->manager->retry(failed.id);
        ASSERT_TRUE(f->runUntilEnded(failed.id));
        const WidgetTaskRecord retried = *f->record(failed.id);
        ASSERT_EQ(retried.phase, WidgetTaskPhase::completed) << retried.errorMessage.value_or(QString()).toStdString();
        EXPECT_EQ(f->manager->records().size(), recordsBefore);
        if (row.output == Output::folder) {
            ASSERT_TRUE(QFileInfo(*retried.outputPath).isDir());
            EXPECT_EQ(QDir(*retried.outputPath).entryList(QDir::Files).join(QLatin1Char(' ')),
                      QString::fromLatin1(row.suffix));
        } else {
            EXPECT_TRUE(QFileInfo(*retried.outputPath).isFile());
            EXPECT_TRUE(retried.outputPath->endsWith(QString::fromLatin1(row.suffix)));
        }
        EXPECT_EQ(f->tasks->charges() - chargesBefore, 1);
        EXPECT_EQ(f->tasks->tasks().size() - tasksBefore, 1);
    }
}

// A result that is refused, or never answers, fails the run without leaving its empty per-task folder in
// Downloads/Tobrel.
TEST_F(WidgetTaskFaultTest, AResultThatNeverArrivesLeavesNoFolder)
{
    const struct {
        const char *name;
        Fault fault;
    } rows[] = {
        {"refused", fault(FaultKind::status, -1, 500)},
        {"never answers", fault(FaultKind::stall, -1)},
    };
    const QDir results(f->downloads + QStringLiteral("/Tobrel"));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        f->tasks->clearFaults();
        f->tasks->addFault(Route::files, row.fault);
        const WidgetTaskRecord failed = runToEnd(f->writeInput(QString::fromLatin1(row.name) + ".png"));
        ASSERT_EQ(failed.phase, WidgetTaskPhase::failed);
        EXPECT_EQ(failed.failedPhase, WidgetTaskPhase::downloading);
        EXPECT_EQ(results.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        EXPECT_EQ(results.entryList({QStringLiteral(".*.partial")}, QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST_F(WidgetTaskFaultTest, UploadsLostOrTimingOutAreTriedThreeTimes)
{
    struct Row {
        const char *name;
        FaultKind kind;
        int failures; // failing requests; each attempt is sent directly and then once more (-1: every one)
        WidgetTaskPhase phase;
        const char *error;
    };
    const Row rows[] = {
        {"timing out twice, then through", FaultKind::stall, 4, WidgetTaskPhase::completed, ""},
        {"timing out three times", FaultKind::stall, 6, WidgetTaskPhase::failed, "The request timed out."},
        // The network layer may resend a dropped request by itself, so only our own attempts are counted: by
        // their pauses.
        {"dropped every time", FaultKind::drop, -1, WidgetTaskPhase::failed, "The network connection was lost."},
    };
    for (const Row &row : rows) {
        f->backend.clearRequests();
        const qsizetype waitsBefore = f->clock.requestedWaits().size();
        f->tasks->addFault(Route::uploads, fault(row.kind, row.failures));
        const WidgetTaskRecord record = runToEnd(f->writeInput(QString::fromLatin1(row.name) + ".png"));
        EXPECT_EQ(record.phase, row.phase) << row.name;
        if (row.phase == WidgetTaskPhase::failed)
            EXPECT_EQ(record.errorMessage, QString::fromLatin1(row.error)) << row.name;
        if (row.kind == FaultKind::stall)
            EXPECT_EQ(requests("POST", "/api/v2/uploads"), row.phase == WidgetTaskPhase::completed ? 5 : 6) << row.name;
        EXPECT_EQ(f->clock.requestedWaits().mid(waitsBefore), (QList<double>{1, 2})) << row.name;
        // Every attempt sent the same bytes with the same boundary.
        QSet<QByteArray> bodies;
        for (const FakeBackend::Request &r : f->backend.requests())
            if (r.path == QLatin1String("/api/v2/uploads"))
                bodies.insert(r.headers.value("content-type") + r.bodyDigest);
        EXPECT_EQ(bodies.size(), 1) << row.name;
        f->tasks->clearFaults();
    }
}

// The network dropping in the middle of an upload's body (a reset while the file is still going out). Qt reports
// it as a closed connection, or as an unknown network error when its own quiet resend meets the reset: either is
// tried again, with the same bytes, and the run is charged once.
TEST_F(WidgetTaskFaultTest, UploadsCutInTheMiddleOfTheBodyAreTriedAgain)
{
    const QByteArray bytes(8 * 1024 * 1024, 'p');
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    // Time-outs a busy machine never meets while 8 MiB move: an upload that timed out after the whole body
    // arrived would be tried again and stored twice, and only the cut may end an attempt here.
    f->dropManager();
    f->configuration.requestIdleTimeoutMs = 5000;
    f->configuration.requestTotalTimeoutMs = 30000;
    f->makeManager();
    Fault cut = fault(FaultKind::cutBody, 1);
    cut.stallAfterBytes = 256 * 1024;
    f->tasks->addFault(Route::uploads, cut);
    const WidgetTaskRecord through = runToEnd(f->writeInput(QStringLiteral("large.png"), bytes));
    EXPECT_EQ(through.phase, WidgetTaskPhase::completed) << through.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(f->backend.cutBodyCount(), 1);
    ASSERT_EQ(f->tasks->uploads().size(), 1);
    EXPECT_EQ(f->tasks->uploads().first().fileDigest, digest);
    EXPECT_EQ(f->tasks->charges(), 1);

    f->tasks->clearFaults();
    cut.times = -1;
    f->tasks->addFault(Route::uploads, cut);
    const qsizetype waitsBefore = f->clock.requestedWaits().size();
    const WidgetTaskRecord lost = runToEnd(f->writeInput(QStringLiteral("lost.png"), bytes));
    EXPECT_EQ(lost.phase, WidgetTaskPhase::failed);
    EXPECT_EQ(lost.errorMessage, QStringLiteral("The network connection was lost."));
    EXPECT_EQ(f->clock.requestedWaits().mid(waitsBefore), (QList<double>{1, 2}));
    EXPECT_EQ(f->tasks->charges(), 1);
}

TEST_F(WidgetTaskFaultTest, ServerErrorsFailSubmissionsAndUploadsButNotPolls)
{
    f->tasks->addFault(Route::submit, fault(FaultKind::status, 1, 503));
    WidgetTaskRecord record = runToEnd(input);
    EXPECT_EQ(record.errorMessage, QStringLiteral("The service refused the run (HTTP 503)."));
    EXPECT_EQ(f->tasks->submissions(), 0);
    EXPECT_EQ(requests("POST", "/api/v2/tasks"), 1);

    f->tasks->addFault(Route::uploads, fault(FaultKind::status, 1, 500, 0));
    f->backend.clearRequests();
    record = runToEnd(f->writeInput(QStringLiteral("u.png")));
    EXPECT_EQ(record.phase, WidgetTaskPhase::failed);
    EXPECT_EQ(requests("POST", "/api/v2/uploads"), 1);
    EXPECT_EQ(requests("POST", "/api/v2/tasks"), 0);

    Fault busy = fault(FaultKind::status, 1, 429);
    busy.body = AccountRoutes::failure(QStringLiteral("slow down"));
    f->tasks->addFault(Route::submit, busy);
    record = runToEnd(f->writeInput(QStringLiteral("b.png")));
    EXPECT_EQ(record.errorMessage, QStringLiteral("The service is busy right now. Please try again later."));

    f->tasks->addFault(Route::poll, fault(FaultKind::status, 2, 503));
    const qsizetype waitsBefore = f->clock.requestedWaits().size();
    record = runToEnd(f->writeInput(QStringLiteral("p.png")));
    EXPECT_EQ(record.phase, WidgetTaskPhase::completed);
    EXPECT_EQ(f->clock.requestedWaits().mid(waitsBefore), (QList<double>{5, 5}));
}

TEST_F(WidgetTaskFaultTest, PriceChangeFailsTheRunAndAsksForTheManifest)
{
    QStringList refreshed;
    f->client.reset();
    f->manager.reset();
    f->makeManager();
    f->client->setPriceChangedHandler([&](const QString &id) { refreshed.append(id); });
    Fault changed = fault(FaultKind::status, 1, 409);
    changed.body = AccountRoutes::failure(QStringLiteral("x"), QStringLiteral("price_changed"));
    f->tasks->addFault(Route::submit, changed);
    const WidgetTaskRecord record = runToEnd(input);
    EXPECT_EQ(record.errorMessage, QStringLiteral("The Widget credit price changed. Refresh the Widget and try again."));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !refreshed.isEmpty(); }));
    EXPECT_EQ(refreshed, QStringList{QStringLiteral("upscale")});
}

TEST_F(WidgetTaskFaultTest, SlowLookupsFallBackAndTheRunGoesOn)
{
    f->tasks->addFault(Route::config, fault(FaultKind::delay, 2, 0, 2000));
    f->tasks->addFault(Route::location, fault(FaultKind::delay, 2, 0, 2000));
    f->tasks->addFault(Route::lookup, fault(FaultKind::delay, 1, 0, 2000));
    const WidgetTaskRecord record = runToEnd(input);
    EXPECT_EQ(record.phase, WidgetTaskPhase::completed);
    EXPECT_EQ(f->tasks->tasks().first().submission.value(QStringLiteral("taskParams")).toObject()
                  .value(QStringLiteral("location")),
              QStringLiteral("Unknown"));
    EXPECT_EQ(f->tasks->uploads().size(), 1);

    // A backend without a location asks the lookup service.
    f->tasks->setLocation(QStringLiteral("Unknown"));
    f->tasks->setLookupCountry("DE\n");
    runToEnd(f->writeInput(QStringLiteral("l.png")));
    EXPECT_EQ(f->tasks->tasks().last().submission.value(QStringLiteral("taskParams")).toObject()
                  .value(QStringLiteral("location")),
              QStringLiteral("DE"));
}

TEST_F(WidgetTaskFaultTest, ASilentPollTimesOutAndPollingGoesOn)
{
    // Direct and system attempts both hear nothing; the cycle is retried 5 s later.
    f->tasks->addFault(Route::poll, fault(FaultKind::stall, 2));
    const qsizetype waitsBefore = f->clock.requestedWaits().size();
    const WidgetTaskRecord record = runToEnd(input);
    EXPECT_EQ(record.phase, WidgetTaskPhase::completed);
    EXPECT_EQ(requests("GET", "/api/v2/tasks/task-1"), 3);
    EXPECT_EQ(f->clock.requestedWaits().mid(waitsBefore), QList<double>{5});
}

TEST_F(WidgetTaskFaultTest, APollAnswerPastTheCapIsNotReadOn)
{
    // 18 MiB of a 20 MiB answer arrive, then nothing: the client stops at its 16 MiB cap and takes the answer as an
    // unreadable one (polled again after 5 s) instead of reading on and waiting for the rest.
    Fault huge = fault(FaultKind::status, 1, 200);
    huge.body = QByteArray(20 << 20, ' ') + "{}";
    huge.stallAfterBytes = 18 << 20;
    f->tasks->addFault(Route::poll, huge);
    // Time-outs a busy machine never meets while 16 MiB move: only the cap may end that answer.
    f->dropManager();
    f->configuration.requestIdleTimeoutMs = 5000;
    f->configuration.requestTotalTimeoutMs = 30000;
    f->makeManager();
    const qsizetype waitsBefore = f->clock.requestedWaits().size();
    const WidgetTaskRecord record = runToEnd(input);
    EXPECT_EQ(record.phase, WidgetTaskPhase::completed);
    EXPECT_EQ(requests("GET", "/api/v2/tasks/task-1"), 2) << "no second try of the same answer by another route";
    EXPECT_EQ(f->clock.requestedWaits().mid(waitsBefore), QList<double>{5});
}

TEST_F(WidgetTaskFaultTest, UploadRouting)
{
    f->tasks->setLocation(QStringLiteral(" china "));
    struct Row {
        const char *name;
        bool locationRouting;
        std::optional<QString> key;
        const char *file;
        bool imageHostFails;
        int imageHost;
        int backend;
    };
    const Row rows[] = {
        {"routing off", false, QStringLiteral("K"), "a.png", false, 0, 1},
        {"image from a matching country", true, QStringLiteral("K"), "b.png", false, 1, 0},
        {"key of spaces", true, QStringLiteral("  "), "c.png", false, 0, 1},
        {"no key", true, std::nullopt, "d.jpg", false, 0, 1},
        {"a video", true, QStringLiteral("K"), "e.mp4", false, 0, 1},
        {"a type the host does not take", true, QStringLiteral("K"), "f.tiff", false, 0, 1},
        {"the host fails", true, QStringLiteral("K"), "g.webp", true, 1, 1},
    };
    for (const Row &row : rows) {
        QJsonObject config{{QStringLiteral("locationBasedUpload"), row.locationRouting}};
        if (row.key)
            config.insert(QStringLiteral("freeimageKey"), *row.key);
        f->tasks->setConfig(config);
        if (row.imageHostFails)
            f->tasks->addFault(Route::imageHost, fault(FaultKind::status, 1, 500));
        const int hostBefore = f->backend.requestCount("POST", QStringLiteral("/api/1/upload"));
        const int backendBefore = f->tasks->uploads().size();
        const QString path = f->writeInput(QString::fromLatin1(row.file), "image bytes");
        const WidgetTaskRecord record = runToEnd(path);
        EXPECT_EQ(record.phase, WidgetTaskPhase::completed) << row.name;
        EXPECT_EQ(f->backend.requestCount("POST", QStringLiteral("/api/1/upload")) - hostBefore, row.imageHost)
            << row.name;
        EXPECT_EQ(f->tasks->uploads().size() - backendBefore, row.backend) << row.name;
        if (row.backend > 0)
            EXPECT_EQ(f->tasks->uploads().last().fileDigest,
                      QCryptographicHash::hash("image bytes", QCryptographicHash::Sha256))
                << row.name;
    }
    // The image host's address went into the submission.
    EXPECT_TRUE(f->tasks->tasks().at(1).submission.value(QStringLiteral("input")).toObject().value(QStringLiteral("url"))
                    .toString()
                    .startsWith(QStringLiteral("https://i.cdn.example.test/")));
}

TEST_F(WidgetTaskFaultTest, InputPreparation)
{
    // A remote input is fetched into Downloads/Tobrel first, named by the answer's suggested name.
    f->tasks->publishFile(QStringLiteral("pic"), "remote pixels", "image/jpeg", "attachment; filename=\"shot.jpeg\"");
    const WidgetManifest manifest = f->installed.first();
    auto startRemote = [&](const QUrl &url) {
        const std::optional<QUuid> id = f->manager->start(manifest, manifest.commands.first(),
                                                          MediaInfo(url, false, MediaInfo::Kind::image), std::nullopt);
        EXPECT_TRUE(f->runUntilEnded(*id, 60000)); // 16 MiB and more may move slowly on a busy machine
        return *f->record(*id);
    };
    WidgetTaskRecord record = startRemote(f->tasks->fileURL(QStringLiteral("pic")));
    EXPECT_EQ(record.phase, WidgetTaskPhase::completed);
    const QStringList copies = QDir(f->downloads + QStringLiteral("/Tobrel")).entryList({QStringLiteral("input-*")});
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies.first().endsWith(QStringLiteral(".jpeg")));
    EXPECT_EQ(f->tasks->uploads().last().fileDigest, QCryptographicHash::hash("remote pixels", QCryptographicHash::Sha256));

    // An error page is not an input: nothing is uploaded or charged.
    const int charges = f->tasks->charges();
    record = startRemote(f->tasks->fileURL(QStringLiteral("gone.png")));
    EXPECT_EQ(record.phase, WidgetTaskPhase::failed);
    EXPECT_EQ(record.errorMessage, QStringLiteral("Widget request failed (HTTP 404)."));
    EXPECT_EQ(f->tasks->uploads().size(), 1);
    EXPECT_EQ(f->tasks->charges(), charges);

    // A pasted image is copied out of the clipboard folder, which keeps it; a file beside that folder is used
    // where it is.
    const QString pasted =
        TestEnvironment::writeFile(f->configuration.clipboardFolder + QStringLiteral("/paste"), "pasted");
    runToEnd(pasted);
    EXPECT_TRUE(QFile::exists(pasted));
    EXPECT_EQ(QDir(f->downloads + QStringLiteral("/Tobrel")).entryList({QStringLiteral("input-*.bin")}).size(), 1);
    const QString beside = TestEnvironment::writeFile(f->folder + QStringLiteral("/run/TobrelClipboardX.png"), "x");
    runToEnd(beside);
    EXPECT_EQ(QDir(f->downloads + QStringLiteral("/Tobrel")).entryList({QStringLiteral("input-*")}).size(), 2);

    // A FIFO is refused instead of blocking the run.
    const QString fifo = f->folder + QStringLiteral("/inputs/fifo.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    record = runToEnd(fifo);
    EXPECT_EQ(record.phase, WidgetTaskPhase::failed);
    EXPECT_TRUE(record.errorMessage->startsWith(QStringLiteral("Could not read the file")));
}

TEST_F(WidgetTaskFaultTest, TokensStayWithTheirOrigin)
{
    // The backend's location answer sends the client to another origin: the token is not carried there, the
    // answer counts as a failed lookup and the run goes on.
    QUrl elsewhere = f->backend.baseUrl();
    elsewhere.setHost(QStringLiteral("localhost"));
    elsewhere.setPath(QStringLiteral("/elsewhere"));
    f->backend.route("GET", QStringLiteral("/api/v2/location"), [elsewhere](const FakeBackend::Request &) {
        FakeBackend::Response response = FakeBackend::Response::text({}, 302);
        response.headers.append({"Location", elsewhere.toEncoded()});
        return response;
    });
    const WidgetTaskRecord record = runToEnd(input);
    EXPECT_EQ(record.phase, WidgetTaskPhase::completed);
    for (const FakeBackend::Request &request : f->backend.requests())
        if (request.path == QLatin1String("/elsewhere"))
            EXPECT_FALSE(request.headers.contains("authorization"));

    // A task id from the server is one path segment, whatever it holds.
    EXPECT_EQ(f->client->taskURL(QStringLiteral("a/../b?x#y")).path(QUrl::FullyEncoded),
              QStringLiteral("/api/v2/tasks/a%2F..%2Fb%3Fx%23y"));
    EXPECT_TRUE(f->client->taskURL(QStringLiteral("..")).isEmpty());

    // Nothing of the session reaches the log.
    Logger::shared().flush();
    QFile log(Logger::shared().logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains(f->account->currentSession()->token.toUtf8()));
}
