#include "Media/RemoteMediaDiskCache.h"

#include "Core/Logger.h"
#include "Detection/PathDetector.h"
#include "Media/NetworkSession.h"
#include "Platform/Dispatch.h"
#include "Platform/SafeFile.h"
#include "Platform/StandardPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QByteArray kAccept = "image/avif,image/webp,image/apng,image/png,image/*;q=0.8,*/*;q=0.5";

// A name taken from a URL becomes part of a file name: only a short run of letters and digits is safe to use.
bool isUsableExtension(const QString &extension)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]{1,8}$"));
    return pattern.match(extension).hasMatch();
}

} // namespace

RemoteMediaDiskCache &RemoteMediaDiskCache::shared()
{
    static RemoteMediaDiskCache instance;
    return instance;
}

RemoteMediaDiskCache::RemoteMediaDiskCache()
    : m_directory(StandardPaths::caches() + QStringLiteral("/Tobrel/RemoteMedia"))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.tobrel.remote-media-cache")))
    , m_session(std::make_unique<NetworkSession>(downloadRequestTimeoutMs, downloadResourceTimeoutMs))
{
}

RemoteMediaDiskCache::~RemoteMediaDiskCache() = default;

QString RemoteMediaDiskCache::inferredExtension(const QUrl &remote)
{
    const QString path = remote.path(QUrl::FullyDecoded);
    const QString lastComponent = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = lastComponent.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString extension = lastComponent.mid(dot + 1).toLower();
        if (isUsableExtension(extension))
            return extension;
    }
    static const QRegularExpression queryPatterns[] = {
        QRegularExpression(QStringLiteral("(?:^|[&/])(?:format|fm|ext)[=/]([a-z0-9]+)")),
        QRegularExpression(QStringLiteral("(?:^|[&/])(?:format|fm|ext)=([a-z0-9]+)")),
    };
    const QString query = remote.query(QUrl::FullyEncoded).toLower();
    for (const QRegularExpression &pattern : queryPatterns) {
        const QRegularExpressionMatch match = pattern.match(query);
        if (match.hasMatch()) {
            const QString extension = match.captured(1);
            if (isUsableExtension(extension))
                return extension;
        }
    }
    const QString bang = PathDetector::extensionFromBangSuffix(path);
    return isUsableExtension(bang) ? bang : QString();
}

QString RemoteMediaDiskCache::cacheFilePath(const QUrl &remote) const
{
    const QByteArray absolute = remote.toString(QUrl::FullyEncoded).toUtf8();
    QString name = QString::fromLatin1(QCryptographicHash::hash(absolute, QCryptographicHash::Sha256).toHex());
    const QString extension = inferredExtension(remote);
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return m_directory + QLatin1Char('/') + name;
}

void RemoteMediaDiskCache::cachedURL(const QUrl &remote, Completion completion)
{
    const QString path = cacheFilePath(remote);
    m_queue->async([path, completion = std::move(completion)]() mutable {
        std::optional<QUrl> found;
        if (QFileInfo(path).isFile())
            found = QUrl::fromLocalFile(path);
        Dispatch::main([found, completion = std::move(completion)] {
            if (completion)
                completion(found);
        });
    });
}

void RemoteMediaDiskCache::store(const QByteArray &data, const QUrl &remote, Completion completion)
{
    const QString path = cacheFilePath(remote);
    const QString directory = m_directory;
    m_queue->async([data, path, directory, completion = std::move(completion)] {
        std::optional<QUrl> written;
        if (!QDir().mkpath(directory)) {
            Logger::warning(QStringLiteral("RemoteMediaDiskCache: Remote cache write failed: could not create the "
                                           "cache folder"));
        } else if (const SafeFile::Result result = SafeFile::write(path, data); !result) {
            Logger::warning(QStringLiteral("RemoteMediaDiskCache: Remote cache write failed: ") + result.error);
        } else {
            written = QUrl::fromLocalFile(path);
        }
        if (completion)
            completion(written);
    });
}

void RemoteMediaDiskCache::downloadIfNeeded(const QUrl &remote, Completion completion)
{
    auto deliver = [completion = std::move(completion)](std::optional<QUrl> result) mutable {
        Dispatch::main([completion = std::move(completion), result] {
            if (completion)
                completion(result);
        });
    };
    const QString target = cacheFilePath(remote);
    const QString directory = m_directory;
    NetworkSession *session = m_session.get();
    m_queue->async([remote, target, directory, session, deliver = std::move(deliver)]() mutable {
        if (QFileInfo(target).isFile()) {
            deliver(QUrl::fromLocalFile(target));
            return;
        }
        // The body is written next to its final place, so that moving it in is a rename on one file system.
        if (!QDir().mkpath(directory)) {
            Logger::warning(QStringLiteral("RemoteMediaDiskCache: Remote download cache failed: could not create the "
                                           "cache folder"));
            deliver(std::nullopt);
            return;
        }
        NetworkSession::Request request;
        request.url = remote;
        request.headers = {{"User-Agent", "Tobrel/1.0"}, {"Accept", kAccept}};
        request.idleTimeoutMs = downloadRequestTimeoutMs;
        request.downloadFolder = directory;
        session->get(
            request, [target, directory, deliver = std::move(deliver)](NetworkSession::Response response) mutable {
                // Anything but a 2xx answer (an error page, a redirect that was not followed, "not modified") is not
                // the media and must not be kept under its name.
                if (!response.isSuccess() || response.filePath.isEmpty()) {
                    if (!response.filePath.isEmpty())
                        QFile::remove(response.filePath);
                    deliver(std::nullopt);
                    return;
                }
                QDir().mkpath(directory);
                QFile::remove(target);
                if (!QFile::rename(response.filePath, target)) {
                    Logger::warning(QStringLiteral("RemoteMediaDiskCache: Remote download cache failed: could not move "
                                                   "the download into the cache"));
                    QFile::remove(response.filePath);
                    deliver(std::nullopt);
                    return;
                }
                deliver(QUrl::fromLocalFile(target));
            });
    });
}

void RemoteMediaDiskCache::clear()
{
    const QString directory = m_directory;
    m_queue->async([directory] { QDir(directory).removeRecursively(); });
}
