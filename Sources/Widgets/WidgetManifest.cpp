#include "Widgets/WidgetManifest.h"

#include "Core/LanguageService.h"
#include "Widgets/CanonicalJSON.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------------------------------------------
// JSONValue

JSONValue JSONValue::fromString(const QString &text)
{
    JSONValue value;
    value.m_type = Type::string;
    value.m_string = text;
    return value;
}

JSONValue JSONValue::fromNumber(double number)
{
    JSONValue value;
    value.m_type = Type::number;
    value.m_number = number;
    return value;
}

JSONValue JSONValue::fromBool(bool flag)
{
    JSONValue value;
    value.m_type = Type::boolean;
    value.m_bool = flag;
    return value;
}

JSONValue JSONValue::fromObject(const Object &object)
{
    JSONValue value;
    value.m_type = Type::object;
    value.m_object = object;
    return value;
}

JSONValue JSONValue::fromArray(const Array &array)
{
    JSONValue value;
    value.m_type = Type::array;
    value.m_array = array;
    return value;
}

JSONValue JSONValue::fromJson(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Bool:
        return fromBool(json.toBool());
    case QJsonValue::Double:
        return fromNumber(json.toDouble());
    case QJsonValue::String:
        return fromString(json.toString());
    case QJsonValue::Object: {
        Object object;
        const QJsonObject members = json.toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
            object.insert(it.key(), fromJson(it.value()));
        return fromObject(object);
    }
    case QJsonValue::Array: {
        Array array;
        for (const QJsonValue &element : json.toArray())
            array.append(fromJson(element));
        return fromArray(array);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QJsonValue JSONValue::toJson() const
{
    switch (m_type) {
    case Type::string:
        return m_string;
    case Type::number:
        return m_number;
    case Type::boolean:
        return m_bool;
    case Type::object: {
        QJsonObject object;
        for (auto it = m_object.begin(); it != m_object.end(); ++it)
            object.insert(it.key(), it.value().toJson());
        return object;
    }
    case Type::array: {
        QJsonArray array;
        for (const JSONValue &element : m_array)
            array.append(element.toJson());
        return array;
    }
    case Type::null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

bool operator==(const JSONValue &a, const JSONValue &b)
{
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case JSONValue::Type::string:
        return a.m_string == b.m_string;
    case JSONValue::Type::number:
        return a.m_number == b.m_number;
    case JSONValue::Type::boolean:
        return a.m_bool == b.m_bool;
    case JSONValue::Type::object:
        return a.m_object == b.m_object;
    case JSONValue::Type::array:
        return a.m_array == b.m_array;
    case JSONValue::Type::null:
        return true;
    }
    return false;
}

namespace {

template <typename T> size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

template <typename Map> size_t hashMap(const Map &map, size_t seed)
{
    // A QMap iterates in key order, so equal maps hash equally whatever order they were filled in.
    QtPrivate::QHashCombine combine;
    for (auto it = map.begin(); it != map.end(); ++it)
        seed = combine(combine(seed, it.key()), it.value());
    return qHash(map.size(), seed);
}

} // namespace

size_t qHash(const JSONValue &value, size_t seed)
{
    seed = qHash(int(value.type()), seed);
    switch (value.type()) {
    case JSONValue::Type::string:
        return qHash(value.string(), seed);
    case JSONValue::Type::number:
        return value.number() == 0 ? qHash(0, seed) : qHash(value.number(), seed);
    case JSONValue::Type::boolean:
        return qHash(value.boolean(), seed);
    case JSONValue::Type::object:
        return hashMap(value.object(), seed);
    case JSONValue::Type::array:
        return qHashRange(value.array().begin(), value.array().end(), seed);
    case JSONValue::Type::null:
        break;
    }
    return seed;
}

size_t qHash(const WidgetExecution &value, size_t seed)
{
    return qHash(value.mode, seed);
}

size_t qHash(const WidgetPrivacy &value, size_t seed)
{
    return qHashMulti(seed, value.uploadsMedia, value.notice);
}

size_t qHash(const WidgetSignature &value, size_t seed)
{
    return qHashMulti(seed, value.algorithm, value.keyID, value.value);
}

size_t qHash(const WidgetCommandLocalization &value, size_t seed)
{
    return hashOptional(value.description, hashOptional(value.name, seed));
}

size_t qHash(const WidgetLocalization &value, size_t seed)
{
    seed = hashOptional(value.summary, hashOptional(value.name, seed));
    return value.commands ? hashMap(*value.commands, qHash(true, seed)) : qHash(false, seed);
}

size_t qHash(const WidgetCommand &value, size_t seed)
{
    seed = qHashMulti(seed, value.id, value.name, value.description, value.inputTypes, value.inputMimeTypes,
                      value.outputs);
    seed = hashOptional(value.showResultURL, seed);
    seed = qHashMulti(seed, value.taskType, value.requiresUpload);
    return hashMap(value.parameterSchema, seed);
}

size_t qHash(const WidgetManifest &value, size_t seed)
{
    seed = qHashMulti(seed, value.schemaVersion, value.id, value.version, value.name, value.summary, value.author);
    seed = hashOptional(value.iconURL, seed);
    seed = qHashMulti(seed, value.official, value.execution);
    seed = qHashRange(value.commands.begin(), value.commands.end(), seed);
    seed = qHashMulti(seed, value.privacy, value.minimumTobrelVersion, value.updatedAt, value.signature);
    seed = value.localizations ? hashMap(*value.localizations, qHash(true, seed)) : qHash(false, seed);
    return hashOptional(value.creditCost, seed);
}

QString errorDescription(WidgetError error)
{
    switch (error) {
    case WidgetError::invalidManifest:
        return LanguageService::tr("The Widget manifest is invalid.");
    case WidgetError::invalidSignature:
        return LanguageService::tr("The Widget signature could not be verified.");
    case WidgetError::unavailable:
        return LanguageService::tr("The Widget Market is unavailable.");
    }
    return LanguageService::tr("The Widget Market is unavailable.");
}

// ---------------------------------------------------------------------------------------------------------------
// Decoding

namespace {

// Reads the members of one JSON object; the first violation is remembered (with its member path) and every
// later read fails, so a decoder can read all members and check ok() once.
class Reader {
public:
    Reader(const QJsonValue &value, QString path, QString *error)
        : m_path(std::move(path))
        , m_error(error)
    {
        if (!value.isObject())
            fail(QString(), QStringLiteral("expected an object"));
        m_object = value.toObject();
    }

    bool ok() const { return !m_failed; }
    QString childPath(const QString &key) const { return m_path.isEmpty() ? key : m_path + u'.' + key; }
    QString *errorSink() const { return m_error; }

    void fail(const QString &key, const QString &what)
    {
        if (m_failed)
            return;
        m_failed = true;
        if (m_error && m_error->isEmpty())
            *m_error = (key.isEmpty() ? (m_path.isEmpty() ? QStringLiteral("manifest") : m_path) : childPath(key)) +
                       QStringLiteral(": ") + what;
    }

    // A required member: present, not null, of the given type.
    QJsonValue required(const QString &key, QJsonValue::Type type)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull()) {
            fail(key, QStringLiteral("missing"));
            return {};
        }
        if (value.type() != type) {
            fail(key, QStringLiteral("wrong type"));
            return {};
        }
        return value;
    }

    // An optional member: missing or null gives nothing; present with another type fails.
    std::optional<QJsonValue> optional(const QString &key, QJsonValue::Type type)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (value.type() != type) {
            fail(key, QStringLiteral("wrong type"));
            return std::nullopt;
        }
        return value;
    }

    QString string(const QString &key) { return required(key, QJsonValue::String).toString(); }
    bool boolean(const QString &key) { return required(key, QJsonValue::Bool).toBool(); }
    QJsonObject object(const QString &key) { return required(key, QJsonValue::Object).toObject(); }
    QJsonArray array(const QString &key) { return required(key, QJsonValue::Array).toArray(); }

    qint64 integer(const QString &key)
    {
        const QJsonValue value = required(key, QJsonValue::Double);
        return ok() ? checkedInteger(key, value) : 0;
    }

    std::optional<qint64> optionalInteger(const QString &key)
    {
        const auto value = optional(key, QJsonValue::Double);
        if (!value)
            return std::nullopt;
        const qint64 number = checkedInteger(key, *value);
        return ok() ? std::optional<qint64>(number) : std::nullopt;
    }

    std::optional<QString> optionalString(const QString &key)
    {
        const auto value = optional(key, QJsonValue::String);
        return value ? std::optional<QString>(value->toString()) : std::nullopt;
    }

    std::optional<bool> optionalBool(const QString &key)
    {
        const auto value = optional(key, QJsonValue::Bool);
        return value ? std::optional<bool>(value->toBool()) : std::nullopt;
    }

    QStringList strings(const QString &key)
    {
        QStringList list;
        const QJsonArray array = this->array(key);
        for (const QJsonValue &element : array) {
            if (!element.isString()) {
                fail(key, QStringLiteral("expected strings"));
                return {};
            }
            list.append(element.toString());
        }
        return list;
    }

private:
    // Integers may be written as 2 or 2.0, never with a fraction or beyond 64 bits.
    qint64 checkedInteger(const QString &key, const QJsonValue &value)
    {
        constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
        const double number = value.toDouble();
        const qint64 integer = value.toInteger(sentinel);
        if (std::trunc(number) != number || (integer == sentinel && number != double(sentinel))) {
            fail(key, QStringLiteral("not an integer"));
            return 0;
        }
        return integer;
    }

    QJsonObject m_object;
    QString m_path;
    QString *m_error = nullptr;
    bool m_failed = false;
};

std::optional<WidgetCommandLocalization> decodeCommandLocalization(const QJsonValue &value, const QString &path,
                                                                   QString *error)
{
    Reader reader(value, path, error);
    WidgetCommandLocalization localization;
    localization.name = reader.optionalString(QStringLiteral("name"));
    localization.description = reader.optionalString(QStringLiteral("description"));
    return reader.ok() ? std::optional(localization) : std::nullopt;
}

std::optional<WidgetLocalization> decodeLocalization(const QJsonValue &value, const QString &path, QString *error)
{
    Reader reader(value, path, error);
    WidgetLocalization localization;
    localization.name = reader.optionalString(QStringLiteral("name"));
    localization.summary = reader.optionalString(QStringLiteral("summary"));
    if (const auto commands = reader.optional(QStringLiteral("commands"), QJsonValue::Object)) {
        QMap<QString, WidgetCommandLocalization> map;
        const QJsonObject object = commands->toObject();
        for (auto it = object.begin(); it != object.end() && reader.ok(); ++it) {
            const auto entry = decodeCommandLocalization(
                it.value(), reader.childPath(QStringLiteral("commands.")) + it.key(), reader.errorSink());
            if (!entry)
                reader.fail(QStringLiteral("commands"), QStringLiteral("invalid entry"));
            else
                map.insert(it.key(), *entry);
        }
        localization.commands = map;
    }
    return reader.ok() ? std::optional(localization) : std::nullopt;
}

std::optional<WidgetCommand> decodeCommand(const QJsonValue &value, const QString &path, QString *error)
{
    Reader reader(value, path, error);
    WidgetCommand command;
    command.id = reader.string(QStringLiteral("id"));
    command.name = reader.string(QStringLiteral("name"));
    command.description = reader.string(QStringLiteral("description"));
    command.inputTypes = reader.strings(QStringLiteral("inputTypes"));
    command.inputMimeTypes = reader.strings(QStringLiteral("inputMimeTypes"));
    command.outputs = reader.strings(QStringLiteral("outputs"));
    command.showResultURL = reader.optionalBool(QStringLiteral("showResultURL"));
    command.taskType = reader.string(QStringLiteral("taskType"));
    command.requiresUpload = reader.boolean(QStringLiteral("requiresUpload"));
    const QJsonObject schema = reader.object(QStringLiteral("parameterSchema"));
    for (auto it = schema.begin(); it != schema.end(); ++it)
        command.parameterSchema.insert(it.key(), JSONValue::fromJson(it.value()));
    return reader.ok() ? std::optional(command) : std::nullopt;
}

bool isValidURLText(const QString &text)
{
    return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid();
}

} // namespace

