#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class MemoryImageCache;

// Small images of local files at a requested maximum pixel size (images decoded upright, videos through their first
// frame), kept in memory under a key of the file's path, modification time, size and the pixel size, so a changed
// file gets a new thumbnail. At most 400 entries and 64 MiB. Get it through shared(); callable from any thread.
// Thumbnails are made on the blocking pool, several at once; loads of one key that miss together each make it.
class MediaThumbnailCache {
public:
    using Completion = std::function<void(std::optional<QImage>)>;

    static MediaThumbnailCache &shared();
    ~MediaThumbnailCache();

    // A URL that is not a file, and a cached thumbnail, complete at once on the calling thread; otherwise the
    // thumbnail is made and the completion runs on the main thread (with nothing when the file cannot be read, which
    // is then tried again at the next load).
    void load(const QUrl &url, int maxPixelSize, Completion completion);
    // The thumbnail already stored for the file at this size, or nothing; makes nothing.
    std::optional<QImage> cachedImage(const QUrl &url, int maxPixelSize);
    // "path|mtime|size|maxPixelSize" for a file URL (mtime in seconds since 1970 as the shortest decimal that reads
    // back the same, always with a point: "1700000000.25", "1700000000.0"); a file that cannot be read gives "0.0"
    // and "0". Nothing for any other URL.
    static std::optional<QString> key(const QUrl &url, int maxPixelSize);

    MemoryImageCache &memoryCache();

    static constexpr int countLimit = 400;
    static constexpr qint64 totalCostLimit = 67108864;

private:
    MediaThumbnailCache();
    static std::optional<QImage> makeThumbnail(const QString &path, int maxPixelSize);

    std::unique_ptr<MemoryImageCache> m_cache;
};
