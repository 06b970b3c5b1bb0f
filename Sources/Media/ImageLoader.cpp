#include "Media/ImageLoader.h"

#include "Core/Logger.h"
#include "Media/DecodeLimiter.h"
#include "Media/DesktopThumbnails.h"
#include "Media/ImageDecoder.h"
#include "Media/MemoryImageCache.h"
#include "Media/NetworkSession.h"
#include "Media/RemoteMediaDiskCache.h"
#include "Media/VideoProbe.h"
#include "Media/VideoThumbnailSource.h"
#include "Platform/Dispatch.h"
#include "Platform/RegularFile.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <atomic>

namespace {

using ImageCompletion = ImageLoader::ImageCompletion;

const QByteArray kAccept = "image/avif,image/webp,image/apng,image/png,image/*;q=0.8,*/*;q=0.5";

// Remote downloads in flight, by URL, with the completions waiting for each, in the order they asked.
struct RemoteLoads {
    QMutex mutex;
    QHash<QString, QList<ImageCompletion>> waiting;
};

QMutex g_thumbnailSourceMutex;
std::shared_ptr<VideoThumbnailSource> g_thumbnailSource;

QString cacheKey(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

void deliver(const ImageCompletion &completion, std::optional<QImage> image)
{
    Dispatch::main([completion, image = std::move(image)] { completion(image); });
}

std::optional<qint64> fileSizeAt(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.size();
}

// A preview on its way, shared by every request for it while it runs. Its own decode draws a drawing (SVG) only when
// no whole drawing of the same file answers it: the helper then reads the file once for both.
struct PreviewLoad {
    QList<ImageCompletion> waiting; // in the order they asked
    bool drawing = false;           // its own drawing has begun
    bool byWhole = false;           // a whole drawing of the file answers it; its own decode gives way
    bool settled = false;
};

// Guards every PreviewLoad and the loaders' lists of them.
QMutex g_previewMutex;

} // namespace

struct ImageLoader::State {
    MemoryImageCache imageCache {ImageLoader::maxCacheSize};
    MemoryImageCache videoThumbnailCache {ImageLoader::maxVideoThumbnailCacheSize};
    MemoryImageCache originalImageCache {ImageLoader::maxOriginalCacheSize};
    std::shared_ptr<DecodeLimiter> limiter = DecodeLimiter::create(ImageLoader::maxConcurrentDecodes);
    std::shared_ptr<RemoteLoads> remoteLoads = std::make_shared<RemoteLoads>();
    std::atomic<int> remoteTimeoutMs {int(ImageLoader::defaultRemoteTimeout * 1000)};
    QMutex sessionMutex;
    std::shared_ptr<NetworkSession> session;
    mutable QMutex refusalMutex;
    QHash<QString, PictureHelper::Refusal> refusals; // by path
    QHash<QString, std::shared_ptr<PreviewLoad>> previews; // local previews on their way, by key (g_previewMutex)

    // Joins the preview on its way for `key`, else starts a list for it; says whether the caller must start its
    // decode. `byWhole`: a whole drawing asked for with it answers it, unless its own drawing has begun.
    std::shared_ptr<PreviewLoad> joinPreview(const QString &key, ImageCompletion completion, bool byWhole,
                                             bool *start)
    {
        QMutexLocker lock(&g_previewMutex);
        std::shared_ptr<PreviewLoad> &load = previews[key];
        *start = !load;
        if (!load)
            load = std::make_shared<PreviewLoad>();
        load->waiting.append(std::move(completion));
        if (byWhole && !load->drawing)
            load->byWhole = true;
        return load;
    }

    // A whole drawing of `key` takes the preview on its way when that has not begun to draw itself.
    std::shared_ptr<PreviewLoad> adoptPreview(const QString &key)
    {
        QMutexLocker lock(&g_previewMutex);
        const std::shared_ptr<PreviewLoad> load = previews.value(key);
        if (!load || load->drawing || load->settled)
            return nullptr;
        load->byWhole = true;
        return load;
    }

