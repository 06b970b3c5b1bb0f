#include "Platform/UserDefaults.h"

#include "Platform/JsonFileStore.h"
#include "Platform/StandardPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <cmath>
#include <limits>

namespace {

// QByteArray has no JSON form; it is stored as {"$data": "<base64>"}.
const QString kDataMarker = QStringLiteral("$data");

QJsonValue toJson(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        return QJsonObject{{kDataMarker, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(toJson(item));
        return array;
    }
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QString &item : value.toStringList())
            array.append(item);
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    default:
        return QJsonValue::fromVariant(value);
    }
}

QVariant fromJson(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // Only a well-formed data value becomes bytes; anything else that looks like one ({"$data": 12}) stays the
        // object it is, so the next save writes it back unchanged.
        if (object.size() == 1 && object.value(kDataMarker).isString()) {
            const QByteArray text = object.value(kDataMarker).toString().toLatin1();
            const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return *decoded;
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    if (value.isArray()) {
        QVariantList list;
        for (const QJsonValue &item : value.toArray())
            list.append(fromJson(item));
        return list;
    }
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The range first: converting a double beyond qint64 (1e300) is undefined.
        if (qAbs(d) < 9.0e15 && d == double(qint64(d)))
            return qint64(d);
        return d;
    }
    return value.toVariant();
}

QString &standardPathOverride()
{
    static QString path;
    return path;
}

} // namespace

UserDefaults &UserDefaults::standard()
{
    static UserDefaults instance(standardFilePath());
    return instance;
}

QString UserDefaults::standardFilePath()
{
    if (!standardPathOverride().isEmpty())
        return standardPathOverride();
    return StandardPaths::configFolder() + QStringLiteral("/defaults.json");
}

UserDefaults::UserDefaults(const QString &filePath)
    : m_filePath(filePath)
    , m_store(std::make_unique<JsonFileStore>(filePath, QStringLiteral("com.tobrel.defaults")))
{
    load();
}

UserDefaults::~UserDefaults()
{
    synchronize();
}

QString UserDefaults::filePath() const
{
    return m_filePath;
}

void UserDefaults::load()
{
    QVariantMap stored;
    if (const auto contents = m_store->read()) {
        const QJsonDocument document = QJsonDocument::fromJson(*contents);
        if (document.isObject()) {
            stored = fromJson(document.object()).toMap();
        } else {
            // Keep the unreadable file for inspection rather than overwriting it with the next save.
            m_store->moveAside(QStringLiteral("did not parse"));
        }
    }
    QMutexLocker lock(&m_mutex);
    m_stored = stored;
}

void UserDefaults::reload()
{
    m_store->waitUntilIdle();
    load();
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant UserDefaults::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_stored.constFind(key);
    if (it != m_stored.constEnd())
        return it.value();
    return m_registered.value(key);
}

bool UserDefaults::hasStoredValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_stored.contains(key);
}

QString UserDefaults::string(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
    return {};
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant v = value(key);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return v.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString s = v.toString().toLower();
        return s == QLatin1String("true") || s == QLatin1String("yes") || s.toLongLong() != 0;
    }
    default:
        return false;
    }
}

qint64 UserDefaults::integer(const QString &key) const
{
    const QVariant v = value(key);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Int:
        return v.toLongLong();
    case QMetaType::Double: {
        // Out of range (1e300, an infinity) saturates instead of converting, which would be undefined.
        const double d = v.toDouble();
        if (std::isnan(d))
            return 0;
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    case QMetaType::QString:
        return v.toString().toLongLong();
    default:
        return 0;
    }
}

double UserDefaults::doubleValue(const QString &key) const
{
    const QVariant v = value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

QStringList UserDefaults::stringList(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList();
    if (v.metaType().id() != QMetaType::QVariantList)
        return {};
    QStringList list;
    for (const QVariant &item : v.toList()) {
        if (item.metaType().id() != QMetaType::QString)
            return {};
        list.append(item.toString());
    }
    return list;
}

QByteArray UserDefaults::data(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    return {};
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    QVariant normalized = value;
    if (value.metaType().id() == QMetaType::Int || value.metaType().id() == QMetaType::UInt ||
        value.metaType().id() == QMetaType::ULongLong)
        normalized = value.toLongLong();
    else if (value.metaType().id() == QMetaType::QStringList)
        normalized = QVariant(value.toStringList()).toList();
    {
        QMutexLocker lock(&m_mutex);
        m_stored.insert(key, normalized);
    }
    scheduleSave();
}

void UserDefaults::remove(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_stored.remove(key))
            return;
    }
    scheduleSave();
}

void UserDefaults::scheduleSave()
{
    QVariantMap snapshot;
    quint64 revision;
    {
        QMutexLocker lock(&m_mutex);
        snapshot = m_stored;
        revision = ++m_revision;
    }
    m_store->save(revision, [snapshot] {
        return QJsonDocument(toJson(snapshot).toObject()).toJson(QJsonDocument::Indented);
    });
}

void UserDefaults::synchronize()
{
    m_store->waitUntilIdle();
}
