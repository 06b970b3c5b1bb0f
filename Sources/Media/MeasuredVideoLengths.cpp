#include "Media/MeasuredVideoLengths.h"

#include "Core/Logger.h"
#include "Platform/Dispatch.h"
#include "Platform/JsonFileStore.h"
#include "Platform/StandardPaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// The file's identity for a measure: its size and modification time.
std::optional<std::pair<qint64, qint64>> identity(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return std::nullopt;
    return std::pair {file.size(), file.lastModified().toMSecsSinceEpoch()};
}

} // namespace

MeasuredVideoLengths &MeasuredVideoLengths::shared()
{
    static auto *lengths
        = new MeasuredVideoLengths(StandardPaths::caches() + QStringLiteral("/Tobrel/video-lengths.json"));
    return *lengths;
}

MeasuredVideoLengths::MeasuredVideoLengths(const QString &filePath)
    : m_file(std::make_unique<JsonFileStore>(filePath, QStringLiteral("Tobrel.MeasuredVideoLengths.io"),
          [](const QString &message) { Logger::error(QStringLiteral("MeasuredVideoLengths: ") + message); }))
{
    // Made by whichever thread asks first (a probe on the pool, often): it belongs to the main thread all the same.
    if (QCoreApplication *application = QCoreApplication::instance(); application && thread() != application->thread())
        moveToThread(application->thread());
    load();
}

MeasuredVideoLengths::~MeasuredVideoLengths() = default;

void MeasuredVideoLengths::load()
{
    const std::optional<QByteArray> data = m_file->read();
    if (!data)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject()) {
        // Only a cache, but the next save must not be what erases a file someone wants back.
        m_file->moveAside(QStringLiteral("did not parse"));
        return;
    }
    QMutexLocker lock(&m_mutex);
    for (const QJsonValue &value : document.object().value(QStringLiteral("lengths")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        const double seconds = entry.value(QStringLiteral("seconds")).toDouble();
        if (path.isEmpty() || !std::isfinite(seconds) || seconds <= 0)
            continue;
        m_lengths.insert(path, Measure {qint64(entry.value(QStringLiteral("size")).toDouble(-1)),
                                   qint64(entry.value(QStringLiteral("modified")).toDouble()), seconds, ++m_order});
    }
}

void MeasuredVideoLengths::record(const QString &played, double seconds)
{
    if (played.isEmpty() || !std::isfinite(seconds) || seconds <= 0)
        return;
    const QString path = QFileInfo(played).absoluteFilePath();
    const auto file = identity(path);
    if (!file)
        return;
    {
        QMutexLocker lock(&m_mutex);
        const auto known = m_lengths.constFind(path);
        if (known != m_lengths.constEnd() && known->size == file->first && known->modified == file->second
            && known->seconds == seconds)
            return;
        m_lengths.insert(path, Measure {file->first, file->second, seconds, ++m_order});
        if (m_lengths.size() > maxEntries) {
            const auto oldest = std::min_element(m_lengths.cbegin(), m_lengths.cend(),
                                                 [](const Measure &a, const Measure &b) { return a.order < b.order; });
            m_lengths.erase(oldest);
        }
        // The snapshot and its revision are taken under the lock: the file keeps the newest one.
        QJsonArray entries;
        for (auto it = m_lengths.cbegin(); it != m_lengths.cend(); ++it) {
            entries.append(QJsonObject {{QStringLiteral("path"), it.key()},
                                        {QStringLiteral("size"), double(it->size)},
                                        {QStringLiteral("modified"), double(it->modified)},
                                        {QStringLiteral("seconds"), it->seconds}});
        }
        m_file->save(++m_revision, [entries] {
            return QJsonDocument(QJsonObject {{QStringLiteral("lengths"), entries}}).toJson(QJsonDocument::Compact);
        });
    }
    Dispatch::main(this, [this, path, seconds] { Q_EMIT measured(path, seconds); });
}

std::optional<double> MeasuredVideoLengths::length(const QString &asked) const
{
    if (asked.isEmpty())
        return std::nullopt;
    const QString path = QFileInfo(asked).absoluteFilePath();
    Measure measure;
    {
        QMutexLocker lock(&m_mutex);
        const auto known = m_lengths.constFind(path);
        if (known == m_lengths.constEnd())
            return std::nullopt;
        measure = *known;
    }
    const auto file = identity(path);
    if (!file || file->first != measure.size || file->second != measure.modified)
        return std::nullopt;
    return measure.seconds;
}

void MeasuredVideoLengths::waitUntilSaved()
{
    m_file->waitUntilIdle();
}