    void noteRefusal(const QString &path, std::optional<PictureHelper::Refusal> refusal)
    {
        QMutexLocker lock(&refusalMutex);
        if (refusal)
            refusals.insert(path, *refusal);
        else
            refusals.remove(path);
    }

    std::shared_ptr<NetworkSession> remoteSession()
    {
        QMutexLocker lock(&sessionMutex);
        if (!session)
            session = std::make_shared<NetworkSession>(remoteTimeoutMs, remoteTimeoutMs);
        return session;
    }

    void cacheOriginal(const QString &key, const QImage &image)
    {
        originalImageCache.insert(key, image, MemoryImageCache::pixelCost(image));
    }

    void cachePreview(const QString &key, const QImage &image)
    {
        imageCache.insert(key, image, MemoryImageCache::pixelCost(image));
    }

    // Reduces an image to preview size, caches that and returns it.
    QImage makePreview(const QString &key, const QImage &image)
    {
        const QImage preview = ImageDecoder::resized(image, ImageLoader::previewMaxPixel);
        cachePreview(key, preview);
        return preview;
    }
};

namespace {

using State = ImageLoader::State;
using WeakState = std::weak_ptr<State>;

// Drawings the picture helper makes (SVG) wait for a helper there, never in a loader's slots: a queue of hostile
// drawings would otherwise hold up every JPEG behind it. The queue is the program's, as the helpers are: as many
// small drawings at once as helpers run them, the rest waiting without holding a thread. A picture at full size is
// one a user opened and waits for: it goes straight to the helpers, where it goes first.
std::shared_ptr<DecodeLimiter> drawingLimiter()
{
    static std::shared_ptr<DecodeLimiter> limiter = DecodeLimiter::create(2);
    return limiter;
}

// Whether a preview's own decode may draw its drawing: not when a whole drawing of the file answers it.
bool mayDrawPreview(const std::shared_ptr<PreviewLoad> &load)
{
    QMutexLocker lock(&g_previewMutex);
    if (load->byWhole)
        return false;
    load->drawing = true;
    return true;
}

// Hands the preview made of `image` (nothing: none) to everyone waiting for `load`, once.
void settlePreview(const WeakState &weak, const QString &key, const std::shared_ptr<PreviewLoad> &load,
                   const std::optional<QImage> &image)
{
    {
        QMutexLocker lock(&g_previewMutex);
        if (load->settled)
            return;
    }
    std::shared_ptr<State> state = weak.lock();
    const std::optional<QImage> preview
        = image && state ? std::optional<QImage>(state->makePreview(key, *image)) : std::nullopt;
    QList<ImageCompletion> waiting;
    {
        QMutexLocker lock(&g_previewMutex);
        if (load->settled)
            return;
        load->settled = true;
        waiting.swap(load->waiting);
        if (state && state->previews.value(key) == load)
            state->previews.remove(key);
    }
    for (const ImageCompletion &completion : waiting)
        deliver(completion, preview);
}

// What a decode shares with a preview of the same item: a whole decode (no maxPixel) of a drawing takes the preview
// on its way for `key` and answers it from the same reading; a preview decode gives `preview` way to such a whole.
struct PreviewSharing {
    QString key;
    std::shared_ptr<PreviewLoad> preview;
};

// The decoding chain for a file: the single-image decode (reduced to maxPixel when given), else the whole file,
// both within the loader's decode limit (a drawing within the helpers' own); then, outside it, the thumbnail the
// desktop already made for the file. The completion runs on the decoding thread.
void decodeLocalImage(const WeakState &weak, const QString &path, int fallbackDimension, std::optional<int> maxPixel,
    ImageCompletion completion, const PreviewSharing &sharing = {})
{
    std::shared_ptr<DecodeLimiter> limiter;
    if (std::shared_ptr<State> state = weak.lock())
        limiter = state->limiter;
    if (!limiter) {
        Dispatch::background([completion] { completion(std::nullopt); });
        return;
    }
    auto result = std::make_shared<std::optional<QImage>>();
    auto drawn = std::make_shared<bool>(false);
    auto yielded = std::make_shared<bool>(false);
    auto adopted = std::make_shared<std::shared_ptr<PreviewLoad>>();
    const auto decode = [weak, path, maxPixel, result, drawn, yielded, adopted, sharing] {
        if (weak.expired())
            return;
        if (*drawn && sharing.preview && !mayDrawPreview(sharing.preview)) {
            *yielded = true;
            return;
        }
        if (*drawn && !maxPixel && !sharing.key.isEmpty()) {
            if (std::shared_ptr<State> state = weak.lock())
                *adopted = state->adoptPreview(sharing.key);
        }
        const ImageDecoder::Source source = ImageDecoder::Source::file(path);
        if (const std::shared_ptr<PreviewLoad> preview = *adopted) {
            *result = ImageDecoder::drawWithPreview(source, ImageLoader::previewMaxPixel,
                [weak, key = sharing.key, preview](const QImage &image) { settlePreview(weak, key, preview, image); });
        } else {
            *result = ImageDecoder::decodeSingle(source, maxPixel);
        }
        const std::optional<PictureHelper::Refusal> refusal
            = *result ? std::nullopt : ImageDecoder::drawingRefusal(path);
        if (!*result && !refusal)
            *result = ImageDecoder::decodeWhole(source, maxPixel);
        if (std::shared_ptr<State> state = weak.lock())
            state->noteRefusal(path, *result ? std::nullopt : refusal);
    };
    const auto finish = [weak, path, fallbackDimension, maxPixel, result, yielded, adopted, sharing, completion] {
        // A whole drawing of the file answers this preview.
        if (*yielded)
            return;
        std::optional<QImage> image = *result;
        if (!image && !weak.expired()) {
            image = DesktopThumbnails::lookup(path, fallbackDimension);
            if (!image)
                Logger::info(QStringLiteral("ImageLoader: Thumbnail fallback failed for ")
                    + Logger::redact(QFileInfo(path).fileName())
                    + QStringLiteral(": no thumbnail in the desktop's thumbnail cache"));
        }
        // A preview still on its way when the whole is in is made of the whole (a drawing's whole may have come
        // without one, a raster's before its reduced decode), before the whole is handed on. A whole that failed
        // leaves a preview it did not take to its own decode: a reduced decode may succeed where the whole did not.
        if (!maxPixel && !sharing.key.isEmpty()) {
            std::shared_ptr<PreviewLoad> preview = *adopted;
            if (!preview && image)
                if (std::shared_ptr<State> state = weak.lock())
                    preview = state->adoptPreview(sharing.key);
            if (preview)
                settlePreview(weak, sharing.key, preview, image);
        }
        completion(image);
    };
    limiter->submit(
        [weak, path, decode, drawn] {
            if (weak.expired())
                return;
            *drawn = ImageDecoder::isDrawnByHelper(ImageDecoder::Source::file(path));
            if (!*drawn)
                decode();
        },
        [maxPixel, decode, finish, drawn] {
            if (!*drawn) {
                finish();
                return;
            }
            if (!maxPixel) {
                Dispatch::background([decode, finish] {
                    decode();
                    finish();
                });
                return;
            }
            drawingLimiter()->submit(decode, finish);
        });
}

// The preview of a local file; a request for one already on its way joins it. `byWhole`: the whole picture is asked
// for with it, and a drawing's whole answers it from the same reading.
void loadLocalImage(const std::shared_ptr<State> &state, const QUrl &url, const QString &key,
                    ImageCompletion completion, bool byWhole = false)
{
    bool start = false;
    const std::shared_ptr<PreviewLoad> load = state->joinPreview(key, std::move(completion), byWhole, &start);
    if (!start)
        return;
    const WeakState weak = state;
    decodeLocalImage(weak, url.toLocalFile(), ImageLoader::previewFallbackDimension, ImageLoader::previewMaxPixel,
        [weak, key, load](std::optional<QImage> image) { settlePreview(weak, key, load, image); }, {key, load});
}

// What a finished download hands to a request: a preview is made and cached on the pool; a preview request gets
// it, a full-resolution request gets the full image.
ImageCompletion downloadContinuation(const WeakState &weak, const QString &key, bool fullResolution,
                                     ImageCompletion completion)
{
    return [weak, key, fullResolution, completion](std::optional<QImage> image) {
        if (!image || weak.expired()) {
            completion(std::nullopt);
            return;
        }
        Dispatch::background([weak, key, fullResolution, completion, image = *image] {
            std::shared_ptr<State> state = weak.lock();
            if (!state) {
                deliver(completion, std::nullopt);
                return;
            }
            const QImage preview = state->makePreview(key, image);
            deliver(completion, fullResolution ? image : preview);
        });
    };
}

// The one download of a remote image, shared by every request for the URL while it runs. Waiting completions are
// called together in one main-thread call, in the order they asked.
void loadRemoteOriginal(const WeakState &weak, const QUrl &url, const QString &key, ImageCompletion completion)
{
    std::shared_ptr<State> state = weak.lock();
    if (!state) {
        completion(std::nullopt);
        return;
    }
    if (std::optional<QImage> cached = state->originalImageCache.object(key)) {
        completion(cached);
        return;
    }
    std::shared_ptr<RemoteLoads> loads = state->remoteLoads;
    {
        QMutexLocker lock(&loads->mutex);
        auto it = loads->waiting.find(key);
        if (it != loads->waiting.end()) {
            it->append(completion);
            return;
        }
        loads->waiting.insert(key, {completion});
    }
    auto finish = [loads, key](std::optional<QImage> image) {
        QList<ImageCompletion> waiting;
        {
            QMutexLocker lock(&loads->mutex);
            waiting = loads->waiting.take(key);
        }
        Dispatch::main([waiting, image] {
            for (const ImageCompletion &waiter : waiting)
                waiter(image);
        });
    };

    NetworkSession::Request request;
    request.url = url;
    request.headers = {{"User-Agent", "Tobrel/1.0"}, {"Accept", kAccept}};
    request.idleTimeoutMs = state->remoteTimeoutMs;
    request.totalTimeoutMs = state->remoteTimeoutMs;
    // Counted while the body arrives, so an oversized answer is cut off at the limit instead of read to its end.
    request.maxBytes = ImageLoader::maxRemoteImageBytes;
    std::shared_ptr<NetworkSession> session = state->remoteSession();
    state.reset();
    session->get(request, [weak, url, key, finish](NetworkSession::Response response) {
        if (response.tooLarge) {
            finish(std::nullopt);
            return;
        }
        const QString shownURL = Logger::redact(url.toString(QUrl::FullyEncoded));
        if (!response.errorText.isEmpty()) {
            Logger::warning(QStringLiteral("ImageLoader: Remote image request failed: ") + shownURL
                + QStringLiteral(" \u2014 ") + response.errorText);
            finish(std::nullopt);
            return;
        }
        // Only a 2xx answer is the image; an error page or an unfollowed redirect is neither decoded nor cached.
        if (response.status < 200 || response.status >= 300) {
            Logger::warning(QStringLiteral("ImageLoader: Remote image HTTP %1: ").arg(response.status) + shownURL);
            finish(std::nullopt);
            return;
        }
        if (response.data.isEmpty()) {
            Logger::warning(QStringLiteral("ImageLoader: Remote image request failed: ") + shownURL
                + QStringLiteral(" \u2014 no data"));
            finish(std::nullopt);
            return;
        }
        Dispatch::background([weak, url, key, finish, data = response.data] {
            const ImageDecoder::Source source = ImageDecoder::Source::bytes(data);
            std::optional<QImage> image = ImageDecoder::decodeSingle(source, std::nullopt);
            if (!image)
                image = ImageDecoder::decodeWhole(source);
            if (image) {
                RemoteMediaDiskCache::shared().store(data, url);
                if (std::shared_ptr<State> state = weak.lock())
                    state->cacheOriginal(key, *image);
                finish(image);
                return;
            }
            // Bytes that no reader takes from memory are kept anyway: read as a file, the desktop's thumbnail may
            // still show them.
            RemoteMediaDiskCache::shared().store(data, url, [weak, key, finish](std::optional<QUrl> file) {
                if (!file) {
                    finish(std::nullopt);
                    return;
                }
                decodeLocalImage(weak, file->toLocalFile(), ImageLoader::fullResolutionFallbackDimension, std::nullopt,
                    [weak, key, finish](std::optional<QImage> image) {
                        if (image) {
                            if (std::shared_ptr<State> state = weak.lock())
                                state->cacheOriginal(key, *image);
                        }
                        finish(image);
                    });
            });
        });
    });
}

// A remote image: the disk cache's copy when it decodes, else the network.
void loadRemoteCachedImage(
    const WeakState &weak, const QUrl &url, const QString &key, bool fullResolution, ImageCompletion completion)
{
    RemoteMediaDiskCache::shared().cachedURL(
        url, [weak, url, key, fullResolution, completion](std::optional<QUrl> cached) {
            if (weak.expired()) {
                completion(std::nullopt);
                return;
            }
            auto download = [weak, url, key, fullResolution, completion] {
                loadRemoteOriginal(weak, url, key,
                    downloadContinuation(weak, key, fullResolution, completion));
            };
            if (!cached) {
                download();
                return;
            }
            Dispatch::background([weak, path = cached->toLocalFile(), key, fullResolution, completion, download] {
                const ImageDecoder::Source source = ImageDecoder::Source::file(path);
                const std::optional<int> maxPixel
                    = fullResolution ? std::nullopt : std::optional<int>(ImageLoader::previewMaxPixel);
                std::optional<QImage> image = ImageDecoder::decodeSingle(source, maxPixel);
                if (!image)
                    image = ImageDecoder::decodeWhole(source, maxPixel);
                std::shared_ptr<State> state = weak.lock();
                if (!state) {
                    deliver(completion, std::nullopt);
                    return;
                }
                if (!image) {
                    // A damaged copy does not fail the request: the image is fetched again.
                    Dispatch::main(download);
                    return;
                }
                if (fullResolution) {
                    state->cacheOriginal(key, *image);
                    deliver(completion, image);
                } else {
                    deliver(completion, state->makePreview(key, *image));
                }
            });
        });
}

void loadImageWith(const std::shared_ptr<State> &state, const QUrl &url, ImageCompletion completion)
{
    const QString key = cacheKey(url);
    if (std::optional<QImage> cached = state->imageCache.object(key)) {
        completion(cached);
        return;
    }
    if (url.isLocalFile())
        loadLocalImage(state, url, key, std::move(completion));
    else
        loadRemoteCachedImage(state, url, key, false, std::move(completion));
}

void probeVideo(const QUrl &url, std::function<void(std::optional<QSizeF>, std::optional<double>)> completion)
{
    Dispatch::background([url, completion] {
        const VideoProbe::Result result = VideoProbe::probe(url);
        Dispatch::main([completion, result] { completion(result.size, result.duration); });
    });
}

// One batch: the walk holds one count of its own until it has started every item, so the completion can only be
// scheduled after the walk and after the last report.
struct Batch {
    ImageLoader::ProgressHandler onProgress;
    std::function<void()> onComplete;
    std::atomic<int> pending {1};

