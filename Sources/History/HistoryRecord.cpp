#include "History/HistoryRecord.h"

#include "Platform/JsonFileStore.h"

#include <QJsonArray>

#include <array>

namespace {

using Kind = HistoryRecord::Item::Kind;

constexpr std::array<const char *, 16> kindNames = {
    "localImage",
    "remoteImage",
    "localVideo",
    "remoteVideo",
    "localMarkdown",
    "remoteMarkdown",
    "localText",
    "remoteText",
    "localPDF",
    "remotePDF",
    "localOther",
    "remoteOther",
    "localFolder",
    "webPage",
    "unresolvedFilename",
    "unresolvedRelativePath",
};

} // namespace

QString HistoryRecord::Item::kindName(Kind kind)
{
    return QString::fromLatin1(kindNames[size_t(kind)]);
}

std::optional<Kind> HistoryRecord::Item::kindFromName(const QString &name)
{
    for (size_t i = 0; i < kindNames.size(); ++i)
        if (name == QLatin1String(kindNames[i]))
            return Kind(i);
    return std::nullopt;
}

std::optional<HistoryRecord::Item> HistoryRecord::Item::from(const DetectedPath &path)
{
    if (path.kind() == DetectedPath::Kind::invalid)
        return std::nullopt;
    // The two enumerations order their cases differently; they pair by name.
    const std::optional<Kind> kind = kindFromName(DetectedPath::kindName(path.kind()));
    if (!kind)
        return std::nullopt;
    if (const std::optional<QUrl> url = path.url())
        return Item {*kind, QString::fromUtf8(url->toEncoded())};
    return Item {*kind, path.text()};
}

std::optional<DetectedPath> HistoryRecord::Item::detectedPath() const
{
    DetectedPath::Kind pathKind = DetectedPath::Kind::invalid;
    for (int i = 0; i < int(DetectedPath::Kind::invalid); ++i)
        if (DetectedPath::kindName(DetectedPath::Kind(i)) == kindName(kind))
            pathKind = DetectedPath::Kind(i);
    if (DetectedPath::isUnresolved(pathKind))
        return DetectedPath(pathKind, value);
    const QUrl url(value, QUrl::StrictMode);
    if (value.isEmpty() || !url.isValid())
        return std::nullopt;
    return DetectedPath(pathKind, url);
}

QJsonObject HistoryRecord::Item::toJSON() const
{
    return QJsonObject {{QStringLiteral("kind"), kindName(kind)}, {QStringLiteral("value"), value}};
}

std::optional<HistoryRecord::Item> HistoryRecord::Item::fromJSON(const QJsonValue &json)
{
    const QJsonObject object = json.toObject();
    const QJsonValue kind = object.value(QStringLiteral("kind"));
    const QJsonValue value = object.value(QStringLiteral("value"));
    if (!json.isObject() || !kind.isString() || !value.isString())
        return std::nullopt;
    const std::optional<Kind> parsed = kindFromName(kind.toString());
    if (!parsed)
        return std::nullopt;
    return Item {*parsed, value.toString()};
}

QJsonObject HistoryRecord::toJSON() const
{
    QJsonArray array;
    for (const Item &item : items)
        array.append(item.toJSON());
    return QJsonObject {{QStringLiteral("timestamp"), JsonFileStore::dateText(timestamp)},
        {QStringLiteral("selectedText"), selectedText}, {QStringLiteral("items"), array}};
}

std::optional<HistoryRecord> HistoryRecord::fromJSON(const QJsonValue &json)
{
    const QJsonObject object = json.toObject();
    const QJsonValue timestamp = object.value(QStringLiteral("timestamp"));
    const QJsonValue selectedText = object.value(QStringLiteral("selectedText"));
    const QJsonValue items = object.value(QStringLiteral("items"));
    if (!json.isObject() || !timestamp.isString() || !selectedText.isString() || !items.isArray())
        return std::nullopt;
    HistoryRecord record;
    const std::optional<QDateTime> date = JsonFileStore::date(timestamp.toString());
    if (!date)
        return std::nullopt;
    record.timestamp = *date;
    record.selectedText = selectedText.toString();
    for (const QJsonValue &entry : items.toArray()) {
        const std::optional<Item> item = Item::fromJSON(entry);
        if (!item)
            return std::nullopt;
        record.items.append(*item);
    }
    return record;
}
