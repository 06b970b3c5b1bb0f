#pragma once

#include "Widgets/WidgetManifest.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The service backend's task protocol as values: the wire records of a task answer, the errors a run ends with
// and their texts, the submission body, what one poll answer means for the run, and the multipart framing of a
// backend upload. Nothing here touches the network; the task client sends and receives, these functions decide.
namespace WidgetTaskProtocol {

// The backend's place of a task in its queue.
struct WidgetQueueInfo {
    qint64 position = 1; // 1 means next
    std::optional<qint64> estimatedWaitSeconds;
    friend bool operator==(const WidgetQueueInfo &, const WidgetQueueInfo &) = default;
};

// One result item: a text ("type" "text" with "text") or a file to fetch ("url").
struct TaskArtifact {
    std::optional<QString> type;
    std::optional<QString> text;
    std::optional<QString> url;
    static std::optional<TaskArtifact> fromJSON(const QJsonValue &value);
    QJsonObject toJSON() const;
    friend bool operator==(const TaskArtifact &, const TaskArtifact &) = default;
};

struct TaskResult {
    QString taskID;
    QString status;
    std::optional<qint64> processCount;
    std::optional<qint64> progress;
    std::optional<qint64> pollAfterMs;
    std::optional<qint64> queuePosition;
    std::optional<qint64> estimatedWaitSeconds;
    std::optional<QString> resultURL;
    std::optional<QList<TaskArtifact>> result;
    std::optional<QString> error;
    // Strict: a missing "taskID" or "status", or any value of another JSON type, fails.
    static std::optional<TaskResult> fromJSON(const QJsonValue &value);
    QJsonObject toJSON() const;
    friend bool operator==(const TaskResult &, const TaskResult &) = default;
};

struct TaskEnvelope {
    bool success = false;
    std::optional<TaskResult> result;
    static std::optional<TaskEnvelope> fromJSON(const QJsonValue &value);
    QJsonObject toJSON() const;
};

// Why a run, a request or a delivery failed. errorDescription() is the text shown and stored in the record;
// fixed texts are translated when it is read, texts from the backend are shown as they are. Transport failures
// carry fixed texts only, so no address (and no signed query in it) reaches a record or the log.
class WidgetTaskError {
public:
    enum class Kind {
        request, // an answer outside 200–299: statusCode(), message(), code()
        busy, // 429 on submission
        invalidInput, // not one to four media
        execution, // the backend reported the task failed: message()
        cancelled,
        expired,
        widget, // WidgetError (unavailable: a missing or malformed answer, no result, the time limit)
        account, // sign-in and credit checks: message() is the text
        transport, // the request did not complete: message() is a fixed text
        decoding, // a 2xx answer that is not the expected JSON
        file, // a folder or file could not be made, written or read: message() is the text
        address, // the service named a result at an address that is not fetchable (not http(s), no host, port 0)
        // A finished task's result could not be fetched (a status outside 2xx: statusCode(); no answer: the
        // transport failure it wraps). The task is done and paid for: a retry fetches it again.
        download,
    };
    enum class Transport { timedOut, connectionLost, cannotConnect, other };

    static WidgetTaskError request(int statusCode, std::optional<QString> message = {},
                                   std::optional<QString> code = {});
    static WidgetTaskError busy();
    static WidgetTaskError invalidInput();
    static WidgetTaskError execution(std::optional<QString> message);
    static WidgetTaskError cancelled();
    static WidgetTaskError expired();
    static WidgetTaskError widget(WidgetError error = WidgetError::unavailable);
    static WidgetTaskError account(const QString &text);
    static WidgetTaskError transport(Transport transport);
    static WidgetTaskError decoding();
    static WidgetTaskError file(const QString &text);
    static WidgetTaskError address();
    // The fetch of a finished task's result failed with `cause`: a request or transport error becomes a download
    // error with the same status or transport; any other error stays as it is.
    static WidgetTaskError download(const WidgetTaskError &cause);

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }
    std::optional<QString> message() const { return m_message; }
    std::optional<QString> code() const { return m_code; }
    QString errorDescription() const;
    QString localizedDescription() const { return errorDescription(); }

    friend bool operator==(const WidgetTaskError &, const WidgetTaskError &) = default;

private:
    explicit WidgetTaskError(Kind kind)
        : m_kind(kind)
    {
    }
    Kind m_kind;
    int m_statusCode = 0;
    std::optional<QString> m_message;
    std::optional<QString> m_code;
    std::optional<Transport> m_transport;
    WidgetError m_widget = WidgetError::unavailable;
};