    void leave(const std::shared_ptr<Batch> &self)
    {
        if (pending.fetch_sub(1) == 1)
            Dispatch::main([self] { self->onComplete(); });
    }
};

void loadItem(const WeakState &weak, DetectedPath::Kind kind, MediaInfo info, int index,
    std::function<void(int, std::optional<LoadedMedia>)> report)
{
    using Case = DetectedPath::Kind;
    switch (kind) {
    case Case::localImage:
    case Case::remoteImage: {
        std::shared_ptr<State> state = weak.lock();
        if (!state) {
            report(index, std::nullopt);
            return;
        }
        const QString key = cacheKey(info.url());
        loadImageWith(state, info.url(), [weak, info, index, report, key](std::optional<QImage> image) mutable {
            if (!image) {
                report(index, std::nullopt);
                return;
            }
            std::optional<QImage> original;
            if (std::shared_ptr<State> state = weak.lock())
                original = state->originalImageCache.object(key);
            info.dimensions = (original ? *original : *image).deviceIndependentSize();
            report(index, LoadedMedia::image(*image, info));
        });
        return;
    }
    case Case::localVideo:
    case Case::remoteVideo:
        probeVideo(
            info.url(), [info, index, report](std::optional<QSizeF> size, std::optional<double> duration) mutable {
                if (!size) {
                    report(index, std::nullopt);
                    return;
                }
                info.dimensions = size;
                info.duration = duration;
                report(index, LoadedMedia::video(info.url(), *size, info));
            });
        return;
    default:
        report(index, LoadedMedia::openable(info));
        return;
    }
}

} // namespace

ImageLoader::ImageLoader()
    : d(std::make_shared<State>())
{
}

ImageLoader::~ImageLoader() = default;

std::optional<PictureHelper::Refusal> ImageLoader::drawingRefusal(const QUrl &url) const
{
    if (!url.isLocalFile())
        return std::nullopt;
    QMutexLocker lock(&d->refusalMutex);
    const auto found = d->refusals.constFind(url.toLocalFile());
    return found == d->refusals.constEnd() ? std::nullopt : std::optional(*found);
}

MemoryImageCache &ImageLoader::imageCache()
{
    return d->imageCache;
}

MemoryImageCache &ImageLoader::videoThumbnailCache()
{
    return d->videoThumbnailCache;
}

MemoryImageCache &ImageLoader::originalImageCache()
{
    return d->originalImageCache;
}

void ImageLoader::setRemoteTimeout(double seconds)
{
    d->remoteTimeoutMs = qMax(1, int(seconds * 1000));
}

void ImageLoader::setVideoThumbnailSource(std::shared_ptr<VideoThumbnailSource> source)
{
    QMutexLocker lock(&g_thumbnailSourceMutex);
    g_thumbnailSource = std::move(source);
}

std::shared_ptr<VideoThumbnailSource> ImageLoader::videoThumbnailSource()
{
    QMutexLocker lock(&g_thumbnailSourceMutex);
    return g_thumbnailSource;
}

void ImageLoader::loadMedia(
    const QList<DetectedPath> &paths, ProgressHandler onProgress, std::function<void()> onComplete)
{
    if (paths.isEmpty()) {
        onComplete();
        return;
    }
    auto batch = std::make_shared<Batch>();
    batch->onProgress = std::move(onProgress);
    batch->onComplete = std::move(onComplete);
    // Each report is its own main-thread call: progress first, then the item's share of the batch is released.
    auto report = [batch](int index, std::optional<LoadedMedia> result) {
        Dispatch::main([batch, index, result = std::move(result)] {
            batch->onProgress(index, result);
            batch->leave(batch);
        });
    };
    const WeakState weak = d;
    for (int index = 0; index < paths.size(); ++index) {
        const DetectedPath &path = paths[index];
        std::optional<MediaInfo> info = MediaInfo::from(path);
        if (!info)
            continue;
        batch->pending.fetch_add(1);
        if (info->isLocal()) {
            Dispatch::background([weak, kind = path.kind(), info = *info, index, report]() mutable {
                // A FIFO, device or socket would hang whatever opened it (a decoder, ffprobe): never an item.
                const QString file = info.url().toLocalFile();
                if (!RegularFile::isValidPath(file)
                    || (QFileInfo::exists(file) && !RegularFile::isRegular(file) && !RegularFile::isFolder(file))) {
                    Logger::info(QStringLiteral("ImageLoader: not a regular file: ") + Logger::redact(file));
                    report(index, std::nullopt);
                    return;
                }
                if (!weak.expired())
                    info.fileSize = fileSizeAt(file);
                loadItem(weak, kind, info, index, report);
            });
        } else {
            loadItem(weak, path.kind(), *info, index, report);
        }
    }
    batch->leave(batch);
}

void ImageLoader::loadImage(const QUrl &url, ImageCompletion completion)
{
    loadImageWith(d, url, std::move(completion));
}

void ImageLoader::loadFullResolutionImage(const QUrl &url, ImageCompletion completion)
{
    const QString key = cacheKey(url);
    if (std::optional<QImage> cached = d->originalImageCache.object(key)) {
        completion(cached);
        return;
    }
    const WeakState weak = d;
    if (!url.isLocalFile()) {
        loadRemoteCachedImage(weak, url, key, true, std::move(completion));
        return;
    }
    decodeLocalImage(weak, url.toLocalFile(), fullResolutionFallbackDimension, std::nullopt,
        [weak, key, completion](std::optional<QImage> image) {
            std::shared_ptr<State> state = weak.lock();
            if (!image || !state) {
                deliver(completion, std::nullopt);
                return;
            }
            state->cacheOriginal(key, *image);
            deliver(completion, image);
        },
        {key, nullptr});
}

void ImageLoader::loadPreviewAndFullResolution(const QUrl &url, ImageCompletion preview, ImageCompletion completion)
{
    const QString key = cacheKey(url);
    if (url.isLocalFile() && !d->imageCache.contains(key) && !d->originalImageCache.contains(key))
        loadLocalImage(d, url, key, std::move(preview), true);
    else
        loadImage(url, std::move(preview));
    loadFullResolutionImage(url, std::move(completion));
}

void ImageLoader::loadVideoThumbnail(const QUrl &url, ImageCompletion completion)
{
    const QString key = cacheKey(url);
    if (std::optional<QImage> cached = d->videoThumbnailCache.object(key)) {
        deliver(completion, cached);
        return;
    }
    std::shared_ptr<VideoThumbnailSource> source;
    {
        QMutexLocker lock(&g_thumbnailSourceMutex);
        source = g_thumbnailSource;
    }
    if (!source) {
        deliver(completion, std::nullopt);
        return;
    }
    const WeakState weak = d;
    source->makeThumbnail(url, [weak, key, completion](std::optional<QImage> frame) {
        if (frame) {
            if (std::shared_ptr<State> state = weak.lock())
                state->videoThumbnailCache.insert(key, *frame, videoThumbnailCost);
        }
        deliver(completion, frame);
    });
}

void ImageLoader::loadTechnicalMetadata(const QUrl &url, std::function<void(ImageTechnicalMetadata)> completion)
{
    Dispatch::background([url, completion] {
        const ImageTechnicalMetadata metadata
            = url.isLocalFile() ? ImageDecoder::technicalMetadata(url.toLocalFile()) : ImageTechnicalMetadata();
        Dispatch::main([completion, metadata] { completion(metadata); });
    });
}

void ImageLoader::loadFileSize(const QUrl &url, std::function<void(std::optional<qint64>)> completion)
{
    const WeakState weak = d;
    Dispatch::background([weak, url, completion] {
        std::optional<qint64> size;
        if (!weak.expired())
            size = fileSizeAt(url.toLocalFile());
        Dispatch::main([completion, size] { completion(size); });
    });
}

void ImageLoader::release(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        const QString key = cacheKey(url);
        d->originalImageCache.remove(key);
        d->imageCache.remove(key);
    }
}

void ImageLoader::clearCache()
{
    d->imageCache.clear();
    d->videoThumbnailCache.clear();
    d->originalImageCache.clear();
    RemoteMediaDiskCache::shared().clear();
}