std::optional<WidgetManifest> WidgetManifest::fromJSONValue(const QJsonValue &value, QString *error)
{
    Reader reader(value, QString(), error);
    WidgetManifest manifest;
    manifest.schemaVersion = reader.integer(QStringLiteral("schemaVersion"));
    manifest.id = reader.string(QStringLiteral("id"));
    manifest.version = reader.string(QStringLiteral("version"));
    manifest.name = reader.string(QStringLiteral("name"));
    manifest.summary = reader.string(QStringLiteral("summary"));
    manifest.author = reader.string(QStringLiteral("author"));
    manifest.iconURL = reader.optionalString(QStringLiteral("iconURL"));
    if (manifest.iconURL && !isValidURLText(*manifest.iconURL))
        reader.fail(QStringLiteral("iconURL"), QStringLiteral("not a URL"));
    manifest.official = reader.boolean(QStringLiteral("official"));
    {
        Reader execution(reader.required(QStringLiteral("execution"), QJsonValue::Object),
                         reader.childPath(QStringLiteral("execution")), error);
        manifest.execution.mode = execution.string(QStringLiteral("mode"));
        if (!execution.ok())
            reader.fail(QStringLiteral("execution"), QStringLiteral("invalid"));
    }
    const QJsonArray commands = reader.array(QStringLiteral("commands"));
    for (qsizetype i = 0; i < commands.size() && reader.ok(); ++i) {
        const auto command = decodeCommand(commands.at(i), QStringLiteral("commands[%1]").arg(i), reader.errorSink());
        if (!command)
            reader.fail(QStringLiteral("commands"), QStringLiteral("invalid command"));
        else
            manifest.commands.append(*command);
    }
    {
        Reader privacy(reader.required(QStringLiteral("privacy"), QJsonValue::Object),
                       reader.childPath(QStringLiteral("privacy")), error);
        manifest.privacy.uploadsMedia = privacy.boolean(QStringLiteral("uploadsMedia"));
        manifest.privacy.notice = privacy.string(QStringLiteral("notice"));
        if (!privacy.ok())
            reader.fail(QStringLiteral("privacy"), QStringLiteral("invalid"));
    }
    manifest.minimumTobrelVersion = reader.string(QStringLiteral("minimumTobrelVersion"));
    manifest.updatedAt = reader.string(QStringLiteral("updatedAt"));
    {
        Reader signature(reader.required(QStringLiteral("signature"), QJsonValue::Object),
                         reader.childPath(QStringLiteral("signature")), error);
        manifest.signature.algorithm = signature.string(QStringLiteral("algorithm"));
        manifest.signature.keyID = signature.string(QStringLiteral("keyID"));
        manifest.signature.value = signature.string(QStringLiteral("value"));
        if (!signature.ok())
            reader.fail(QStringLiteral("signature"), QStringLiteral("invalid"));
    }
    if (const auto localizations = reader.optional(QStringLiteral("localizations"), QJsonValue::Object)) {
        QMap<QString, WidgetLocalization> map;
        const QJsonObject object = localizations->toObject();
        for (auto it = object.begin(); it != object.end() && reader.ok(); ++it) {
            const auto entry =
                decodeLocalization(it.value(), QStringLiteral("localizations.") + it.key(), reader.errorSink());
            if (!entry)
                reader.fail(QStringLiteral("localizations"), QStringLiteral("invalid entry"));
            else
                map.insert(it.key(), *entry);
        }
        manifest.localizations = map;
    }
    manifest.creditCost = reader.optionalInteger(QStringLiteral("creditCost"));
    if (!reader.ok())
        return std::nullopt;
    return manifest;
}

