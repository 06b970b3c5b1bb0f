#include "Detection/FilenameCache.h"

#include "Core/Logger.h"
#include "Platform/JsonFileStore.h"
#include "Platform/RegularFile.h"
#include "Platform/StandardPaths.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

FilenameCache &FilenameCache::shared()
{
    static FilenameCache cache(defaultFilePath());
    return cache;
}

QString FilenameCache::defaultFilePath()
{
    const QString folder = StandardPaths::applicationFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/filename-cache.json");
}

FilenameCache::FilenameCache(const QString &filePath)
    : m_file(std::make_unique<JsonFileStore>(filePath, QStringLiteral("Tobrel.FilenameCache.io"),
                                             [](const QString &message) { Logger::error(QStringLiteral("FilenameCache: ") + message); }))
{
    load();
}

FilenameCache::~FilenameCache() = default;

QString FilenameCache::filePath() const
{
    return m_file->filePath();
}

void FilenameCache::waitUntilSaved()
{
    m_file->waitUntilIdle();
}

QByteArray FilenameCache::encode(const QHash<QString, Entry> &entries)
{
    QJsonObject root; // QJsonObject keeps its members sorted by name, so the file is too
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QJsonObject entry;
        entry.insert(QStringLiteral("url"), it->path);
        entry.insert(QStringLiteral("timestamp"), JsonFileStore::dateText(it->timestamp));
        root.insert(it.key(), entry);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<QHash<QString, FilenameCache::Entry>> FilenameCache::decode(const QByteArray &data)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    QHash<QString, Entry> entries;
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        const QJsonObject object = it.value().toObject();
        const QJsonValue url = object.value(QStringLiteral("url"));
        const QJsonValue timestamp = object.value(QStringLiteral("timestamp"));
        if (!it.value().isObject() || !url.isString() || !timestamp.isString())
            return std::nullopt;
        const std::optional<QDateTime> date = JsonFileStore::date(timestamp.toString());
        if (!date)
            return std::nullopt;
        entries.insert(it.key(), Entry {url.toString(), *date});
    }
    return entries;
}

void FilenameCache::load()
{
    const std::optional<QByteArray> data = m_file->read();
    if (!data)
        return;
    const std::optional<QHash<QString, Entry>> entries = decode(*data);
    if (!entries) {
        // A cache only saves searching, but the next save must not be what erases the user's file.
        m_file->moveAside(QStringLiteral("did not parse"));
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_slots.clear();
    for (auto it = entries->cbegin(); it != entries->cend(); ++it)
        m_slots.insert(it.key(), Slot {*it, 0});
}

std::optional<QUrl> FilenameCache::lookup(const QString &token)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_slots.find(token);
    if (it == m_slots.end())
        return std::nullopt;
    const QString path = it->entry.path;
    // Only a regular file is an answer: something else may have taken the name since (a FIFO would hang a viewer).
    if (RegularFile::isRegular(path)) {
        // Kept in memory only: the new time reaches the file with the next save.
        *it = Slot {Entry {path, QDateTime::currentDateTimeUtc()}, ++m_uses};
        return QUrl::fromLocalFile(path);
    }
    m_slots.erase(it);
    saveLocked();
    return std::nullopt;
}

void FilenameCache::store(const QString &token, const QUrl &url)
{
    QMutexLocker lock(&m_mutex);
    m_slots.insert(token, Slot {Entry {url.toLocalFile(), QDateTime::currentDateTimeUtc()}, ++m_uses});
    evictIfNeeded();
    saveLocked();
}

void FilenameCache::evictIfNeeded()
{
    if (m_slots.size() <= maxEntries)
        return;
    QList<std::pair<QString, Slot>> byAge;
    byAge.reserve(m_slots.size());
    for (auto it = m_slots.cbegin(); it != m_slots.cend(); ++it)
        byAge.append({it.key(), *it});
    std::stable_sort(byAge.begin(), byAge.end(), [](const auto &a, const auto &b) {
        if (a.second.entry.timestamp != b.second.entry.timestamp)
            return a.second.entry.timestamp < b.second.entry.timestamp;
        return a.second.use < b.second.use;
    });
    const qsizetype surplus = m_slots.size() - maxEntries;
    for (qsizetype i = 0; i < surplus; ++i)
        m_slots.remove(byAge[i].first);
}

void FilenameCache::saveLocked()
{
    // The revision is taken with the snapshot, under the lock, so the file keeps the newest snapshot even when
    // another thread's older one reaches the queue later.
    QHash<QString, Entry> snapshot;
    for (auto it = m_slots.cbegin(); it != m_slots.cend(); ++it)
        snapshot.insert(it.key(), it->entry);
    m_file->save(++m_revision, [snapshot] { return encode(snapshot); });
}

QHash<QString, FilenameCache::Entry> FilenameCache::entries() const
{
    QMutexLocker lock(&m_mutex);
    QHash<QString, Entry> entries;
    for (auto it = m_slots.cbegin(); it != m_slots.cend(); ++it)
        entries.insert(it.key(), it->entry);
    return entries;
}
