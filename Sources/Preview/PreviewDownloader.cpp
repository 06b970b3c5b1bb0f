#include "Preview/PreviewDownloader.h"

#include "Preview/DownloadDestination.h"

#include "Platform/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <cerrno>

Q_LOGGING_CATEGORY(lcPreviewDownload, "com.tobrel.preview.download")

namespace {

constexpr int idleTimeoutMs = 60 * 1000;
constexpr int totalTimeoutMs = 24 * 60 * 60 * 1000;
// Another download may take the chosen name between the check and the move; the next free name is tried then.
constexpr int moveAttempts = 8;

std::optional<QString> keep(const NetworkSession::Response &response, const QString &folder, const QUrl &url)
{
    if (!response.isSuccess() || response.filePath.isEmpty()) {
        if (!response.filePath.isEmpty())
            QFile::remove(response.filePath);
        qCInfo(lcPreviewDownload) << "download failed, status" << response.status << response.errorText;
        return std::nullopt;
    }
    const QString name = DownloadDestination::fileName(url);
    for (int attempt = 0; attempt < moveAttempts; ++attempt) {
        const QString destination = DownloadDestination::unique(folder, name);
        if (destination.isEmpty())
            break;
        if (DownloadDestination::moveWithoutReplacing(response.filePath, destination))
            return destination;
        if (errno != EEXIST)
            break;
    }
    QFile::remove(response.filePath);
    qCWarning(lcPreviewDownload) << "could not move the download into place";
    return std::nullopt;
}

} // namespace

PreviewDownloader::PreviewDownloader(const QString &folder, qint64 keepFreeBytes)
    : m_folder(folder)
    , m_keepFreeBytes(keepFreeBytes)
    , m_session(idleTimeoutMs, totalTimeoutMs)
{
}

void PreviewDownloader::download(const QUrl &url, QObject *context,
                                 std::function<void(std::optional<QString>)> completion)
{
    QElapsedTimer started;
    started.start();
    QPointer<QObject> guard(context);
    // Runs off the application's thread: the guard is only read once back on the application's thread.
    const auto finish = [guard, started, completion](std::optional<QString> saved) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, started, completion, saved] {
                if (!guard)
                    return;
                const int delay = std::max<qint64>(minimumDurationMs - started.elapsed(), 0);
                QTimer::singleShot(delay, guard.data(), [completion, saved] { completion(saved); });
            },
            Qt::QueuedConnection);
    };

    // Looking up (and making) the folder is file work too: it happens on the blocking-work pool.
    Dispatch::background([finish, url, folder = m_folder, keepFreeBytes = m_keepFreeBytes, session = m_session]() mutable {
        const QString target = folder.isEmpty() ? DownloadDestination::downloadsFolder() : folder;
        if (target.isEmpty()) {
            finish(std::nullopt);
            return;
        }
        NetworkSession::Request request;
        request.url = url;
        request.downloadFolder = target;
        request.keepFreeBytes = keepFreeBytes;
        session.get(request, [finish, target, url](NetworkSession::Response response) {
            Dispatch::background([finish, response, target, url] { finish(keep(response, target, url)); });
        });
    });
}