std::optional<WidgetManifest> WidgetManifest::fromJSON(const QByteArray &json)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJSONValue(document.object());
}

// ---------------------------------------------------------------------------------------------------------------
// Encoding

namespace {

QJsonObject encode(const WidgetCommandLocalization &localization)
{
    QJsonObject object;
    if (localization.name)
        object.insert(QStringLiteral("name"), *localization.name);
    if (localization.description)
        object.insert(QStringLiteral("description"), *localization.description);
    return object;
}

QJsonObject encode(const WidgetLocalization &localization)
{
    QJsonObject object;
    if (localization.name)
        object.insert(QStringLiteral("name"), *localization.name);
    if (localization.summary)
        object.insert(QStringLiteral("summary"), *localization.summary);
    if (localization.commands) {
        QJsonObject commands;
        for (auto it = localization.commands->begin(); it != localization.commands->end(); ++it)
            commands.insert(it.key(), encode(it.value()));
        object.insert(QStringLiteral("commands"), commands);
    }
    return object;
}

QJsonObject encode(const WidgetCommand &command)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), command.id);
    object.insert(QStringLiteral("name"), command.name);
    object.insert(QStringLiteral("description"), command.description);
    object.insert(QStringLiteral("inputTypes"), QJsonArray::fromStringList(command.inputTypes));
    object.insert(QStringLiteral("inputMimeTypes"), QJsonArray::fromStringList(command.inputMimeTypes));
    object.insert(QStringLiteral("outputs"), QJsonArray::fromStringList(command.outputs));
    if (command.showResultURL)
        object.insert(QStringLiteral("showResultURL"), *command.showResultURL);
    object.insert(QStringLiteral("taskType"), command.taskType);
    object.insert(QStringLiteral("requiresUpload"), command.requiresUpload);
    QJsonObject schema;
    for (auto it = command.parameterSchema.begin(); it != command.parameterSchema.end(); ++it)
        schema.insert(it.key(), it.value().toJson());
    object.insert(QStringLiteral("parameterSchema"), schema);
    return object;
}

} // namespace

