#pragma once

#include "Detection/DetectedPath.h"
#include "Media/MediaInfo.h"
#include "Media/PictureHelper.h"

#include <QImage>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class MemoryImageCache;
class VideoThumbnailSource;

// The media loader: turns detected paths into loaded items, decodes images at preview size (longest side 800) and at
// full resolution, fetches remote images once however many ask, probes videos, and keeps three in-memory caches
// (previews 50 MiB, video thumbnails 24 MiB, full-resolution images 300 MiB, all counted in pixels). Not a
// singleton: the application core makes one and hands it to the windows it opens; each loader has its own caches and
// lets at most two of its local decodes run at once.
//
// Call it on the main thread. Completions arrive on the main thread in a later turn of the event loop, except that
// a memory-cache hit of loadImage() and loadFullResolutionImage() and an empty loadMedia() list complete at once on
// the calling thread. Work still running when the loader is destroyed ends with nothing and caches nothing.
class ImageLoader {
public:
    using ImageCompletion = std::function<void(std::optional<QImage>)>;
    using ProgressHandler = std::function<void(int index, std::optional<LoadedMedia> result)>;

    ImageLoader();
    ~ImageLoader();
    ImageLoader(const ImageLoader &) = delete;
    ImageLoader &operator=(const ImageLoader &) = delete;

    // Loads every entry at once and reports each as it ends: onProgress(position in the list, result or nothing for
    // a failure), in the order the items finish, then onComplete once. Unresolved and invalid entries are skipped
    // and never reported.
    void loadMedia(const QList<DetectedPath> &paths, ProgressHandler onProgress, std::function<void()> onComplete);
    // The preview image (longest side at most 800) of a file or a remote image.
    void loadImage(const QUrl &url, ImageCompletion completion);
    // The full-resolution image of a file or a remote image.
    void loadFullResolutionImage(const QUrl &url, ImageCompletion completion);
    // Both, as a window asks for the picture it shows: the preview first. A drawing (SVG) is read once for both:
    // the picture helper draws the preview, then the whole. A preview of the same item asked for meanwhile (by
    // loadImage) joins the one on its way, and a whole drawing takes a preview still waiting to be drawn the same
    // way.
    void loadPreviewAndFullResolution(const QUrl &url, ImageCompletion preview, ImageCompletion completion);
    // A still of a video (see VideoThumbnailSource); always completes in a later turn on the main thread.
    void loadVideoThumbnail(const QUrl &url, ImageCompletion completion);
    void loadTechnicalMetadata(const QUrl &url, std::function<void(ImageTechnicalMetadata)> completion);
    void loadFileSize(const QUrl &url, std::function<void(std::optional<qint64>)> completion);
    // Drops these items' full-resolution pictures and previews from the memory caches: the window that showed them
    // has closed, and nothing else holds them for long (the next press of the same items decodes them again).
    void release(const QList<QUrl> &urls);
    // Why the picture helper did not draw this file the last time this loader asked it (for the window to say in
    // words); nothing when it drew it or was not asked. Answers from memory, without touching the file.
    std::optional<PictureHelper::Refusal> drawingRefusal(const QUrl &url) const;
    // Empties the three memory caches and the remote media disk cache.
    void clearCache();

    MemoryImageCache &imageCache();
    MemoryImageCache &videoThumbnailCache();
    MemoryImageCache &originalImageCache();

    // How long one remote image fetch may take, idle or in all (10 s unless changed).
    void setRemoteTimeout(double seconds);

    // The process-wide provider of video stills, registered by the video component at start-up.
    static void setVideoThumbnailSource(std::shared_ptr<VideoThumbnailSource> source);
    static std::shared_ptr<VideoThumbnailSource> videoThumbnailSource();

    static constexpr qint64 maxCacheSize = 52428800;
    static constexpr qint64 maxVideoThumbnailCacheSize = 25165824;
    static constexpr qint64 maxOriginalCacheSize = 314572800;
    static constexpr qint64 videoThumbnailCost = 320 * 240 * 4;
    static constexpr int previewMaxPixel = 800;
    static constexpr int previewFallbackDimension = 1600;
    static constexpr int fullResolutionFallbackDimension = 4096;
    static constexpr int maxConcurrentDecodes = 2;
    static constexpr qint64 maxRemoteImageBytes = 52428800;
    static constexpr double defaultRemoteTimeout = 10.0;

    // The caches and in-flight state, shared with work still running (which holds it weakly).
    struct State;

private:
    std::shared_ptr<State> d;
};