// Exactly one of value and error is set.
template <typename T> struct WidgetTaskResult {
    std::optional<T> value;
    std::optional<WidgetTaskError> error;
    bool ok() const { return value.has_value(); }
    static WidgetTaskResult success(T v) { return {std::move(v), std::nullopt}; }
    static WidgetTaskResult failure(WidgetTaskError e) { return {std::nullopt, std::move(e)}; }
};

// What a run submits.
struct WidgetTaskSubmission {
    QString widgetID;
    QString commandID;
    QStringList mediaURLs; // the uploaded addresses, in input order
    std::optional<QString> prompt;
    std::optional<QString> maskURL;
    bool usesMultipleImages = false;
    bool usesMultipleVideos = false;
    QString mediaType; // "image" or "video"
    QString location;
    qint64 expectedCreditCost = 0;
};

// The body of POST tasks.
QJsonObject submissionObject(const WidgetTaskSubmission &s);

// An answer of the task endpoints: no status (no HTTP answer) is `unavailable`; a status outside 200–299 is a
// `request` error with the body's "error" message and code when they are texts; a 2xx body that does not decode
// is a `decoding` error.
WidgetTaskResult<TaskEnvelope> decodeTaskEnvelope(std::optional<int> httpStatus, const QByteArray &body);
// The "error" object of a failed answer, for the other endpoints' envelopes.
WidgetTaskError requestError(int httpStatus, const QByteArray &body);

// What one poll answer means for the run.
struct WidgetPollStep {
    enum class Kind {
        running, // report progress and queue, poll again after delaySeconds
        retry, // a failed poll: no reports, poll again after delaySeconds
        succeeded, // artifacts (non-empty) or resultURL
        failed, // error
    };
    Kind kind = Kind::retry;
    qint64 progress = 0;
    std::optional<WidgetQueueInfo> queue;
    double delaySeconds = 0;
    QList<TaskArtifact> artifacts;
    std::optional<QUrl> resultURL;
    std::optional<WidgetTaskError> error;
};

WidgetPollStep pollStep(const WidgetTaskResult<TaskEnvelope> &answer);

// The address a finished task's result can be fetched from again: the first item's url, else "resultURL";
// https only.
WidgetTaskResult<QUrl> freshResultURL(const WidgetTaskResult<TaskEnvelope> &answer);

// Whether the client may fetch or adopt a server-given address: absolute http(s) with a host, and a port if any
// other than 0 (nothing listens there: fetching it would read as the server being unreachable).
bool isFetchableURL(const QUrl &url);

// The multipart framing of a backend upload around the file's bytes. The file name is written as UTF-8 with
// '"', CR and LF as %22, %0D and %0A, so it cannot end the quoted value or the header line.
QByteArray uploadHead(const QString &boundary, const QString &fileName, const QString &mime);
QByteArray uploadTail(const QString &boundary);

// The image host's upload body (key, action, format, then the image as "widget-input.<ext>").
QByteArray imageHostBody(const QString &boundary, const QString &key, const QByteArray &image, const QString &mime);
QString imageHostExtension(const QString &mime);
// The image host's answer: the image's https address on its CDN domain (or a subdomain of it) or on its own
// domain exactly; anything else fails with "Freeimage upload failed." and the answer's status.
WidgetTaskResult<QString> imageHostURL(int httpStatus, const QByteArray &body, const QString &ownDomain,
                                       const QString &cdnDomain);

// The upload answer {"success", "result": {"url"}}.
WidgetTaskResult<QString> decodeUploadURL(std::optional<int> httpStatus, const QByteArray &body);
// The upload configuration (default: no location routing, no key) and the location text.
struct UploadConfig {
    bool locationBasedUpload = false;
    std::optional<QString> freeimageKey;
};
std::optional<UploadConfig> decodeUploadConfig(std::optional<int> httpStatus, const QByteArray &body);
std::optional<QString> decodeLocation(std::optional<int> httpStatus, const QByteArray &body);
std::optional<QString> decodeLookupCountry(std::optional<int> httpStatus, const QByteArray &body);
bool isImageHostCountry(const QString &country);

} // namespace WidgetTaskProtocol

using WidgetTaskProtocol::WidgetPollStep;
using WidgetTaskProtocol::WidgetQueueInfo;
using WidgetTaskProtocol::WidgetTaskError;
using WidgetTaskProtocol::WidgetTaskResult;
using WidgetTaskProtocol::WidgetTaskSubmission;
