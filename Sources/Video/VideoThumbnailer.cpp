#include "Video/VideoThumbnailer.h"

#include "Media/DecodeLimiter.h"
#include "Media/RemoteMediaDiskCache.h"
#include "Media/VideoProbe.h"
#include "Platform/Dispatch.h"
#include "Platform/GStreamerStill.h"
#include "Platform/RegularFile.h"
#include "Video/FFmpegTools.h"

#include <QFileInfo>

namespace {

using Completion = std::function<void(std::optional<QImage>)>;
using Step = VideoThumbnailer::Step;

// One still from one source, on the frame-grab limit; the answer arrives on the main thread.
void grab(const QUrl &url, bool native, Completion answer)
{
    // The still helper reads local files only; a FIFO, a socket or a device no reader may open.
    if ((!native && !url.isLocalFile()) || (url.isLocalFile() && RegularFile::isSpecial(url.toLocalFile()))) {
        Dispatch::main([answer] { answer(std::nullopt); });
        return;
    }
    auto result = std::make_shared<std::optional<QImage>>();
    const QSize box(VideoThumbnailer::maxWidth, VideoThumbnailer::maxHeight);
    VideoProbe::frameGrabLimiter()->submit(
        [result, url, native, box] {
            const double at = VideoThumbnailer::frameSeconds;
            *result = native ? GStreamerStill::frame(url, at, box, FFmpegTools::frameTimeout(at))
                             : FFmpegTools::grabFrame(url.toLocalFile(), at, QSizeF(box), FFmpegTools::frameTimeout(at));
        },
        [result, answer] { Dispatch::main([result, answer] { answer(*result); }); });
}

// Tries the remaining steps in order; `cached` is the downloaded copy once it was looked up.
void run(const QUrl &url, QList<Step> steps, std::optional<QUrl> cached, bool cacheAsked, Completion completion)
{
    if (steps.isEmpty()) {
        completion(std::nullopt);
        return;
    }
    const Step step = steps.takeFirst();
    const auto next = [url, steps, cached, cacheAsked, completion](std::optional<QImage> image) {
        if (image && !image->isNull())
            completion(image);
        else
            run(url, steps, cached, cacheAsked, completion);
    };
    switch (step) {
    case Step::nativeOnSource:
        grab(url, true, next);
        return;
    case Step::ffmpegOnSource:
        grab(url, false, next);
        return;
    case Step::ffmpegOnCachedCopy:
    case Step::nativeOnCachedCopy:
        if (!cacheAsked) {
            steps.prepend(step);
            RemoteMediaDiskCache::shared().cachedURL(url, [url, steps, completion](std::optional<QUrl> copy) {
                // Without a downloaded copy the remote video has no still.
                if (!copy)
                    completion(std::nullopt);
                else
                    run(url, steps, copy, true, completion);
            });
            return;
        }
        grab(*cached, step == Step::nativeOnCachedCopy, next);
        return;
    }
}

} // namespace

QList<VideoThumbnailer::Step> VideoThumbnailer::steps(const QUrl &url)
{
    if (!url.isLocalFile())
        return {Step::nativeOnSource, Step::ffmpegOnCachedCopy, Step::nativeOnCachedCopy};
    const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
    if (extension == QLatin1String("webm") || extension == QLatin1String("mkv") || extension == QLatin1String("avi"))
        return {Step::ffmpegOnSource, Step::nativeOnSource};
    return {Step::nativeOnSource, Step::ffmpegOnSource};
}

void VideoThumbnailer::makeThumbnail(const QUrl &url, std::function<void(std::optional<QImage>)> completion)
{
    // Every answer already arrives in a later turn on the main thread.
    run(url, steps(url), std::nullopt, false, std::move(completion));
}
