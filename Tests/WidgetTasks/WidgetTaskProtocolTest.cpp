#include "Core/Preferences.h"
#include "WidgetTasks/WidgetTaskFiles.h"
#include "WidgetTasks/WidgetTaskManager.h"
#include "WidgetTasks/WidgetTaskProtocol.h"
#include "WidgetTasks/WidgetTaskTransitions.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace WidgetTaskProtocol;

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

WidgetTaskResult<TaskEnvelope> answer(const char *result, int status = 200)
{
    return decodeTaskEnvelope(status, QByteArray(R"({"success":true,"result":)") + result + "}");
}

} // namespace

TEST(WidgetTaskProtocol, SubmissionBodies)
{
    struct Row {
        const char *name;
        QStringList urls;
        std::optional<QString> prompt;
        std::optional<QString> mask;
        bool multipleImages;
        bool multipleVideos;
        const char *expected;
    };
    const Row rows[] = {
        {"one image, no prompt or mask", {"https://u/1"}, {}, {}, false, false,
         R"({"widgetID":"w","commandID":"c","expectedCreditCost":3,
             "input":{"url":"https://u/1","type":"image"},
             "taskParams":{"url":"https://u/1","prompt":"","mask":null,"location":"CN"}})"},
        {"two images", {"https://u/1", "https://u/2"}, QStringLiteral("sky"), QStringLiteral("https://m"), false, false,
         R"({"widgetID":"w","commandID":"c","expectedCreditCost":3,
             "input":{"url":"https://u/1","type":"image","images":["https://u/1","https://u/2"]},
             "taskParams":{"url":"https://u/1","prompt":"sky","mask":"https://m","location":"CN",
                           "images":["https://u/1","https://u/2"]}})"},
        {"one image, several allowed", {"https://u/1"}, {}, {}, true, false,
         R"({"widgetID":"w","commandID":"c","expectedCreditCost":3,
             "input":{"url":"https://u/1","type":"image","images":["https://u/1"]},
             "taskParams":{"url":"https://u/1","prompt":"","mask":null,"location":"CN","images":["https://u/1"]}})"},
        {"videos win over images", {"https://u/1"}, {}, {}, true, true,
         R"({"widgetID":"w","commandID":"c","expectedCreditCost":3,
             "input":{"url":"https://u/1","type":"image","videos":["https://u/1"]},
             "taskParams":{"url":"https://u/1","prompt":"","mask":null,"location":"CN","videos":["https://u/1"]}})"},
    };
    for (const Row &row : rows) {
        WidgetTaskSubmission s;
        s.widgetID = QStringLiteral("w");
        s.commandID = QStringLiteral("c");
        s.mediaURLs = row.urls;
        s.prompt = row.prompt;
        s.maskURL = row.mask;
        s.usesMultipleImages = row.multipleImages;
        s.usesMultipleVideos = row.multipleVideos;
        s.mediaType = QStringLiteral("image");
        s.location = QStringLiteral("CN");
        s.expectedCreditCost = 3;
        EXPECT_EQ(submissionObject(s), json(row.expected)) << row.name;
    }
}

