#include "Platform/JsonFileStore.h"

#include "Platform/Dispatch.h"
#include "Platform/SafeFile.h"
#include "Platform/StandardPaths.h"
#include "Platform/SystemLog.h"

#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

namespace {

QMutex &defaultReporterMutex()
{
    static QMutex mutex;
    return mutex;
}

JsonFileStore::Reporter &defaultReporter()
{
    static JsonFileStore::Reporter reporter;
    return reporter;
}

void reportThrough(const JsonFileStore::Reporter &own, const QString &message)
{
    if (own) {
        own(message);
        return;
    }
    JsonFileStore::Reporter fallback;
    {
        QMutexLocker lock(&defaultReporterMutex());
        fallback = defaultReporter();
    }
    if (fallback)
        fallback(message);
    else
        SystemLog::write(SystemLog::Level::Error, QStringLiteral("Stores"), message);
}

} // namespace

struct JsonFileStore::Revisions {
    QMutex mutex;
    quint64 written = 0;
    quint64 newestQueued = 0;
};

JsonFileStore::JsonFileStore(const QString &filePath, const QString &queueLabel, Reporter report)
    : m_filePath(filePath)
    , m_report(std::move(report))
    , m_revisions(std::make_shared<Revisions>())
    , m_queue(std::make_unique<SerialQueue>(queueLabel))
{
}

JsonFileStore::~JsonFileStore() = default;

void JsonFileStore::setDefaultReporter(Reporter report)
{
    QMutexLocker lock(&defaultReporterMutex());
    defaultReporter() = std::move(report);
}

void JsonFileStore::report(const QString &message) const
{
    reportThrough(m_report, message);
}

std::optional<QByteArray> JsonFileStore::read()
{
    if (m_filePath.isEmpty())
        return std::nullopt;
    SafeFile::ReadResult result = SafeFile::read(m_filePath, maxFileSize);
    if (result.isOk())
        return std::move(result.data);
    if (result.status != SafeFile::ReadResult::Status::Missing)
        // Starting empty would let the next save replace what could not be read.
        moveAside(result.error);
    return std::nullopt;
}

bool JsonFileStore::moveAside(const QString &why)
{
    if (m_filePath.isEmpty())
        return false;
    const QString name = QFileInfo(m_filePath).fileName();
    const SafeFile::Result moved = SafeFile::moveAside(m_filePath);
    if (moved)
        report(QStringLiteral("%1 %2; kept aside as %3")
                   .arg(name, why, QFileInfo(SafeFile::asideName(m_filePath, 0)).fileName()));
    else
        report(QStringLiteral("%1 %2 and could not be kept aside: %3").arg(name, why, moved.error));
    return bool(moved);
}

void JsonFileStore::save(quint64 revision, std::function<QByteArray()> encode)
{
    if (m_filePath.isEmpty())
        return;
    {
        QMutexLocker lock(&m_revisions->mutex);
        m_revisions->newestQueued = qMax(m_revisions->newestQueued, revision);
    }
    m_queue->async([path = m_filePath, revisions = m_revisions, report = m_report, revision,
                       encode = std::move(encode)] {
        {
            QMutexLocker lock(&revisions->mutex);
            // Older than what is on disk, or a newer snapshot follows on this queue.
            if (revision <= revisions->written || revision < revisions->newestQueued)
                return;
        }
        // Best effort: a folder that cannot be made private (a link the user made, say) is still written to.
        StandardPaths::ensurePrivateDirectory(QFileInfo(path).absolutePath());
        const SafeFile::Result written = SafeFile::write(path, encode());
        if (!written) {
            reportThrough(report, QFileInfo(path).fileName() + QStringLiteral(" could not be saved: ") + written.error);
            return;
        }
        QMutexLocker lock(&revisions->mutex);
        revisions->written = qMax(revisions->written, revision);
    });
}

void JsonFileStore::afterWrites(std::function<void()> work)
{
    if (m_filePath.isEmpty())
        return work();
    m_queue->async(std::move(work));
}

void JsonFileStore::waitUntilIdle()
{
    m_queue->waitUntilIdle();
}

QString JsonFileStore::dateText(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> JsonFileStore::date(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}
