#pragma once

#include "Media/NetworkSession.h"
#include "Platform/DiskSpace.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// Saves remote preview items into the Downloads folder. The body streams into a hidden file beside its destination;
// only a 2xx reply that arrived whole is moved to a cleaned, unused name, so a failure leaves nothing behind. A body
// that would leave the disk with less than `keepFreeBytes` free fails as soon as that is known. The body is written
// on the download thread and the name is chosen on the blocking-work pool, never on the shared network thread. The
// result reaches the caller no sooner than half a second after the start, so the downloading look never flickers.
class PreviewDownloader {
public:
    // An empty folder means the user's Downloads folder, looked up (and made) for each download.
    explicit PreviewDownloader(const QString &folder = {}, qint64 keepFreeBytes = DiskSpace::downloadReserve);

    // `context` lives on the application thread; `completion` runs there with the saved file's path, or nothing on failure; never when
    // `context` is gone by then (the download itself runs on and its file stays).
    void download(const QUrl &url, QObject *context, std::function<void(std::optional<QString>)> completion);

    static constexpr int minimumDurationMs = 500;

private:
    QString m_folder;
    qint64 m_keepFreeBytes;
    NetworkSession m_session;
};
