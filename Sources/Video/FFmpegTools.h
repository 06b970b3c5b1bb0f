#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// The outside programs ffmpeg and ffprobe for what the player cannot do: one exact frame of a local video, its
// duration and upright size, and the whole-file conversion to MP4. Every argument list reads a local input only
// through the file protocol, so a "video" that is really a playlist cannot make ffmpeg fetch addresses or read
// other files. Frame grabs share the process-wide limit of four at a time and are killed when late. Static only;
// completions arrive on the main thread.
class FFmpegTools {
public:
    FFmpegTools() = delete;

    struct Metadata {
        double duration = 0; // seconds; 0 when unknown
        QSizeF size;         // upright pixels; zero when unknown
        int rotation = 0;    // clockwise degrees that stand the frames upright
    };
    using FrameCompletion = std::function<void(std::optional<QImage>)>;

    // The ffmpeg executable (VideoProbe's search), or nothing.
    static std::optional<QString> ffmpegPath();
    // Replaces the search, for tests that hide or swap ffmpeg; an empty function restores it.
    static void setFFmpegLocator(std::function<std::optional<QString>()> locator);

    // One frame at `seconds` (negative or not finite: 0): a JPEG fitted into maxSize, or a PNG at full size.
    static QStringList frameArguments(const QString &sourcePath, double seconds, std::optional<QSizeF> maxSize);
    // What a grab runs: frameArguments, and for a frame near the start (at most singleThreadSeconds in) with every
    // stage on one thread and the seek applied to the input, which gives the same frame without scaling each one
    // decoded before it. Such a grab decodes a handful of frames; the threads a decoder, the filters and the encoder
    // start by default cost more than they save, and four grabs run side by side anyway.
    static QStringList grabArguments(const QString &sourcePath, double seconds, std::optional<QSizeF> maxSize);
    // The exact frame at `seconds` at full size as PNG, the input sought before it is opened (fast and exact).
    static QStringList exactFrameArguments(const QString &sourcePath, double seconds);
    // The whole file as H.264/AAC MP4 with the index first.
    static QStringList conversionArguments(const QString &sourcePath, const QString &outputPath);
    // How long a grab at `seconds` may run: the seek after the input decodes from the start.
    static double frameTimeout(double seconds);

    // One frame of a local video file; nothing for a remote URL, without ffmpeg or when the grab fails. The
    // completion runs once on the main thread, unless `context` (when given) is gone by then.
    static void generateFrame(const QUrl &url, double seconds, std::optional<QSizeF> maxSize, QObject *context,
        FrameCompletion completion);
    // The exact frame at `seconds` of a local video at full size, for a paused player that landed elsewhere; the
    // same limits, completion rules and nothing for a remote URL.
    static void generateExactFrame(const QUrl &url, double seconds, QObject *context, FrameCompletion completion);
    // The blocking grab behind generateFrame, within the frame-grab limit; call it off the main thread.
    static std::optional<QImage> grabFrame(
        const QString &ffmpeg, const QString &sourcePath, double seconds, std::optional<QSizeF> maxSize,
        double timeoutSeconds);
    // Duration and upright size through ffprobe (zeros for whatever cannot be read), within the probe limit.
    static void probeMetadata(const QUrl &url, QObject *context, std::function<void(Metadata)> completion);

    // Frame grabs running now and the most that ran at once since the last reset (benchmarks, tests).
    static int runningGrabs();
    static int peakGrabs();
    static void resetPeakGrabs();

    static constexpr double baseFrameTimeout = 20.0;
    static constexpr double singleThreadSeconds = 1.0;
};
