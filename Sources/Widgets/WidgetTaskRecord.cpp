#include "Widgets/WidgetTaskRecord.h"

#include "Core/LanguageService.h"
#include "Platform/JsonFileStore.h"
#include "Widgets/WidgetManifest.h"
#include "Widgets/WidgetRegistry.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

const QList<std::pair<WidgetTaskPhase, QString>> &phaseNames()
{
    static const QList<std::pair<WidgetTaskPhase, QString>> names {
        {WidgetTaskPhase::uploading, QStringLiteral("uploading")},
        {WidgetTaskPhase::submitting, QStringLiteral("submitting")},
        {WidgetTaskPhase::processing, QStringLiteral("processing")},
        {WidgetTaskPhase::downloading, QStringLiteral("downloading")},
        {WidgetTaskPhase::completed, QStringLiteral("completed")},
        {WidgetTaskPhase::failed, QStringLiteral("failed")},
        {WidgetTaskPhase::interrupted, QStringLiteral("interrupted")},
        {WidgetTaskPhase::cancelled, QStringLiteral("cancelled")},
        {WidgetTaskPhase::expired, QStringLiteral("expired")},
    };
    return names;
}

// The members of one stored object, read strictly: required ones present with their type, optional ones
// missing, null or of their type. Any violation makes ok() false.
class Fields {
public:
    explicit Fields(const QJsonValue &value)
        : m_object(value.toObject())
        , m_ok(value.isObject())
    {
    }

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }

    QJsonValue required(const char *key, QJsonValue::Type type)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.type() != type)
            m_ok = false;
        return value;
    }

    std::optional<QJsonValue> optional(const char *key, QJsonValue::Type type)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (value.type() != type) {
            m_ok = false;
            return std::nullopt;
        }
        return value;
    }

    QString string(const char *key) { return required(key, QJsonValue::String).toString(); }

    std::optional<QString> optionalString(const char *key)
    {
        const auto value = optional(key, QJsonValue::String);
        return value ? std::optional(value->toString()) : std::nullopt;
    }

    std::optional<bool> optionalBool(const char *key)
    {
        const auto value = optional(key, QJsonValue::Bool);
        return value ? std::optional(value->toBool()) : std::nullopt;
    }

    qint64 integer(const char *key) { return checkedInteger(required(key, QJsonValue::Double)); }

    std::optional<qint64> optionalInteger(const char *key)
    {
        const auto value = optional(key, QJsonValue::Double);
        return value ? std::optional(checkedInteger(*value)) : std::nullopt;
    }

    QUrl url(const QJsonValue &value)
    {
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (!value.isString() || value.toString().isEmpty() || !url.isValid())
            m_ok = false;
        return url;
    }

    QDateTime date(const char *key)
    {
        const auto date = JsonFileStore::date(string(key));
        if (!date)
            m_ok = false;
        return date.value_or(QDateTime());
    }

private:
    qint64 checkedInteger(const QJsonValue &value)
    {
        constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
        const double number = value.toDouble();
        const qint64 integer = value.toInteger(sentinel);
        if (!value.isDouble() || std::trunc(number) != number || (integer == sentinel && number != double(sentinel)))
            m_ok = false;
        return integer;
    }

    QJsonObject m_object;
    bool m_ok = true;
};

