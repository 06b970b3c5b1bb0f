#include "Media/MediaThumbnailCache.h"

#include "Media/ImageDecoder.h"
#include "Media/MemoryImageCache.h"
#include "Media/VideoProbe.h"
#include "Platform/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <charconv>
#include <sys/stat.h>

namespace {

QString shortestDecimal(double value)
{
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

bool isVideoExtension(const QString &extension)
{
    if (extension.isEmpty())
        return false;
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith(QLatin1String("video/"));
}

} // namespace

MediaThumbnailCache &MediaThumbnailCache::shared()
{
    static MediaThumbnailCache instance;
    return instance;
}

MediaThumbnailCache::MediaThumbnailCache()
    : m_cache(std::make_unique<MemoryImageCache>(totalCostLimit, countLimit))
{
}

MediaThumbnailCache::~MediaThumbnailCache() = default;

MemoryImageCache &MediaThumbnailCache::memoryCache()
{
    return *m_cache;
}

std::optional<QString> MediaThumbnailCache::key(const QUrl &url, int maxPixelSize)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
    double modified = 0.0;
    qint64 size = 0;
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
        size = qint64(info.st_size);
    }
    return path + QLatin1Char('|') + shortestDecimal(modified) + QLatin1Char('|') + QString::number(size)
        + QLatin1Char('|') + QString::number(maxPixelSize);
}

std::optional<QImage> MediaThumbnailCache::cachedImage(const QUrl &url, int maxPixelSize)
{
    const std::optional<QString> cacheKey = key(url, maxPixelSize);
    if (!cacheKey)
        return std::nullopt;
    return m_cache->object(*cacheKey);
}

void MediaThumbnailCache::load(const QUrl &url, int maxPixelSize, Completion completion)
{
    const std::optional<QString> cacheKey = key(url, maxPixelSize);
    if (!cacheKey) {
        completion(std::nullopt);
        return;
    }
    if (std::optional<QImage> cached = m_cache->object(*cacheKey)) {
        completion(cached);
        return;
    }
    Dispatch::background([this, path = url.toLocalFile(), maxPixelSize, cacheKey = *cacheKey, completion] {
        std::optional<QImage> thumbnail = makeThumbnail(path, maxPixelSize);
        if (thumbnail)
            m_cache->insert(cacheKey, *thumbnail, MemoryImageCache::pixelCost(*thumbnail));
        Dispatch::main([completion, thumbnail] { completion(thumbnail); });
    });
}

std::optional<QImage> MediaThumbnailCache::makeThumbnail(const QString &path, int maxPixelSize)
{
    if (isVideoExtension(QFileInfo(path).suffix().toLower()))
        return VideoProbe::posterFrame(path, maxPixelSize);
    return ImageDecoder::thumbnail(path, maxPixelSize);
}