QJsonObject WidgetManifest::toJSONObject() const
{
    QJsonObject object;
    object.insert(QStringLiteral("schemaVersion"), schemaVersion);
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("version"), version);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("summary"), summary);
    object.insert(QStringLiteral("author"), author);
    if (iconURL)
        object.insert(QStringLiteral("iconURL"), *iconURL);
    object.insert(QStringLiteral("official"), official);
    object.insert(QStringLiteral("execution"), QJsonObject {{QStringLiteral("mode"), execution.mode}});
    QJsonArray commandArray;
    for (const WidgetCommand &command : commands)
        commandArray.append(encode(command));
    object.insert(QStringLiteral("commands"), commandArray);
    object.insert(QStringLiteral("privacy"), QJsonObject {{QStringLiteral("uploadsMedia"), privacy.uploadsMedia},
                                                          {QStringLiteral("notice"), privacy.notice}});
    object.insert(QStringLiteral("minimumTobrelVersion"), minimumTobrelVersion);
    object.insert(QStringLiteral("updatedAt"), updatedAt);
    object.insert(QStringLiteral("signature"), QJsonObject {{QStringLiteral("algorithm"), signature.algorithm},
                                                            {QStringLiteral("keyID"), signature.keyID},
                                                            {QStringLiteral("value"), signature.value}});
    if (localizations) {
        QJsonObject map;
        for (auto it = localizations->begin(); it != localizations->end(); ++it)
            map.insert(it.key(), encode(it.value()));
        object.insert(QStringLiteral("localizations"), map);
    }
    if (creditCost)
        object.insert(QStringLiteral("creditCost"), *creditCost);
    return object;
}