QString urlString(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

QString rawValue(WidgetTaskPhase phase)
{
    for (const auto &[value, name] : phaseNames())
        if (value == phase)
            return name;
    return {};
}

std::optional<WidgetTaskPhase> widgetTaskPhaseFromRaw(const QString &raw)
{
    for (const auto &[value, name] : phaseNames())
        if (name == raw)
            return value;
    return std::nullopt;
}

bool isActive(WidgetTaskPhase phase)
{
    return phase == WidgetTaskPhase::uploading || phase == WidgetTaskPhase::submitting ||
           phase == WidgetTaskPhase::processing || phase == WidgetTaskPhase::downloading;
}

bool isFailure(WidgetTaskPhase phase)
{
    return phase == WidgetTaskPhase::failed || phase == WidgetTaskPhase::interrupted ||
           phase == WidgetTaskPhase::expired;
}

QString widgetTaskUUIDString(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> widgetTaskUUIDFromString(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QJsonObject WidgetTaskInput::toJSON() const
{
    QJsonObject object;
    QJsonArray urls;
    for (const QUrl &url : mediaURLs)
        urls.append(urlString(url));
    object.insert(QStringLiteral("mediaURLs"), urls);
    if (prompt)
        object.insert(QStringLiteral("prompt"), *prompt);
    if (maskURL)
        object.insert(QStringLiteral("maskURL"), urlString(*maskURL));
    if (usesMultipleImages)
        object.insert(QStringLiteral("usesMultipleImages"), *usesMultipleImages);
    if (usesMultipleVideos)
        object.insert(QStringLiteral("usesMultipleVideos"), *usesMultipleVideos);
    return object;
}

std::optional<WidgetTaskInput> WidgetTaskInput::fromJSON(const QJsonValue &value)
{
    Fields fields(value);
    WidgetTaskInput input;
    for (const QJsonValue &url : fields.required("mediaURLs", QJsonValue::Array).toArray())
        input.mediaURLs.append(fields.url(url));
    input.prompt = fields.optionalString("prompt");
    if (const auto mask = fields.optional("maskURL", QJsonValue::String))
        input.maskURL = fields.url(*mask);
    input.usesMultipleImages = fields.optionalBool("usesMultipleImages");
    input.usesMultipleVideos = fields.optionalBool("usesMultipleVideos");
    return fields.ok() ? std::optional(input) : std::nullopt;
}

QJsonObject WidgetTaskRecord::toJSON() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), widgetTaskUUIDString(id));
    object.insert(QStringLiteral("widgetID"), widgetID);
    object.insert(QStringLiteral("widgetName"), widgetName);
    object.insert(QStringLiteral("commandID"), commandID);
    object.insert(QStringLiteral("commandName"), commandName);
    if (outputTypes)
        object.insert(QStringLiteral("outputTypes"), QJsonArray::fromStringList(*outputTypes));
    if (showResultURL)
        object.insert(QStringLiteral("showResultURL"), *showResultURL);
    object.insert(QStringLiteral("sourceURL"), sourceURL);
    if (sourceKind)
        object.insert(QStringLiteral("sourceKind"), *sourceKind);
    object.insert(QStringLiteral("createdAt"), JsonFileStore::dateText(createdAt));
    object.insert(QStringLiteral("updatedAt"), JsonFileStore::dateText(updatedAt));
    if (remoteTaskID)
        object.insert(QStringLiteral("remoteTaskID"), *remoteTaskID);
    object.insert(QStringLiteral("phase"), rawValue(phase));
    object.insert(QStringLiteral("progress"), progress);
    if (outputPath)
        object.insert(QStringLiteral("outputPath"), *outputPath);
    if (outputURLString)
        object.insert(QStringLiteral("outputURLString"), *outputURLString);
    if (errorMessage)
        object.insert(QStringLiteral("errorMessage"), *errorMessage);
    if (failedPhase)
        object.insert(QStringLiteral("failedPhase"), rawValue(*failedPhase));
    if (input)
        object.insert(QStringLiteral("input"), input->toJSON());
    if (queuePosition)
        object.insert(QStringLiteral("queuePosition"), *queuePosition);
    if (estimatedWaitSeconds)
        object.insert(QStringLiteral("estimatedWaitSeconds"), *estimatedWaitSeconds);
    if (submissionKey)
        object.insert(QStringLiteral("submissionKey"), *submissionKey);
    if (submission)
        object.insert(QStringLiteral("submission"), *submission);
    return object;
}

