#include "VideoCompare/VideoFrameCapture.h"

#include "Capture/CaptureFreeze.h"
#include "Media/DecodeLimiter.h"
#include "Media/RemoteMediaDiskCache.h"
#include "Media/VideoProbe.h"
#include "Platform/Dispatch.h"
#include "Video/FFmpegTools.h"
#include "Video/PassthroughVideoOverlay.h"

#include <QFileInfo>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <memory>

namespace {

constexpr double joinGap = 2;

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void grabRemote(const QUrl &url, double seconds, const QPointer<QObject> &guard, bool hasContext,
    VideoFrameCapture::FrameCompletion completion)
{
    const auto deliver = [guard, hasContext, completion = std::move(completion)](std::optional<QImage> image) {
        Dispatch::main([guard, hasContext, completion, image = std::move(image)] {
            if (!hasContext || guard)
                completion(image);
        });
    };
    const std::optional<QString> ffmpeg = FFmpegTools::ffmpegPath();
    if (!ffmpeg) {
        deliver(std::nullopt);
        return;
    }
    auto result = std::make_shared<std::optional<QImage>>();
    VideoProbe::frameGrabLimiter()->submit(
        [result, ffmpeg = *ffmpeg, arguments = VideoFrameCapture::remoteExactFrameArguments(url, seconds), seconds] {
            const std::optional<QByteArray> output
                = VideoProbe::run(ffmpeg, arguments, FFmpegTools::frameTimeout(seconds));
            QImage image;
            if (output && image.loadFromData(*output, "png"))
                *result = image;
        },
        [result, deliver] { deliver(*result); });
}

} // namespace

QList<QRectF> VideoFrameCapture::joinedLayout(const QList<QSizeF> &frames)
{
    if (frames.isEmpty())
        return {};
    if (frames.size() == 1)
        return {QRectF(QPointF(), frames.first())};
    double height = 0;
    for (const QSizeF &frame : frames)
        height = std::max(height, frame.height());
    QList<QRectF> placed;
    double x = 0;
    for (const QSizeF &frame : frames) {
        const double width = frame.width() * height / std::max(frame.height(), 1.0);
        placed << QRectF(x, 0, width, height);
        x += width + joinGap;
    }
    return placed;
}

std::optional<QImage> VideoFrameCapture::join(const QList<QImage> &frames)
{
    if (frames.isEmpty())
        return std::nullopt;
    if (frames.size() == 1)
        return frames.first();
    QList<QSizeF> sizes;
    for (const QImage &frame : frames)
        sizes << QSizeF(frame.size());
    const QList<QRectF> placed = joinedLayout(sizes);
    const QSize size(int(std::ceil(placed.last().right())), int(std::ceil(placed.first().height())));
    if (size.isEmpty())
        return std::nullopt;
    QImage joined(size, QImage::Format_RGB32);
    if (joined.isNull())
        return std::nullopt;
    joined.fill(Qt::black);
    QPainter painter(&joined);
    for (int i = 0; i < frames.size(); ++i) {
        // A frame at its own size (the panes of a pair are mostly the same height) is copied, not resampled.
        const QRect whole(placed[i].topLeft().toPoint(), frames[i].size());
        const bool unscaled = QRectF(whole) == placed[i];
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !unscaled);
        if (unscaled)
            painter.drawImage(whole.topLeft(), frames[i]);
        else
            painter.drawImage(placed[i], frames[i]);
    }
    painter.end();
    return joined;
}

void VideoFrameCapture::joinForEditor(const QList<QImage> &frames, FrameCompletion completion)
{
    // One frame needs no join, and the freeze leaves a frame of a video's size as it is.
    if (frames.size() < 2) {
        completion(frames.isEmpty() ? std::nullopt : CaptureFreeze::frame(frames.first()));
        return;
    }
    // Two 1080p frames are 16 MB to draw: not on the main thread.
    Dispatch::background([frames, completion = std::move(completion)] {
        std::optional<QImage> joined = join(frames);
        if (joined)
            joined = CaptureFreeze::frame(*joined);
        Dispatch::main([joined = std::move(joined), completion] { completion(joined); });
    });
}