QByteArray WidgetManifest::toJSON() const
{
    return QJsonDocument(toJSONObject()).toJson(QJsonDocument::Compact);
}

// ---------------------------------------------------------------------------------------------------------------
// The canonical unsigned form, written straight from the record. Integer fields are written from their 64-bit
// values, so no precision is lost on the way.

namespace {

using Members = QList<std::pair<QString, QByteArray>>;

QByteArray strings(const QStringList &list)
{
    QList<QByteArray> elements;
    for (const QString &text : list)
        elements.append(CanonicalJSON::string(text));
    return CanonicalJSON::array(elements);
}

QByteArray canonical(const WidgetCommandLocalization &localization)
{
    Members members;
    if (localization.name)
        members.append({QStringLiteral("name"), CanonicalJSON::string(*localization.name)});
    if (localization.description)
        members.append({QStringLiteral("description"), CanonicalJSON::string(*localization.description)});
    return CanonicalJSON::object(members);
}

QByteArray canonical(const WidgetLocalization &localization)
{
    Members members;
    if (localization.name)
        members.append({QStringLiteral("name"), CanonicalJSON::string(*localization.name)});
    if (localization.summary)
        members.append({QStringLiteral("summary"), CanonicalJSON::string(*localization.summary)});
    if (localization.commands) {
        Members commands;
        for (auto it = localization.commands->begin(); it != localization.commands->end(); ++it)
            commands.append({it.key(), canonical(it.value())});
        members.append({QStringLiteral("commands"), CanonicalJSON::object(commands)});
    }
    return CanonicalJSON::object(members);
}

std::optional<QByteArray> canonical(const WidgetCommand &command)
{
    const auto schema = CanonicalJSON::value(JSONValue::fromObject(command.parameterSchema));
    if (!schema)
        return std::nullopt;
    Members members {
        {QStringLiteral("id"), CanonicalJSON::string(command.id)},
        {QStringLiteral("name"), CanonicalJSON::string(command.name)},
        {QStringLiteral("description"), CanonicalJSON::string(command.description)},
        {QStringLiteral("inputTypes"), strings(command.inputTypes)},
        {QStringLiteral("inputMimeTypes"), strings(command.inputMimeTypes)},
        {QStringLiteral("outputs"), strings(command.outputs)},
        {QStringLiteral("taskType"), CanonicalJSON::string(command.taskType)},
        {QStringLiteral("requiresUpload"), CanonicalJSON::boolean(command.requiresUpload)},
        {QStringLiteral("parameterSchema"), *schema},
    };
    if (command.showResultURL)
        members.append({QStringLiteral("showResultURL"), CanonicalJSON::boolean(*command.showResultURL)});
    return CanonicalJSON::object(members);
}

} // namespace