TEST(WidgetTaskProtocol, ErrorTexts)
{
    struct Row {
        const char *name;
        std::optional<int> status;
        QByteArray body;
        WidgetTaskError::Kind kind;
        QString text;
    };
    const Row rows[] = {
        {"401 with a message", 401, R"({"error":{"message":"token revoked"}})", WidgetTaskError::Kind::request,
         QStringLiteral("Please sign in to use Widgets.")},
        {"500 not JSON", 500, "<html>oops</html>", WidgetTaskError::Kind::request,
         QStringLiteral("The service refused the run (HTTP 500).")},
        {"503 with a blank message", 503, R"({"error":{"message":"  "}})", WidgetTaskError::Kind::request,
         QStringLiteral("The service refused the run (HTTP 503).")},
        {"500 with a message", 500, R"({"error":{"message":"The upload store is full."}})",
         WidgetTaskError::Kind::request, QStringLiteral("The upload store is full.")},
        {"404 without a message", 404, "", WidgetTaskError::Kind::request,
         QStringLiteral("Widget request failed (HTTP 404).")},
        {"404 with a message", 404, R"({"error":{"message":"No such task"}})", WidgetTaskError::Kind::request,
         QStringLiteral("No such task")},
        {"price changed", 409, R"({"error":{"message":"x","code":"price_changed"}})", WidgetTaskError::Kind::request,
         QStringLiteral("The Widget credit price changed. Refresh the Widget and try again.")},
        {"insufficient credits", 402, R"({"error":{"code":"insufficient_credits"}})", WidgetTaskError::Kind::request,
         QStringLiteral("Not enough credits to run this Widget.")},
        {"no answer", std::nullopt, "", WidgetTaskError::Kind::widget, QStringLiteral("The Widget Market is unavailable.")},
        {"2xx not a task", 200, R"({"success":"yes"})", WidgetTaskError::Kind::decoding,
         QStringLiteral("The server's answer could not be read.")},
    };
    for (const Row &row : rows) {
        const WidgetTaskResult<TaskEnvelope> decoded = decodeTaskEnvelope(row.status, row.body);
        ASSERT_FALSE(decoded.ok()) << row.name;
        EXPECT_EQ(decoded.error->kind(), row.kind) << row.name;
        EXPECT_EQ(decoded.error->errorDescription(), row.text) << row.name;
    }
    EXPECT_EQ(WidgetTaskError::busy().errorDescription(),
              QStringLiteral("The service is busy right now. Please try again later."));
    EXPECT_EQ(WidgetTaskError::execution(QStringLiteral(" \n ")).errorDescription(),
              QStringLiteral("The Widget task failed without reporting a reason."));
    EXPECT_EQ(WidgetTaskError::execution(QStringLiteral(" GPU fault\n")).errorDescription(), QStringLiteral("GPU fault"));
    // Transport failures never carry the address (a signed URL's query) into a record.
    EXPECT_EQ(WidgetTaskError::transport(WidgetTaskError::Transport::timedOut).errorDescription(),
              QStringLiteral("The request timed out."));
    // A finished task's result that cannot be fetched says so, and that asking again is free; the server's own
    // words for a file (an error page) are not the user's concern. Errors that are not the fetch's stay as they are.
    const WidgetTaskError lost = WidgetTaskError::transport(WidgetTaskError::Transport::connectionLost);
    const WidgetTaskError unwritable = WidgetTaskError::file(QStringLiteral("Could not write the file"));
    EXPECT_EQ(WidgetTaskError::download(WidgetTaskError::request(500, QStringLiteral("<Error/>"))).errorDescription(),
              QStringLiteral("The result could not be downloaded (HTTP 500). Retry fetches it again at no charge."));
    EXPECT_EQ(WidgetTaskError::download(lost).errorDescription(),
              QStringLiteral("The result could not be downloaded: The network connection was lost. Retry fetches it "
                             "again at no charge."));
    EXPECT_EQ(WidgetTaskError::download(lost).kind(), WidgetTaskError::Kind::download);
    EXPECT_EQ(WidgetTaskError::download(unwritable), unwritable);
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::chinese);
    EXPECT_EQ(WidgetTaskError::request(500).errorDescription(), QStringLiteral("服务拒绝了此次运行（HTTP 500）。"));
    EXPECT_EQ(WidgetTaskError::download(WidgetTaskError::request(500)).errorDescription(),
              QStringLiteral("结果未能下载（HTTP 500）。重试会再次获取，不另收费。"));
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
}

