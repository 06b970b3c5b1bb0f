#include "History/HistoryManager.h"

#include "Core/Logger.h"
#include "Platform/JsonFileStore.h"
#include "Platform/NotificationCenter.h"
#include "Platform/StandardPaths.h"

HistoryManager &HistoryManager::shared()
{
    // Destroyed at exit, which waits for the last save.
    static HistoryManager manager(defaultFilePath());
    return manager;
}

QString HistoryManager::defaultFilePath()
{
    const QString folder = StandardPaths::applicationFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/history.json");
}

HistoryManager::HistoryManager(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_file(std::make_unique<JsonFileStore>(filePath, QStringLiteral("Tobrel.HistoryManager.io"),
          [](const QString &message) { Logger::error(QStringLiteral("HistoryManager: ") + message); }))
{
    load();
}

HistoryManager::~HistoryManager() = default;

QString HistoryManager::filePath() const
{
    return m_file->filePath();
}

void HistoryManager::waitUntilSaved()
{
    m_file->waitUntilIdle();
}

QByteArray HistoryManager::encode(const QList<HistoryRecord> &records)
{
    return JsonFileStore::encodeList(records, &HistoryRecord::toJSON);
}

std::optional<QList<HistoryRecord>> HistoryManager::decode(const QByteArray &data)
{
    return JsonFileStore::decodeList<HistoryRecord>(data, HistoryRecord::fromJSON);
}

void HistoryManager::load()
{
    const std::optional<QByteArray> data = m_file->read();
    if (!data)
        return;
    std::optional<QList<HistoryRecord>> records = decode(*data);
    if (!records) {
        // One entry this version cannot read must not cost the user the whole history at the next save.
        m_file->moveAside(QStringLiteral("did not decode"));
        return;
    }
    bool heldText = false;
    for (HistoryRecord &record : *records) {
        heldText = heldText || !record.selectedText.isEmpty();
        record.selectedText.clear();
    }
    m_records = std::move(*records);
    if (heldText)
        save(); // so the file no longer holds what the user had selected
}

void HistoryManager::record(const QString &selectedText, const QList<DetectedPath> &detectedPaths)
{
    Q_UNUSED(selectedText)
    QList<HistoryRecord::Item> items;
    for (const DetectedPath &path : detectedPaths) {
        if (!path.url())
            continue;
        if (const std::optional<HistoryRecord::Item> item = HistoryRecord::Item::from(path))
            items.append(*item);
    }
    if (items.isEmpty())
        return;
    m_records.prepend(HistoryRecord {QDateTime::currentDateTimeUtc(), QString(), items});
    if (m_records.size() > maxRecords)
        m_records.resize(maxRecords);
    changed();
}

void HistoryManager::remove(const QString &value)
{
    QList<HistoryRecord> kept;
    for (const HistoryRecord &record : std::as_const(m_records)) {
        HistoryRecord rebuilt {record.timestamp, QString(), {}};
        for (const HistoryRecord::Item &item : record.items)
            if (item.value != value)
                rebuilt.items.append(item);
        if (!rebuilt.items.isEmpty())
            kept.append(rebuilt);
    }
    m_records = kept;
    changed();
}

void HistoryManager::clear()
{
    m_records.clear();
    changed();
}

void HistoryManager::save()
{
    m_file->save(++m_revision, [records = m_records] { return encode(records); });
}

void HistoryManager::changed()
{
    save();
    NotificationCenter::defaultCenter().post(didChange, this);
}