namespace {

// The frame `seconds` falls in; the tolerance keeps a time standing exactly on a frame's start (1.2 at 10 frames a
// second) on that frame.
double frameNumberAt(double seconds, double frameDuration)
{
    return std::floor(seconds / frameDuration + 1e-6);
}

bool isUsableFrameDuration(double frameDuration)
{
    return std::isfinite(frameDuration) && frameDuration > 0;
}

} // namespace

bool VideoFrameCapture::isFrameShownAt(double frameStart, double seconds, double frameDuration)
{
    if (!std::isfinite(frameStart) || !std::isfinite(seconds) || !isUsableFrameDuration(frameDuration))
        return false;
    const double stamped = std::floor(std::max(frameStart, 0.0) / frameDuration + 0.25);
    return stamped == frameNumberAt(std::max(seconds, 0.0), frameDuration);
}

void VideoFrameCapture::convertShownFrame(
    const QVideoFrame &frame, int rotation, QObject *context, FrameCompletion completion)
{
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    Dispatch::background([frame, rotation, guard, hasContext, completion = std::move(completion)] {
        const QImage image = PassthroughVideoOverlay::uprightImage(frame, rotation);
        Dispatch::main([guard, hasContext, completion, image] {
            if (!hasContext || guard)
                completion(image.isNull() ? std::nullopt : std::optional<QImage>(image));
        });
    });
}

QStringList VideoFrameCapture::remoteExactFrameArguments(const QUrl &url, double seconds)
{
    const double at = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
        QStringLiteral("error"), QStringLiteral("-protocol_whitelist"), QStringLiteral("http,https,tcp,tls"),
        QStringLiteral("-ss"), QString::asprintf("%.3f", at), QStringLiteral("-i"), url.toString(QUrl::FullyEncoded),
        QStringLiteral("-an"), QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
        QStringLiteral("image2pipe"), QStringLiteral("-vcodec"), QStringLiteral("png"), QStringLiteral("-compression_level"),
        QStringLiteral("0"), QStringLiteral("pipe:1")};
}

double VideoFrameCapture::grabTime(double seconds, double frameDuration)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    if (!isUsableFrameDuration(frameDuration))
        return seconds;
    const double shown = frameNumberAt(seconds, frameDuration);
    return std::max((shown - 0.5) * frameDuration, 0.0);
}

void VideoFrameCapture::grabExactFrame(
    const QUrl &source, double shownSeconds, double frameDuration, QObject *context, FrameCompletion completion)
{
    const double seconds = grabTime(shownSeconds, frameDuration);
    if (source.isLocalFile() || !isWebAddress(source)) {
        // FFmpegTools answers nothing for anything but a local file.
        FFmpegTools::generateExactFrame(source, seconds, context, std::move(completion));
        return;
    }
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    RemoteMediaDiskCache::shared().cachedURL(
        source, [source, seconds, guard, hasContext, completion = std::move(completion)](std::optional<QUrl> local) {
            if (hasContext && !guard)
                return;
            if (local)
                FFmpegTools::generateExactFrame(*local, seconds, guard, completion);
            else
                grabRemote(source, seconds, guard, hasContext, completion);
        });
}

std::optional<QString> VideoFrameCapture::sourceName(const QUrl &url)
{
    QString name;
    if (url.isLocalFile()) {
        name = QFileInfo(url.toLocalFile()).fileName();
    } else {
        // The last component of the encoded path, decoded after the split: "%2F" inside it stays in the name.
        const QString path = url.path(QUrl::FullyEncoded);
        name = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(u'/') + 1).toUtf8());
    }
    if (name.isEmpty())
        return std::nullopt;
    return name;
}