std::optional<WidgetTaskRecord> WidgetTaskRecord::fromJSON(const QJsonValue &value)
{
    Fields fields(value);
    WidgetTaskRecord record;
    const auto id = widgetTaskUUIDFromString(fields.string("id"));
    record.id = id.value_or(QUuid());
    record.widgetID = fields.string("widgetID");
    record.widgetName = fields.string("widgetName");
    record.commandID = fields.string("commandID");
    record.commandName = fields.string("commandName");
    if (const auto types = fields.optional("outputTypes", QJsonValue::Array)) {
        QStringList list;
        for (const QJsonValue &type : types->toArray()) {
            if (!type.isString())
                fields.fail();
            list.append(type.toString());
        }
        record.outputTypes = list;
    }
    record.showResultURL = fields.optionalBool("showResultURL");
    record.sourceURL = fields.string("sourceURL");
    record.sourceKind = fields.optionalString("sourceKind");
    record.createdAt = fields.date("createdAt");
    record.updatedAt = fields.date("updatedAt");
    record.remoteTaskID = fields.optionalString("remoteTaskID");
    const auto phase = widgetTaskPhaseFromRaw(fields.string("phase"));
    record.phase = phase.value_or(WidgetTaskPhase::failed);
    record.progress = fields.integer("progress");
    record.outputPath = fields.optionalString("outputPath");
    record.outputURLString = fields.optionalString("outputURLString");
    record.errorMessage = fields.optionalString("errorMessage");
    if (const std::optional<QString> failedPhase = fields.optionalString("failedPhase")) {
        record.failedPhase = widgetTaskPhaseFromRaw(*failedPhase);
        if (!record.failedPhase || !isActive(*record.failedPhase))
            return std::nullopt;
    }
    if (const auto input = fields.optional("input", QJsonValue::Object)) {
        record.input = WidgetTaskInput::fromJSON(*input);
        if (!record.input)
            return std::nullopt;
    }
    record.queuePosition = fields.optionalInteger("queuePosition");
    record.estimatedWaitSeconds = fields.optionalInteger("estimatedWaitSeconds");
    record.submissionKey = fields.optionalString("submissionKey");
    if (const auto submission = fields.optional("submission", QJsonValue::Object))
        record.submission = submission->toObject();
    if (!fields.ok() || !id || !phase)
        return std::nullopt;
    return record;
}

std::optional<QString> WidgetTaskRecord::copyableMediaResultURL() const
{
    return copyableMediaResultURL(WidgetRegistry::shared().installed());
}

std::optional<QString> WidgetTaskRecord::copyableMediaResultURL(const QList<WidgetManifest> &installed) const
{
    const WidgetCommand *command = nullptr;
    for (const WidgetManifest &manifest : installed) {
        if (manifest.id != widgetID)
            continue;
        for (const WidgetCommand &candidate : manifest.commands) {
            if (candidate.id == commandID) {
                command = &candidate;
                break;
            }
        }
        break;
    }
    const bool showsURL = showResultURL.value_or(command && command->showResultURL.value_or(false));
    const std::optional<QStringList> outputs =
        outputTypes ? outputTypes : (command ? std::optional(command->outputs) : std::nullopt);
    const bool hasMediaOutput =
        outputs && (outputs->contains(QLatin1String("image")) || outputs->contains(QLatin1String("video")));
    if (phase != WidgetTaskPhase::completed || !showsURL || !hasMediaOutput || !outputURLString)
        return std::nullopt;
    const QUrl url(*outputURLString, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return outputURLString;
}

std::optional<QString> WidgetTaskRecord::queueText() const
{
    if (phase != WidgetTaskPhase::processing || progress != 0 || !queuePosition)
        return std::nullopt;
    const qint64 ahead = std::max<qint64>(*queuePosition - 1, 0);
    if (estimatedWaitSeconds && *estimatedWaitSeconds >= 1) {
        const qint64 seconds = *estimatedWaitSeconds;
        const QString wait = seconds < 60 ? QString::number(seconds) + QLatin1Char('s')
                                          : QString::number(std::max<qint64>(std::llround(double(seconds) / 60.0), 1)) +
                                                QStringLiteral(" min");
        return LanguageService::tr("Queued · %d ahead · ~%@")
            .replace(QLatin1String("%d"), QString::number(ahead))
            .replace(QLatin1String("%@"), wait);
    }
    return LanguageService::tr("Queued · %d ahead").replace(QLatin1String("%d"), QString::number(ahead));
}
