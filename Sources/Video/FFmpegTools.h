#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// ffmpeg for what the player cannot do: one exact frame of a local video (decoded by ffmpeg's libraries in the still
// helper, StillHelper), its duration and upright size (ffprobe), and the whole-file conversion to MP4 (ffmpeg).
// Every input is read only through the file protocol, so a "video" that is really a playlist cannot make ffmpeg
// fetch addresses or read other files. Frame grabs share the process-wide limit of four at a time and are given up
// when late. Static only; completions arrive on the main thread.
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

    // The whole file as H.264/AAC MP4 with the index first.
    static QStringList conversionArguments(const QString &sourcePath, const QString &outputPath);
    // The same streams, copied as they are into a new MP4 whose headers ffmpeg writes from the packets themselves
    // (durations, index): a container whose own headers lie becomes playable without decoding anything.
    static QStringList remuxArguments(const QString &sourcePath, const QString &outputPath);
    // How long a grab at `seconds` may run: a file without an index decodes from the start.
    static double frameTimeout(double seconds);

    // One frame of a local video file; nothing for a remote URL, without the still helper or when the grab fails. The
    // completion runs once on the main thread, unless `context` (when given) is gone by then.
    static void generateFrame(const QUrl &url, double seconds, std::optional<QSizeF> maxSize, QObject *context,
        FrameCompletion completion);
    // The exact frame at `seconds` of a local video at full size, for a paused player that landed elsewhere; the
    // same limits, completion rules and nothing for a remote URL.
    static void generateExactFrame(const QUrl &url, double seconds, QObject *context, FrameCompletion completion);
    // The blocking grab behind generateFrame, through the still helper; call it off the main thread, within the
    // frame-grab limit. The first frame at or after `seconds` (negative or not finite: 0), upright, fitted into
    // maxSize (up or down, proportions kept) or at full size.
    static std::optional<QImage> grabFrame(
        const QString &sourcePath, double seconds, std::optional<QSizeF> maxSize, double timeoutSeconds);
    // Duration and upright size through ffprobe (zeros for whatever cannot be read), within the probe limit.
    static void probeMetadata(const QUrl &url, QObject *context, std::function<void(Metadata)> completion);

    static int peakGrabs();
    static void resetPeakGrabs();

    static constexpr double baseFrameTimeout = 20.0;
};