std::optional<QByteArray> WidgetManifest::unsignedJSON() const
{
    QList<QByteArray> commandElements;
    for (const WidgetCommand &command : commands) {
        const auto written = canonical(command);
        if (!written)
            return std::nullopt;
        commandElements.append(*written);
    }
    Members members {
        {QStringLiteral("schemaVersion"), CanonicalJSON::integer(schemaVersion)},
        {QStringLiteral("id"), CanonicalJSON::string(id)},
        {QStringLiteral("version"), CanonicalJSON::string(version)},
        {QStringLiteral("name"), CanonicalJSON::string(name)},
        {QStringLiteral("summary"), CanonicalJSON::string(summary)},
        {QStringLiteral("author"), CanonicalJSON::string(author)},
        {QStringLiteral("official"), CanonicalJSON::boolean(official)},
        {QStringLiteral("execution"),
         CanonicalJSON::object({{QStringLiteral("mode"), CanonicalJSON::string(execution.mode)}})},
        {QStringLiteral("commands"), CanonicalJSON::array(commandElements)},
        {QStringLiteral("privacy"),
         CanonicalJSON::object({{QStringLiteral("uploadsMedia"), CanonicalJSON::boolean(privacy.uploadsMedia)},
                                {QStringLiteral("notice"), CanonicalJSON::string(privacy.notice)}})},
        {QStringLiteral("minimumTobrelVersion"), CanonicalJSON::string(minimumTobrelVersion)},
        {QStringLiteral("updatedAt"), CanonicalJSON::string(updatedAt)},
    };
    if (iconURL)
        members.append({QStringLiteral("iconURL"), CanonicalJSON::string(*iconURL)});
    if (localizations) {
        Members map;
        for (auto it = localizations->begin(); it != localizations->end(); ++it)
            map.append({it.key(), canonical(it.value())});
        members.append({QStringLiteral("localizations"), CanonicalJSON::object(map)});
    }
    if (creditCost)
        members.append({QStringLiteral("creditCost"), CanonicalJSON::integer(*creditCost)});
    return CanonicalJSON::object(members);
}

QUrl WidgetManifest::iconAddress() const
{
    return iconURL ? QUrl(*iconURL, QUrl::StrictMode) : QUrl();
}

qint64 WidgetManifest::effectiveCreditCost() const
{
    if (!creditCost)
        return 1;
    return *creditCost < 0 ? 0 : *creditCost;
}
