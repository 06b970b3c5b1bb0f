#include "Video/FFmpegTools.h"

#include "Media/DecodeLimiter.h"
#include "Media/VideoProbe.h"
#include "Platform/Dispatch.h"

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

QStringList FFmpegTools::frameArguments(const QString &sourcePath, double seconds, std::optional<QSizeF> maxSize)
{
    QStringList arguments = inputArguments(sourcePath);
    arguments << QStringLiteral("-ss") << QString::asprintf("%.3f", sanitized(seconds)) << QStringLiteral("-an")
              << QStringLiteral("-frames:v") << QStringLiteral("1");
    if (maxSize) {
        arguments << QStringLiteral("-vf")
                  << QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease")
                         .arg(qint64(maxSize->width()))
                         .arg(qint64(maxSize->height()));
    }
    arguments << QStringLiteral("-f") << QStringLiteral("image2pipe") << QStringLiteral("-vcodec")
              << (maxSize ? QStringLiteral("mjpeg") : QStringLiteral("png")) << QStringLiteral("pipe:1");
    return arguments;
}

QStringList FFmpegTools::grabArguments(const QString &sourcePath, double seconds, std::optional<QSizeF> maxSize)
{
    QStringList arguments = frameArguments(sourcePath, seconds, maxSize);
    if (sanitized(seconds) > singleThreadSeconds)
        return arguments;
    // The input is an absolute path, so the first "-i", "-ss" and the last "-f" are the options. The seek moves in
    // front of the input: ffmpeg then still decodes from the key frame before it and drops every frame up to the
    // time, but drops them as they leave the decoder, where after the input they would each be scaled first. Decoder
    // threads go before the input they apply to; filter and encoder threads with the output.
    const qsizetype seek = arguments.indexOf(QStringLiteral("-ss"));
    const QStringList seekArguments = arguments.mid(seek, 2);
    arguments.remove(seek, 2);
    const qsizetype input = arguments.indexOf(QStringLiteral("-i"));
    const qsizetype output = arguments.lastIndexOf(QStringLiteral("-f"));
    return arguments.mid(0, input) + QStringList {QStringLiteral("-threads"), QStringLiteral("1")} + seekArguments
        + arguments.mid(input, output - input)
        + QStringList {QStringLiteral("-filter_threads"), QStringLiteral("1"), QStringLiteral("-threads"),
            QStringLiteral("1")}
        + arguments.mid(output);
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

double FFmpegTools::frameTimeout(double seconds)
{
    return baseFrameTimeout + sanitized(seconds);
}

namespace {

// How the C library inside ffmpeg hands out memory during a grab. Decoding touches tens of megabytes of new frame
// buffers, zeroed on allocation, in a process that lives a fraction of a second: by default each buffer is a mapping
// of its own, faulted in 4 KiB at a time and unmapped when freed (another fault for the next one). Here buffers up to
// the largest threshold the library takes come from the heap, which grows 64 MiB at a time in huge pages and keeps
// what is freed. The frame is the same; the grab costs markedly less. Settings already in our environment come
// after ours, so they still win; a C library that knows none of this ignores the variable.
QStringList grabEnvironment()
{
    QString tunables = QStringLiteral("glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:"
                                      "glibc.malloc.trim_threshold=268435456:glibc.malloc.top_pad=67108864");
    const QString inherited = qEnvironmentVariable("GLIBC_TUNABLES");
    if (!inherited.isEmpty())
        tunables += QLatin1Char(':') + inherited;
    return {QStringLiteral("GLIBC_TUNABLES=") + tunables};
}

std::optional<QImage> runGrab(const QString &ffmpeg, const QStringList &arguments, const char *format,
    double timeoutSeconds)
{
    const int now = ++running;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
    const std::optional<QByteArray> output = VideoProbe::run(ffmpeg, arguments, timeoutSeconds, grabEnvironment());
    --running;
    if (!output || output->isEmpty())
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(*output, format))
        return std::nullopt;
    return image;
}

} // namespace

std::optional<QImage> FFmpegTools::grabFrame(const QString &ffmpeg, const QString &sourcePath, double seconds,
    std::optional<QSizeF> maxSize, double timeoutSeconds)
{
    return runGrab(ffmpeg, grabArguments(sourcePath, seconds, maxSize), maxSize ? "jpeg" : "png", timeoutSeconds);
}

QStringList FFmpegTools::exactFrameArguments(const QString &sourcePath, double seconds)
{
    // "-ss" before "-i" seeks the input: fast (no decoding from the start), and still exact, since ffmpeg
    // decodes from the key frame before and drops frames up to the target.
    QStringList arguments = inputArguments(sourcePath);
    arguments.insert(arguments.size() - 2, QStringLiteral("-ss"));
    arguments.insert(arguments.size() - 2, QString::asprintf("%.3f", sanitized(seconds)));
    // The PNG stays lossless without deflate work (compression level 0): the pipe and the decoder only copy.
    arguments << QStringLiteral("-an") << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-f")
              << QStringLiteral("image2pipe") << QStringLiteral("-vcodec") << QStringLiteral("png")
              << QStringLiteral("-compression_level") << QStringLiteral("0") << QStringLiteral("pipe:1");
    return arguments;
}

void FFmpegTools::generateExactFrame(const QUrl &url, double seconds, QObject *context, FrameCompletion completion)
{
    const std::optional<QString> ffmpeg = url.isLocalFile() ? ffmpegPath() : std::nullopt;
    if (!ffmpeg) {
        Recipient(context).post([completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }
    auto result = std::make_shared<std::optional<QImage>>();
    const Recipient recipient(context);
    VideoProbe::frameGrabLimiter()->submit(
        [result, ffmpeg = *ffmpeg, arguments = exactFrameArguments(url.toLocalFile(), seconds)] {
            *result = runGrab(ffmpeg, arguments, "png", baseFrameTimeout);
        },
        [result, recipient, completion = std::move(completion)] {
            recipient.post([result, completion] { completion(*result); });
        });
}

void FFmpegTools::generateFrame(
    const QUrl &url, double seconds, std::optional<QSizeF> maxSize, QObject *context, FrameCompletion completion)
{
    const std::optional<QString> ffmpeg = url.isLocalFile() ? ffmpegPath() : std::nullopt;
    if (!ffmpeg) {
        Recipient(context).post([completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }
    const QString path = url.toLocalFile();
    auto result = std::make_shared<std::optional<QImage>>();
    const Recipient recipient(context);
    VideoProbe::frameGrabLimiter()->submit(
        [result, ffmpeg = *ffmpeg, path, seconds, maxSize] {
            *result = grabFrame(ffmpeg, path, seconds, maxSize, frameTimeout(seconds));
        },
        [result, recipient, completion = std::move(completion)] {
            recipient.post([result, completion] { completion(*result); });
        });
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

int FFmpegTools::runningGrabs()
{
    return running.load();
}

int FFmpegTools::peakGrabs()
{
    return peak.load();
}

void FFmpegTools::resetPeakGrabs()
{
    peak.store(running.load());
}
