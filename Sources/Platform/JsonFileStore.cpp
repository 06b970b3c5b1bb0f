#include "Platform/JsonFileStore.h"

#include "Platform/Dispatch.h"
#include "Platform/StandardPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool writePrivately(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // Before any byte is written: the temporary file becomes the file, mode included.
    if (!file.setPermissions(privateFile)) {
        *error = QStringLiteral("could not make the file private");
        file.cancelWriting();
        return false;
    }
    if (file.write(data) != data.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

struct JsonFileStore::Revisions {
    QMutex mutex;
    quint64 written = 0;
    quint64 newestQueued = 0;
};

JsonFileStore::JsonFileStore(const QString &filePath, const QString &queueLabel, Reporter reportWriteFailure)
    : m_filePath(filePath)
    , m_reportWriteFailure(std::move(reportWriteFailure))
    , m_revisions(std::make_shared<Revisions>())
    , m_queue(std::make_unique<SerialQueue>(queueLabel))
{
}

JsonFileStore::~JsonFileStore() = default;

std::optional<QByteArray> JsonFileStore::read() const
{
    if (m_filePath.isEmpty())
        return std::nullopt;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

bool JsonFileStore::moveAside()
{
    if (m_filePath.isEmpty() || !QFileInfo::exists(m_filePath))
        return false;
    const QString aside = m_filePath + QStringLiteral(".corrupt");
    QFile::remove(aside);
    if (QFile::rename(m_filePath, aside)) {
        QFile::setPermissions(aside, privateFile);
        return true;
    }
    const std::optional<QByteArray> data = read();
    QString error;
    return data && writePrivately(aside, *data, &error);
}

void JsonFileStore::save(quint64 revision, std::function<QByteArray()> encode)
{
    if (m_filePath.isEmpty())
        return;
    {
        QMutexLocker lock(&m_revisions->mutex);
        m_revisions->newestQueued = qMax(m_revisions->newestQueued, revision);
    }
    m_queue->async([path = m_filePath, revisions = m_revisions, report = m_reportWriteFailure, revision,
                       encode = std::move(encode)] {
        {
            QMutexLocker lock(&revisions->mutex);
            // Older than what is on disk, or a newer snapshot follows on this queue.
            if (revision <= revisions->written || revision < revisions->newestQueued)
                return;
        }
        StandardPaths::ensurePrivateDirectory(QFileInfo(path).absolutePath());
        QString error;
        if (!writePrivately(path, encode(), &error)) {
            if (report)
                report(error);
            return;
        }
        QMutexLocker lock(&revisions->mutex);
        revisions->written = qMax(revisions->written, revision);
    });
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