TEST(WidgetTaskProtocol, PollSteps)
{
    using Kind = WidgetPollStep::Kind;
    struct Row {
        const char *name;
        WidgetTaskResult<TaskEnvelope> answer;
        Kind kind;
        qint64 progress;
        std::optional<WidgetQueueInfo> queue;
        double delay;
    };
    const Row rows[] = {
        {"queued 3/40", answer(R"({"taskID":"t","status":"queued","queuePosition":3,"estimatedWaitSeconds":40})"),
         Kind::running, 0, WidgetQueueInfo{3, 40}, 5},
        {"queued at 0", answer(R"({"taskID":"t","status":"queued","queuePosition":0})"), Kind::running, 0, {}, 5},
        {"pollAfterMs 250", answer(R"({"taskID":"t","status":"running","progress":30,"pollAfterMs":250})"),
         Kind::running, 30, {}, 1},
        {"pollAfterMs 60000", answer(R"({"taskID":"t","status":"running","processCount":7,"pollAfterMs":60000})"),
         Kind::running, 7, {}, 10},
        {"Failed runs on", answer(R"({"taskID":"t","status":"Failed"})"), Kind::running, 0, {}, 5},
        {"503 is retried", decodeTaskEnvelope(503, "busy"), Kind::retry, 0, {}, 5},
        {"not successful", decodeTaskEnvelope(200, R"({"success":false})"), Kind::retry, 0, {}, 5},
        {"no HTTP answer", decodeTaskEnvelope(std::nullopt, {}), Kind::retry, 0, {}, 5},
        {"404 ends", decodeTaskEnvelope(404, "{}"), Kind::failed, 0, {}, 0},
        {"401 ends", decodeTaskEnvelope(401, "{}"), Kind::failed, 0, {}, 0},
    };
    for (const Row &row : rows) {
        const WidgetPollStep step = pollStep(row.answer);
        EXPECT_EQ(step.kind, row.kind) << row.name;
        EXPECT_EQ(step.progress, row.progress) << row.name;
        EXPECT_EQ(step.queue, row.queue) << row.name;
        EXPECT_EQ(step.delaySeconds, row.delay) << row.name;
    }

    const WidgetPollStep viaURL =
        pollStep(answer(R"({"taskID":"t","status":"succeeded","result":[],"resultURL":"https://cdn/x.png"})"));
    EXPECT_EQ(viaURL.kind, Kind::succeeded);
    EXPECT_EQ(viaURL.resultURL, QUrl(QStringLiteral("https://cdn/x.png")));
    // A local address from the server is never adopted as the output, nor one on port 0; either is said to be the
    // service's address, never a network failure.
    for (const char *body : {R"({"taskID":"t","status":"completed","resultURL":"file:///etc/passwd"})",
                             R"({"taskID":"t","status":"completed","resultURL":"http://127.0.0.1:0/files/r.mp4"})"}) {
        const WidgetPollStep local = pollStep(answer(body));
        EXPECT_EQ(local.kind, Kind::failed) << body;
        EXPECT_EQ(local.error->kind(), WidgetTaskError::Kind::address) << body;
    }
    EXPECT_EQ(pollStep(answer(R"({"taskID":"t","status":"completed"})")).error->kind(), WidgetTaskError::Kind::widget);
    const WidgetPollStep failed = pollStep(answer(R"({"taskID":"t","status":"failed","error":"bad input"})"));
    EXPECT_EQ(failed.error->errorDescription(), QStringLiteral("bad input"));
    EXPECT_EQ(pollStep(answer(R"({"taskID":"t","status":"expired"})")).error->kind(), WidgetTaskError::Kind::expired);
    EXPECT_EQ(pollStep(answer(R"({"taskID":"t","status":"cancelled"})")).error->kind(),
              WidgetTaskError::Kind::cancelled);

    // The fresh result address: the first item only, https only.
    EXPECT_EQ(freshResultURL(answer(R"({"taskID":"t","status":"completed","resultURL":"https://a/r",
                                        "result":[{"type":"text","text":"x"},{"url":"https://a/second"}]})"))
                  .value,
              QUrl(QStringLiteral("https://a/r")));
    EXPECT_FALSE(freshResultURL(answer(R"({"taskID":"t","status":"completed","resultURL":"http://a/r"})")).ok());
    EXPECT_FALSE(freshResultURL(answer(R"({"taskID":"t","status":"queued","resultURL":"https://a/r"})")).ok());
}

TEST(WidgetTaskProtocol, UploadBytes)
{
    const QString boundary = QStringLiteral("Boundary-8F1C2D4E-0000-4000-8000-000000000001");
    EXPECT_EQ(uploadHead(boundary, QStringLiteral("my photo é.png"), QStringLiteral("image/png")),
              QByteArray("--Boundary-8F1C2D4E-0000-4000-8000-000000000001\r\n"
                         "Content-Disposition: form-data; name=\"file\"; filename=\"my photo \xC3\xA9.png\"\r\n"
                         "Content-Type: image/png\r\n\r\n"));
    EXPECT_EQ(uploadTail(boundary), QByteArray("\r\n--Boundary-8F1C2D4E-0000-4000-8000-000000000001--\r\n"));
    // A name cannot close the quoted value or start a header of its own.
    EXPECT_TRUE(uploadHead(boundary, QStringLiteral("a\"b\r\nX-Evil: 1.png"), QStringLiteral("image/png"))
                    .contains("filename=\"a%22b%0D%0AX-Evil: 1.png\"\r\n"));

    const QByteArray host = imageHostBody(QStringLiteral("FB"), QStringLiteral("KEY"), "IMG", QStringLiteral("image/jpeg"));
    EXPECT_EQ(host, QByteArray("--FB\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\nKEY\r\n"
                               "--FB\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nupload\r\n"
                               "--FB\r\nContent-Disposition: form-data; name=\"format\"\r\n\r\njson\r\n"
                               "--FB\r\nContent-Disposition: form-data; name=\"source\"; filename=\"widget-input.jpg\"\r\n"
                               "Content-Type: image/jpeg\r\n\r\nIMG\r\n--FB--\r\n"));
    EXPECT_EQ(imageHostExtension(QStringLiteral("image/webp")), QStringLiteral("webp"));

    struct Row {
        const char *name;
        QByteArray body;
        bool accepted;
    };
    const Row hosts[] = {
        {"CDN", R"({"status_code":200,"image":{"url":"https://cdn.example.test/a.png"}})", true},
        {"CDN subdomain", R"({"status_code":200,"image":{"url":"https://i.cdn.example.test/a.png"}})", true},
        {"own domain", R"({"status_code":200,"image":{"url":"https://host.example.test/a.png"}})", true},
        {"own subdomain", R"({"status_code":200,"image":{"url":"https://x.host.example.test/a.png"}})", false},
        {"http", R"({"status_code":200,"image":{"url":"http://cdn.example.test/a.png"}})", false},
        {"other host", R"({"status_code":200,"image":{"url":"https://evil.test/a.png"}})", false},
        {"status_code 400", R"({"status_code":400,"image":{"url":"https://cdn.example.test/a.png"}})", false},
    };
    for (const Row &row : hosts) {
        const WidgetTaskResult<QString> url =
            imageHostURL(200, row.body, QStringLiteral("host.example.test"), QStringLiteral("cdn.example.test"));
        EXPECT_EQ(url.ok(), row.accepted) << row.name;
        if (!url.ok())
            EXPECT_EQ(url.error->errorDescription(), QStringLiteral("Freeimage upload failed.")) << row.name;
    }
}

TEST(WidgetTaskProtocol, CountryAndConfigAnswers)
{
    struct Row {
        const char *name;
        int status;
        QByteArray body;
        std::optional<QString> country;
    };
    const Row lookups[] = {
        {"CN and a line break", 200, "CN\n", QStringLiteral("CN")}, {"lower case", 200, "cn", {}},
        {"one letter", 200, "C", {}}, {"three letters", 200, "CHN", {}}, {"XX", 200, "XX", {}},
        {"non-2xx", 503, "CN", {}},
    };
    for (const Row &row : lookups)
        EXPECT_EQ(decodeLookupCountry(row.status, row.body), row.country) << row.name;
    EXPECT_EQ(decodeLocation(200, R"({"success":true,"result":{"location":" china "}})"), QStringLiteral(" china "));
    EXPECT_EQ(decodeLocation(200, R"({"success":true,"result":{"location":"Unknown"}})"), std::nullopt);
    EXPECT_EQ(decodeLocation(200, R"({"success":true,"result":{"location":"unknown"}})"), QStringLiteral("unknown"));
    EXPECT_TRUE(isImageHostCountry(QStringLiteral(" china \n")));
    EXPECT_FALSE(isImageHostCountry(QStringLiteral("Chinatown")));
    EXPECT_FALSE(decodeUploadConfig(200, R"({"success":false,"result":{"locationBasedUpload":true}})"));
    EXPECT_EQ(decodeUploadConfig(200, R"({"success":true,"result":{"locationBasedUpload":true,"freeimageKey":null}})")
                  ->freeimageKey,
              std::nullopt);
}

TEST(WidgetTaskProtocol, ResultNaming)
{
    struct Row {
        const char *name;
        std::optional<QUrl> source;
        QString command;
        QString base;
    };
    const Row rows[] = {
        {"stem and command", QUrl::fromLocalFile(QStringLiteral("/p/IMG_0042.HEIC")), QStringLiteral("Remove Background"),
         QStringLiteral("IMG_0042.Remove Background")},
        {"colon and slash", QUrl::fromLocalFile(QStringLiteral("/p/a:b.png")), QStringLiteral("Crop/Resize"),
         QStringLiteral("a-b.Crop-Resize")},
        {"stem of spaces", QUrl::fromLocalFile(QStringLiteral("/p/   .png")), QStringLiteral("Crop"), QStringLiteral("Crop")},
        {"stem dash", QUrl::fromLocalFile(QStringLiteral("/p/-.png")), QStringLiteral("Crop"), QStringLiteral("Crop")},
        {"empty command", {}, QString(), QStringLiteral("Widget Result")},
        {"remote source", QUrl(QStringLiteral("https://h/x/photo.jpg?sig=1")), QStringLiteral("Up"),
         QStringLiteral("photo.Up")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(WidgetTaskManager::resultBaseName(row.source, row.command), row.base) << row.name;

    struct Name {
        const char *name;
        QString in;
        QString folder;
    };
    const Name ids[] = {
        {"plain", QStringLiteral("task-1_a.b"), QStringLiteral("task-1_a.b")},
        {"leading dot", QStringLiteral(".hidden"), QString()},
        {"dot dot", QStringLiteral(".."), QString()},
        {"slash", QStringLiteral("a/../../b"), QString()},
        {"too long", QString(65, QLatin1Char('a')), QString()},
        {"non-ASCII", QStringLiteral("t\u00E9"), QString()},
    };
    for (const Name &row : ids)
        EXPECT_EQ(WidgetTaskFiles::safeFolderName(row.in), row.folder) << row.name;
    EXPECT_EQ(WidgetTaskFiles::safeExtension(QStringLiteral("png")), QStringLiteral("png"));
    EXPECT_EQ(WidgetTaskFiles::safeExtension(QStringLiteral("png/../x")), QString());
    EXPECT_EQ(WidgetTaskFiles::safeExtension(QString(17, QLatin1Char('a'))), QString());
}

TEST(WidgetTaskTransitions, Records)
{
    const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    WidgetTaskRecord record;
    record.phase = WidgetTaskPhase::processing;
    record.updatedAt = t0;
    record.remoteTaskID = QStringLiteral("t1");
    EXPECT_FALSE(WidgetTaskTransitions::isStaleDuplicate(record, t0.addSecs(899)));
    EXPECT_FALSE(WidgetTaskTransitions::isStaleDuplicate(record, t0.addSecs(900)));
    EXPECT_TRUE(WidgetTaskTransitions::isStaleDuplicate(record, t0.addSecs(901)));
    record.remoteTaskID.reset();
    EXPECT_TRUE(WidgetTaskTransitions::isStaleDuplicate(record, t0.addSecs(1)));

    using Action = WidgetTaskTransitions::LaunchAction;
    EXPECT_EQ(WidgetTaskTransitions::launchAction(record), Action::markInterrupted);
    record.remoteTaskID = QStringLiteral("t1");
    record.phase = WidgetTaskPhase::downloading;
    EXPECT_EQ(WidgetTaskTransitions::launchAction(record), Action::resumePolling);
    record.phase = WidgetTaskPhase::failed;
    EXPECT_EQ(WidgetTaskTransitions::launchAction(record), Action::none);

    // A cancelled record takes nothing but cancelled; a cancelled update stamps it again.
    record.phase = WidgetTaskPhase::cancelled;
    EXPECT_FALSE(WidgetTaskTransitions::applyPhase(record, WidgetTaskPhase::processing, 5, {}, t0.addSecs(5)));
    EXPECT_FALSE(WidgetTaskTransitions::applyFinish(record, QStringLiteral("/o.png"), {}, t0.addSecs(5)));
    EXPECT_TRUE(WidgetTaskTransitions::applyPhase(record, WidgetTaskPhase::cancelled, 0, {}, t0.addSecs(6)));
    EXPECT_EQ(record.updatedAt, t0.addSecs(6));

    record.phase = WidgetTaskPhase::failed;
    record.errorMessage = QStringLiteral("old");
    EXPECT_TRUE(WidgetTaskTransitions::applyPhase(record, WidgetTaskPhase::uploading, 0, {}, t0));
    EXPECT_EQ(record.errorMessage, std::nullopt);

    EXPECT_TRUE(WidgetTaskTransitions::applyQueue(record, WidgetQueueInfo{2, std::nullopt}));
    EXPECT_FALSE(WidgetTaskTransitions::applyQueue(record, WidgetQueueInfo{2, std::nullopt}));
    EXPECT_TRUE(WidgetTaskTransitions::applyQueue(record, WidgetQueueInfo{2, 30}));

    record.outputURLString = QStringLiteral("https://r/x.png");
    record.phase = WidgetTaskPhase::completed;
    record.outputPath = QStringLiteral("/gone.png");
    EXPECT_TRUE(WidgetTaskTransitions::shouldRefetch(record, false));
    EXPECT_FALSE(WidgetTaskTransitions::shouldRefetch(record, true));
    record.outputURLString.reset();
    EXPECT_FALSE(WidgetTaskTransitions::shouldRefetch(record, false));

    // The service finished the task: the address is kept at once (none for a text the answer carries), and a run
    // that then fails stopped in the download, which a retry fetches again.
    record.phase = WidgetTaskPhase::processing;
    record.outputPath.reset();
    EXPECT_TRUE(WidgetTaskTransitions::applyResultReady(record, QUrl(QStringLiteral("https://r/p.png")), t0));
    EXPECT_EQ(record.phase, WidgetTaskPhase::downloading);
    EXPECT_EQ(record.progress, 100);
    EXPECT_EQ(record.outputURLString, QStringLiteral("https://r/p.png"));
    record.outputURLString.reset();
    EXPECT_TRUE(WidgetTaskTransitions::applyPhase(record, WidgetTaskPhase::failed, 100, QStringLiteral("x"), t0));
    EXPECT_EQ(record.failedPhase, WidgetTaskPhase::downloading);
    EXPECT_TRUE(WidgetTaskTransitions::shouldRefetch(record, false));
    record.failedPhase = WidgetTaskPhase::processing;
    EXPECT_FALSE(WidgetTaskTransitions::shouldRefetch(record, false));
    record.phase = WidgetTaskPhase::cancelled;
    EXPECT_FALSE(WidgetTaskTransitions::applyResultReady(record, std::nullopt, t0));
}
