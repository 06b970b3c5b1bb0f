#include "Widgets/WidgetTaskStore.h"

#include "App/Logger.h"
#include "Platform/Dispatch.h"
#include "Platform/StandardPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

QString WidgetTaskStore::defaultFilePath()
{
    const QString folder = StandardPaths::applicationFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/widget-tasks.json");
}

WidgetTaskStore::WidgetTaskStore(const QString &filePath)
    : m_filePath(filePath)
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("Tobrel.WidgetTasks.io")))
{
}

WidgetTaskStore::~WidgetTaskStore() = default;

QByteArray WidgetTaskStore::encode(const QList<WidgetTaskRecord> &records)
{
    QJsonArray array;
    for (const WidgetTaskRecord &record : records)
        array.append(record.toJSON());
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

std::optional<QList<WidgetTaskRecord>> WidgetTaskStore::decode(const QByteArray &data)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<WidgetTaskRecord> records;
    for (const QJsonValue &entry : document.array()) {
        auto record = WidgetTaskRecord::fromJSON(entry);
        if (!record)
            return std::nullopt;
        records.append(*record);
    }
    return records;
}

QList<WidgetTaskRecord> WidgetTaskStore::load()
{
    if (m_filePath.isEmpty())
        return {};
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    file.close();
    if (auto records = decode(data))
        return *records;
    // Keep the runs in the unreadable file: the next save would otherwise replace it.
    const QString aside = m_filePath + QStringLiteral(".corrupt");
    QFile::remove(aside);
    bool keptAside = QFile::rename(m_filePath, aside);
    if (!keptAside) {
        QSaveFile copy(aside);
        keptAside = copy.open(QIODevice::WriteOnly) && copy.write(data) == data.size() && copy.commit();
    }
    if (keptAside)
        Logger::warning(QStringLiteral("WidgetTaskStore: task list did not decode; kept aside as .corrupt"));
    else
        Logger::error(QStringLiteral("WidgetTaskStore: task list did not decode and could not be kept aside"));
    return {};
}

void WidgetTaskStore::save(const QList<WidgetTaskRecord> &records)
{
    if (m_filePath.isEmpty())
        return;
    m_queue->async([path = m_filePath, records] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(encode(records)) < 0 || !file.commit())
            Logger::warning(QStringLiteral("WidgetTaskStore: could not write the task list: ") + file.errorString());
    });
}

void WidgetTaskStore::waitUntilIdle()
{
    m_queue->waitUntilIdle();
}

void WidgetTaskStore::applyCap(QList<WidgetTaskRecord> &records, qsizetype limit)
{
    for (qsizetype i = records.size() - 1; i >= 0 && records.size() > limit; --i)
        if (!isActive(records.at(i).phase))
            records.removeAt(i);
}
