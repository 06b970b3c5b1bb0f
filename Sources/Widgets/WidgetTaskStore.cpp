#include "Widgets/WidgetTaskStore.h"

#include "Core/Logger.h"
#include "Platform/JsonFileStore.h"
#include "Platform/StandardPaths.h"

QString WidgetTaskStore::defaultFilePath()
{
    const QString folder = StandardPaths::applicationFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/widget-tasks.json");
}

WidgetTaskStore::WidgetTaskStore(const QString &filePath)
    : m_file(std::make_unique<JsonFileStore>(filePath, QStringLiteral("Tobrel.WidgetTasks.io"),
        [](const QString &error) { Logger::error(QStringLiteral("WidgetTaskStore: ") + error); }))
{
}

WidgetTaskStore::~WidgetTaskStore() = default;

QString WidgetTaskStore::filePath() const
{
    return m_file->filePath();
}

QByteArray WidgetTaskStore::encode(const QList<WidgetTaskRecord> &records)
{
    return JsonFileStore::encodeList(records, &WidgetTaskRecord::toJSON);
}

std::optional<QList<WidgetTaskRecord>> WidgetTaskStore::decode(const QByteArray &data)
{
    return JsonFileStore::decodeList<WidgetTaskRecord>(data, WidgetTaskRecord::fromJSON);
}

QList<WidgetTaskRecord> WidgetTaskStore::load()
{
    const std::optional<QByteArray> data = m_file->read();
    if (!data)
        return {};
    if (auto records = decode(*data))
        return *records;
    // Keep the runs in the unreadable file: the next save would otherwise replace it.
    m_file->moveAside(QStringLiteral("did not decode"));
    return {};
}

void WidgetTaskStore::save(const QList<WidgetTaskRecord> &records)
{
    m_file->save(++m_revision, [records] { return encode(records); });
}

void WidgetTaskStore::waitUntilIdle()
{
    m_file->waitUntilIdle();
}

void WidgetTaskStore::afterSaves(std::function<void()> work)
{
    m_file->afterWrites(std::move(work));
}

void WidgetTaskStore::applyCap(QList<WidgetTaskRecord> &records, qsizetype limit)
{
    for (qsizetype i = records.size() - 1; i >= 0 && records.size() > limit; --i)
        if (!isActive(records.at(i).phase))
            records.removeAt(i);
}
