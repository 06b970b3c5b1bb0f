#include "Media/MeasuredVideoLengths.h"

#include "Platform/Dispatch.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <cmath>

namespace {

// The file's identity for a measure: its size and modification time, read without following a link (the path's own
// entry is what was played).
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
    static auto *lengths = new MeasuredVideoLengths();
    return *lengths;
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
        m_lengths.insert(path, Measure {file->first, file->second, seconds});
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
