#include "Video/FFmpegTools.h"

#include "Media/DecodeLimiter.h"
#include "Media/VideoProbe.h"
#include "Platform/Dispatch.h"
#include "Video/StillHelper.h"

#include <QFileInfo>
#include <QMutex>
#include <QPointer>

#include <atomic>
#include <cmath>

namespace {

QMutex locatorMutex;
std::function<std::optional<QString>()> locator;

std::atomic<int> running {0};
std::atomic<int> peak {0};

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

QStringList inputArguments(const QString &sourcePath)
{
    return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
        QStringLiteral("error"), QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-i"),
        absolute(sourcePath)};
}

double sanitized(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

// Where a completion goes: the main thread, dropped when a context was given and is gone by then.
struct Recipient {
    explicit Recipient(QObject *context)
        : guard(context)
        , hasContext(context != nullptr)
    {
    }
    void post(std::function<void()> work) const
    {
        Dispatch::main([guard = guard, hasContext = hasContext, work = std::move(work)] {
            if (!hasContext || guard)
                work();
        });
    }
    QPointer<QObject> guard;
    bool hasContext;
};

} // namespace

std::optional<QString> FFmpegTools::ffmpegPath()
{
    std::function<std::optional<QString>()> current;
    {
        QMutexLocker lock(&locatorMutex);
        current = locator;
    }
    return current ? current() : VideoProbe::ffmpegPath();
}

void FFmpegTools::setFFmpegLocator(std::function<std::optional<QString>()> replacement)
{
    QMutexLocker lock(&locatorMutex);
    locator = std::move(replacement);
}

QStringList FFmpegTools::conversionArguments(const QString &sourcePath, const QString &outputPath)
{
    return inputArguments(sourcePath)
        + QStringList {QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-map"), QStringLiteral("0:a?"),
            QStringLiteral("-sn"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("ultrafast"), QStringLiteral("-crf"), QStringLiteral("23"), QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
            QStringLiteral("128k"), QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("-y"),
            absolute(outputPath)};
}

QStringList FFmpegTools::remuxArguments(const QString &sourcePath, const QString &outputPath)
{
    return inputArguments(sourcePath)
        + QStringList {QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-map"), QStringLiteral("0:a?"),
            QStringLiteral("-sn"), QStringLiteral("-dn"), QStringLiteral("-c"), QStringLiteral("copy"),
            QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("-f"), QStringLiteral("mp4"),
            QStringLiteral("-y"), absolute(outputPath)};
}

double FFmpegTools::frameTimeout(double seconds)
{
    return baseFrameTimeout + sanitized(seconds);
}

std::optional<QImage> FFmpegTools::grabFrame(
    const QString &sourcePath, double seconds, std::optional<QSizeF> maxSize, double timeoutSeconds)
{
    const int now = ++running;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
    std::optional<QSize> box;
    if (maxSize)
        box = QSize(int(maxSize->width()), int(maxSize->height()));
    std::optional<QImage> image
        = StillHelper::shared().grab(absolute(sourcePath), sanitized(seconds), box, timeoutSeconds);
    --running;
    return image;
}

namespace {

// One grab on the frame-grab limit; nothing, without a process, for a remote URL.
void submitGrab(const QUrl &url, double seconds, std::optional<QSizeF> maxSize, double timeoutSeconds,
    const Recipient &recipient, FFmpegTools::FrameCompletion completion)
{
    if (!url.isLocalFile()) {
        recipient.post([completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }
    auto result = std::make_shared<std::optional<QImage>>();
    VideoProbe::frameGrabLimiter()->submit(
        [result, path = url.toLocalFile(), seconds, maxSize, timeoutSeconds] {
            *result = FFmpegTools::grabFrame(path, seconds, maxSize, timeoutSeconds);
        },
        [result, recipient, completion = std::move(completion)] {
            recipient.post([result, completion] { completion(*result); });
        });
}

} // namespace

void FFmpegTools::generateExactFrame(const QUrl &url, double seconds, QObject *context, FrameCompletion completion)
{
    submitGrab(url, seconds, std::nullopt, baseFrameTimeout, Recipient(context), std::move(completion));
}

void FFmpegTools::generateFrame(
    const QUrl &url, double seconds, std::optional<QSizeF> maxSize, QObject *context, FrameCompletion completion)
{
    submitGrab(url, seconds, maxSize, frameTimeout(seconds), Recipient(context), std::move(completion));
}

void FFmpegTools::probeMetadata(const QUrl &url, QObject *context, std::function<void(Metadata)> completion)
{
    auto result = std::make_shared<Metadata>();
    const Recipient recipient(context);
    VideoProbe::probeLimiter()->submit(
        [result, url] {
            const VideoProbe::Result probed = VideoProbe::probe(url);
            result->duration = probed.duration.value_or(0.0);
            result->size = probed.size.value_or(QSizeF());
            result->rotation = probed.rotation;
        },
        [result, recipient, completion = std::move(completion)] {
            recipient.post([result, completion] { completion(*result); });
        });
}

int FFmpegTools::peakGrabs()
{
    return peak.load();
}

void FFmpegTools::resetPeakGrabs()
{
    peak.store(running.load());
}
