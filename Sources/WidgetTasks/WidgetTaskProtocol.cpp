#include "WidgetTasks/WidgetTaskProtocol.h"

#include "Core/LanguageService.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace WidgetTaskProtocol {

namespace {

bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

bool readInteger(const QJsonObject &object, const char *key, std::optional<qint64> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (absent(value))
        return true;
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (std::floor(number) != number || std::abs(number) > 9.0e15)
        return false;
    out = qint64(number);
    return true;
}

bool readText(const QJsonObject &object, const char *key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (absent(value))
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

void writeOptional(QJsonObject &object, const char *key, const std::optional<qint64> &value)
{
    if (value)
        object.insert(QLatin1String(key), double(*value));
}

void writeOptional(QJsonObject &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

std::optional<QJsonObject> parseObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool is2xx(int status)
{
    return status >= 200 && status <= 299;
}

constexpr double defaultPollDelay = 5;
constexpr double failedPollDelay = 5;

} // namespace

std::optional<TaskArtifact> TaskArtifact::fromJSON(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    TaskArtifact artifact;
    if (!readText(object, "type", artifact.type) || !readText(object, "text", artifact.text) ||
        !readText(object, "url", artifact.url))
        return std::nullopt;
    return artifact;
}

QJsonObject TaskArtifact::toJSON() const
{
    QJsonObject object;
    writeOptional(object, "type", type);
    writeOptional(object, "text", text);
    writeOptional(object, "url", url);
    return object;
}

std::optional<TaskResult> TaskResult::fromJSON(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    TaskResult result;
    const QJsonValue taskID = object.value(QLatin1String("taskID"));
    const QJsonValue status = object.value(QLatin1String("status"));
    if (!taskID.isString() || !status.isString())
        return std::nullopt;
    result.taskID = taskID.toString();
    result.status = status.toString();
    if (!readInteger(object, "processCount", result.processCount) || !readInteger(object, "progress", result.progress) ||
        !readInteger(object, "pollAfterMs", result.pollAfterMs) ||
        !readInteger(object, "queuePosition", result.queuePosition) ||
        !readInteger(object, "estimatedWaitSeconds", result.estimatedWaitSeconds) ||
        !readText(object, "resultURL", result.resultURL) || !readText(object, "error", result.error))
        return std::nullopt;
    const QJsonValue items = object.value(QLatin1String("result"));
    if (!absent(items)) {
        if (!items.isArray())
            return std::nullopt;
        QList<TaskArtifact> artifacts;
        for (const QJsonValue &item : items.toArray()) {
            const std::optional<TaskArtifact> artifact = TaskArtifact::fromJSON(item);
            if (!artifact)
                return std::nullopt;
            artifacts.append(*artifact);
        }
        result.result = artifacts;
    }
    return result;
}

QJsonObject TaskResult::toJSON() const
{
    QJsonObject object{{QStringLiteral("taskID"), taskID}, {QStringLiteral("status"), status}};
    writeOptional(object, "processCount", processCount);
    writeOptional(object, "progress", progress);
    writeOptional(object, "pollAfterMs", pollAfterMs);
    writeOptional(object, "queuePosition", queuePosition);
    writeOptional(object, "estimatedWaitSeconds", estimatedWaitSeconds);
    writeOptional(object, "resultURL", resultURL);
    if (result) {
        QJsonArray items;
        for (const TaskArtifact &artifact : *result)
            items.append(artifact.toJSON());
        object.insert(QStringLiteral("result"), items);
    }
    writeOptional(object, "error", error);
    return object;
}

std::optional<TaskEnvelope> TaskEnvelope::fromJSON(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue success = object.value(QLatin1String("success"));
    if (!success.isBool())
        return std::nullopt;
    TaskEnvelope envelope;
    envelope.success = success.toBool();
    const QJsonValue result = object.value(QLatin1String("result"));
    if (!absent(result)) {
        envelope.result = TaskResult::fromJSON(result);
        if (!envelope.result)
            return std::nullopt;
    }
    return envelope;
}

QJsonObject TaskEnvelope::toJSON() const
{
    QJsonObject object{{QStringLiteral("success"), success}};
    if (result)
        object.insert(QStringLiteral("result"), result->toJSON());
    return object;
}

WidgetTaskError WidgetTaskError::request(int statusCode, std::optional<QString> message, std::optional<QString> code)
{
    WidgetTaskError error(Kind::request);
    error.m_statusCode = statusCode;
    error.m_message = std::move(message);
    error.m_code = std::move(code);
    return error;
}

WidgetTaskError WidgetTaskError::busy() { return WidgetTaskError(Kind::busy); }
WidgetTaskError WidgetTaskError::invalidInput() { return WidgetTaskError(Kind::invalidInput); }
WidgetTaskError WidgetTaskError::cancelled() { return WidgetTaskError(Kind::cancelled); }
WidgetTaskError WidgetTaskError::expired() { return WidgetTaskError(Kind::expired); }
WidgetTaskError WidgetTaskError::decoding() { return WidgetTaskError(Kind::decoding); }

WidgetTaskError WidgetTaskError::execution(std::optional<QString> message)
{
    WidgetTaskError error(Kind::execution);
    error.m_message = std::move(message);
    return error;
}

WidgetTaskError WidgetTaskError::widget(WidgetError widgetError)
{
    WidgetTaskError error(Kind::widget);
    error.m_widget = widgetError;
    return error;
}

WidgetTaskError WidgetTaskError::account(const QString &text)
{
    WidgetTaskError error(Kind::account);
    error.m_message = text;
    return error;
}

WidgetTaskError WidgetTaskError::transport(Transport transport)
{
    WidgetTaskError error(Kind::transport);
    error.m_transport = transport;
    return error;
}

WidgetTaskError WidgetTaskError::file(const QString &text)
{
    WidgetTaskError error(Kind::file);
    error.m_message = text;
    return error;
}

WidgetTaskError WidgetTaskError::address()
{
    return WidgetTaskError(Kind::address);
}

WidgetTaskError WidgetTaskError::download(const WidgetTaskError &cause)
{
    if (cause.m_kind != Kind::request && cause.m_kind != Kind::transport)
        return cause;
    WidgetTaskError error(Kind::download);
    error.m_statusCode = cause.m_kind == Kind::request ? cause.m_statusCode : 0;
    error.m_transport = cause.m_transport;
    return error;
}

QString WidgetTaskError::errorDescription() const
{
    switch (m_kind) {
    case Kind::request:
        if (m_statusCode == 401)
            return LanguageService::tr("Please sign in to use Widgets.");
        if (m_code == QLatin1String("insufficient_credits"))
            return LanguageService::tr("Not enough credits to run this Widget.");
        if (m_code == QLatin1String("price_changed"))
            return LanguageService::tr("The Widget credit price changed. Refresh the Widget and try again.");
        if (m_message && !m_message->trimmed().isEmpty())
            return *m_message;
        // A server error without a word of its own: the user learns that the service, not the input, failed.
        if (m_statusCode >= 500 && m_statusCode <= 599)
            return LanguageService::tr("The service refused the run (HTTP %d).")
                .replace(QLatin1String("%d"), QString::number(m_statusCode));
        return LanguageService::tr("Widget request failed (HTTP %d).").replace(QLatin1String("%d"),
                                                                            QString::number(m_statusCode));
    case Kind::busy:
        return LanguageService::tr("The service is busy right now. Please try again later.");
    case Kind::invalidInput:
        return LanguageService::tr("A Widget task needs between one and four media inputs.");
    case Kind::execution: {
        const QString text = m_message.value_or(QString()).trimmed();
        return text.isEmpty() ? LanguageService::tr("The Widget task failed without reporting a reason.") : text;
    }
    case Kind::cancelled:
        return LanguageService::tr("Cancelled");
    case Kind::expired:
        return LanguageService::tr("The task expired before a worker picked it up.");
    case Kind::widget:
        return ::errorDescription(m_widget);
    case Kind::account:
    case Kind::file:
        return m_message.value_or(QString());
    case Kind::transport:
        switch (m_transport.value_or(Transport::other)) {
        case Transport::timedOut:
            return LanguageService::tr("The request timed out.");
        case Transport::connectionLost:
            return LanguageService::tr("The network connection was lost.");
        case Transport::cannotConnect:
            return LanguageService::tr("Could not connect to the server.");
        case Transport::other:
            break;
        }
        return LanguageService::tr("The network request failed.");
    case Kind::decoding:
        return LanguageService::tr("The server's answer could not be read.");
    case Kind::address:
        return LanguageService::tr("The service sent an address that cannot be fetched.");
    case Kind::download:
        // The service did the work and charged for it; only the fetch failed. The user learns that, and that
        // asking again costs nothing.
        if (m_statusCode != 0)
            return LanguageService::tr("The result could not be downloaded (HTTP %d). Retry fetches it again at no "
                                       "charge.")
                .replace(QLatin1String("%d"), QString::number(m_statusCode));
        return LanguageService::tr("The result could not be downloaded: %@ Retry fetches it again at no charge.")
            .replace(QLatin1String("%@"), transport(m_transport.value_or(Transport::other)).errorDescription());
    }
    return {};
}

QJsonObject submissionObject(const WidgetTaskSubmission &s)
{
    const QString first = s.mediaURLs.value(0);
    QJsonObject input{{QStringLiteral("url"), first}, {QStringLiteral("type"), s.mediaType}};
    QJsonObject params{{QStringLiteral("url"), first},
                       {QStringLiteral("prompt"), s.prompt.value_or(QString())},
                       {QStringLiteral("mask"), s.maskURL ? QJsonValue(*s.maskURL) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("location"), s.location}};
    const QJsonArray list = QJsonArray::fromStringList(s.mediaURLs);
    if (s.usesMultipleVideos) {
        input.insert(QStringLiteral("videos"), list);
        params.insert(QStringLiteral("videos"), list);
    } else if (s.mediaURLs.size() > 1 || s.usesMultipleImages) {
        input.insert(QStringLiteral("images"), list);
        params.insert(QStringLiteral("images"), list);
    }
    return QJsonObject{{QStringLiteral("widgetID"), s.widgetID},
                       {QStringLiteral("commandID"), s.commandID},
                       {QStringLiteral("expectedCreditCost"), double(s.expectedCreditCost)},
                       {QStringLiteral("input"), input},
                       {QStringLiteral("taskParams"), params}};
}

WidgetTaskError requestError(int httpStatus, const QByteArray &body)
{
    std::optional<QString> message;
    std::optional<QString> code;
    if (const std::optional<QJsonObject> object = parseObject(body)) {
        const QJsonValue error = object->value(QLatin1String("error"));
        if (error.isObject()) {
            const QJsonObject fields = error.toObject();
            if (fields.value(QLatin1String("message")).isString())
                message = fields.value(QLatin1String("message")).toString();
            if (fields.value(QLatin1String("code")).isString())
                code = fields.value(QLatin1String("code")).toString();
        }
    }
    return WidgetTaskError::request(httpStatus, message, code);
}

WidgetTaskResult<TaskEnvelope> decodeTaskEnvelope(std::optional<int> httpStatus, const QByteArray &body)
{
    if (!httpStatus)
        return WidgetTaskResult<TaskEnvelope>::failure(WidgetTaskError::widget());
    if (!is2xx(*httpStatus))
        return WidgetTaskResult<TaskEnvelope>::failure(requestError(*httpStatus, body));
    const std::optional<QJsonObject> object = parseObject(body);
    std::optional<TaskEnvelope> envelope = object ? TaskEnvelope::fromJSON(*object) : std::nullopt;
    if (!envelope)
        return WidgetTaskResult<TaskEnvelope>::failure(WidgetTaskError::decoding());
    return WidgetTaskResult<TaskEnvelope>::success(*envelope);
}

bool isFetchableURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty() && url.port() != 0;
}

WidgetPollStep pollStep(const WidgetTaskResult<TaskEnvelope> &answer)
{
    WidgetPollStep step;
    if (!answer.ok()) {
        const WidgetTaskError &error = *answer.error;
        if (error.kind() == WidgetTaskError::Kind::request && (error.statusCode() == 401 || error.statusCode() == 404)) {
            step.kind = WidgetPollStep::Kind::failed;
            step.error = error;
            return step;
        }
        step.kind = WidgetPollStep::Kind::retry;
        step.delaySeconds = failedPollDelay;
        return step;
    }
    if (!answer.value->success || !answer.value->result) {
        step.kind = WidgetPollStep::Kind::retry;
        step.delaySeconds = failedPollDelay;
        return step;
    }
    const TaskResult &result = *answer.value->result;
    const QString &status = result.status;
    if (status == QLatin1String("completed") || status == QLatin1String("succeeded")) {
        if (result.result && !result.result->isEmpty()) {
            step.kind = WidgetPollStep::Kind::succeeded;
            step.artifacts = *result.result;
            return step;
        }
        const QUrl url = result.resultURL ? QUrl(*result.resultURL, QUrl::StrictMode) : QUrl();
        if (result.resultURL && isFetchableURL(url)) {
            step.kind = WidgetPollStep::Kind::succeeded;
            step.resultURL = url;
            return step;
        }
        step.kind = WidgetPollStep::Kind::failed;
        step.error = result.resultURL ? WidgetTaskError::address() : WidgetTaskError::widget();
        return step;
    }
    if (status == QLatin1String("failed")) {
        step.kind = WidgetPollStep::Kind::failed;
        step.error = WidgetTaskError::execution(result.error);
        return step;
    }
    if (status == QLatin1String("cancelled") || status == QLatin1String("expired")) {
        step.kind = WidgetPollStep::Kind::failed;
        step.error = status == QLatin1String("cancelled") ? WidgetTaskError::cancelled() : WidgetTaskError::expired();
        return step;
    }
    step.kind = WidgetPollStep::Kind::running;
    step.progress = result.progress.value_or(result.processCount.value_or(0));
    if (status == QLatin1String("queued") && result.queuePosition && *result.queuePosition >= 1)
        step.queue = WidgetQueueInfo{*result.queuePosition, result.estimatedWaitSeconds};
    step.delaySeconds = result.pollAfterMs ? qBound(1.0, double(*result.pollAfterMs) / 1000.0, 10.0)
                                           : defaultPollDelay;
    return step;
}

WidgetTaskResult<QUrl> freshResultURL(const WidgetTaskResult<TaskEnvelope> &answer)
{
    using Result = WidgetTaskResult<QUrl>;
    if (!answer.ok())
        return Result::failure(*answer.error);
    if (!answer.value->success || !answer.value->result)
        return Result::failure(WidgetTaskError::widget());
    const TaskResult &result = *answer.value->result;
    if (result.status != QLatin1String("completed") && result.status != QLatin1String("succeeded"))
        return Result::failure(WidgetTaskError::widget());
    std::optional<QString> candidate;
    if (result.result && !result.result->isEmpty() && result.result->first().url)
        candidate = result.result->first().url;
    else
        candidate = result.resultURL;
    if (!candidate)
        return Result::failure(WidgetTaskError::widget());
    const QUrl url(*candidate, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return Result::failure(WidgetTaskError::widget());
    return Result::success(url);
}

QByteArray uploadHead(const QString &boundary, const QString &fileName, const QString &mime)
{
    QString quoted = fileName;
    quoted.replace(QLatin1Char('"'), QLatin1String("%22"));
    quoted.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    quoted.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    QString cleanMime = mime;
    cleanMime.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return "--" + boundary.toUtf8() + "\r\n" + "Content-Disposition: form-data; name=\"file\"; filename=\"" +
           quoted.toUtf8() + "\"\r\n" + "Content-Type: " + cleanMime.toUtf8() + "\r\n\r\n";
}

QByteArray uploadTail(const QString &boundary)
{
    return "\r\n--" + boundary.toUtf8() + "--\r\n";
}

QString imageHostExtension(const QString &mime)
{
    if (mime == QLatin1String("image/jpeg"))
        return QStringLiteral("jpg");
    const QStringList pieces = mime.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QStringLiteral("jpg") : pieces.last();
}

QByteArray imageHostBody(const QString &boundary, const QString &key, const QByteArray &image, const QString &mime)
{
    QByteArray body;
    const QByteArray dashes = "--" + boundary.toUtf8() + "\r\n";
    const QList<QPair<QByteArray, QByteArray>> fields{
        {"key", key.toUtf8()}, {"action", "upload"}, {"format", "json"}};
    for (const auto &field : fields)
        body += dashes + "Content-Disposition: form-data; name=\"" + field.first + "\"\r\n\r\n" + field.second +
                "\r\n";
    body += dashes + "Content-Disposition: form-data; name=\"source\"; filename=\"widget-input." +
            imageHostExtension(mime).toUtf8() + "\"\r\n" + "Content-Type: " + mime.toUtf8() + "\r\n\r\n";
    body += image;
    body += uploadTail(boundary);
    return body;
}

WidgetTaskResult<QString> imageHostURL(int httpStatus, const QByteArray &body, const QString &ownDomain,
                                       const QString &cdnDomain)
{
    using Result = WidgetTaskResult<QString>;
    const auto failed = [httpStatus] {
        return Result::failure(WidgetTaskError::request(httpStatus, LanguageService::tr("Freeimage upload failed.")));
    };
    if (!is2xx(httpStatus))
        return failed();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Result::failure(WidgetTaskError::decoding());
    if (!document.isObject())
        return failed();
    const QJsonObject object = document.object();
    const QJsonValue statusCode = object.value(QLatin1String("status_code"));
    if (!statusCode.isDouble() || statusCode.toDouble() != 200)
        return failed();
    const QJsonValue image = object.value(QLatin1String("image"));
    if (!image.isObject() || !image.toObject().value(QLatin1String("url")).isString())
        return failed();
    const QUrl url(image.toObject().value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return failed();
    const QString host = url.host().toLower();
    const QString cdn = cdnDomain.toLower();
    const QString own = ownDomain.toLower();
    const bool onCDN = !cdn.isEmpty() && (host == cdn || host.endsWith(QLatin1Char('.') + cdn));
    const bool onOwn = !own.isEmpty() && host == own;
    if (!onCDN && !onOwn)
        return failed();
    return Result::success(url.toString(QUrl::FullyEncoded));
}

WidgetTaskResult<QString> decodeUploadURL(std::optional<int> httpStatus, const QByteArray &body)
{
    using Result = WidgetTaskResult<QString>;
    if (!httpStatus)
        return Result::failure(WidgetTaskError::widget());
    if (!is2xx(*httpStatus))
        return Result::failure(requestError(*httpStatus, body));
    const std::optional<QJsonObject> object = parseObject(body);
    if (!object || !object->value(QLatin1String("success")).isBool())
        return Result::failure(WidgetTaskError::decoding());
    const QJsonValue result = object->value(QLatin1String("result"));
    if (!absent(result) && (!result.isObject() || !result.toObject().value(QLatin1String("url")).isString()))
        return Result::failure(WidgetTaskError::decoding());
    if (!object->value(QLatin1String("success")).toBool() || absent(result))
        return Result::failure(WidgetTaskError::widget());
    return Result::success(result.toObject().value(QLatin1String("url")).toString());
}

std::optional<UploadConfig> decodeUploadConfig(std::optional<int> httpStatus, const QByteArray &body)
{
    if (!httpStatus || !is2xx(*httpStatus))
        return std::nullopt;
    const std::optional<QJsonObject> object = parseObject(body);
    if (!object || !object->value(QLatin1String("success")).toBool())
        return std::nullopt;
    const QJsonValue result = object->value(QLatin1String("result"));
    if (!result.isObject())
        return std::nullopt;
    const QJsonObject fields = result.toObject();
    if (!fields.value(QLatin1String("locationBasedUpload")).isBool())
        return std::nullopt;
    UploadConfig config;
    config.locationBasedUpload = fields.value(QLatin1String("locationBasedUpload")).toBool();
    if (!readText(fields, "freeimageKey", config.freeimageKey))
        return std::nullopt;
    return config;
}

std::optional<QString> decodeLocation(std::optional<int> httpStatus, const QByteArray &body)
{
    if (!httpStatus || !is2xx(*httpStatus))
        return std::nullopt;
    const std::optional<QJsonObject> object = parseObject(body);
    if (!object || !object->value(QLatin1String("success")).toBool())
        return std::nullopt;
    const QJsonValue location = object->value(QLatin1String("result")).toObject().value(QLatin1String("location"));
    if (!location.isString() || location.toString().isEmpty() || location.toString() == QLatin1String("Unknown"))
        return std::nullopt;
    return location.toString();
}

std::optional<QString> decodeLookupCountry(std::optional<int> httpStatus, const QByteArray &body)
{
    if (!httpStatus || !is2xx(*httpStatus))
        return std::nullopt;
    const QString text = QString::fromUtf8(body).trimmed();
    if (text.size() != 2 || text == QLatin1String("XX"))
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return std::nullopt;
    return text;
}

bool isImageHostCountry(const QString &country)
{
    const QString normalized = country.trimmed().toUpper();
    return normalized == QLatin1String("CN") || normalized == QLatin1String("CHINA");
}

} // namespace WidgetTaskProtocol
