#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class DecodeLimiter;

// Facts and stills of video files through the outside programs ffprobe and ffmpeg, run with an argument list (never
// a shell) and killed when they run past their time-out. Blocking: call it off the main thread. Static only.
class VideoProbe {
public:
    VideoProbe() = delete;

    struct Result {
        // The upright display size of the first video stream (rotation and pixel aspect applied); nothing when the
        // file has no video stream or cannot be read.
        std::optional<QSizeF> size;
        // Seconds, only when finite and greater than 0.
        std::optional<double> duration;

        // Codec facts of the first video stream (cover art excluded) and of the first audio stream. `tag` is the
        // sample entry's four-character code, most significant byte first ('avc1' is 0x61766331), 0 where the
        // container has none (Matroska, WebM); `name` is the decoder's codec name ("h264", "pcm_s16le").
        struct Codec {
            quint32 tag = 0;
            QString name;
            QString profile;
        };
        std::optional<Codec> videoCodec;
        std::optional<Codec> audioCodec;
        // Frames per second of the first video stream (its base rate, else its average), only when above 0.
        std::optional<double> frameRate;
        // Bits per second of the first video stream, as the container states it.
        std::optional<double> videoBitRate;
        // The clockwise turn, in degrees (0, 90, 180 or 270), that stands the stored frames upright.
        int rotation = 0;
    };

    // Reads a local file or a remote http(s) URL (remote reads are limited to the http, https, tcp and tls
    // protocols).
    static Result probe(const QUrl &url, double timeoutSeconds = probeTimeoutSeconds);
    // The first frame of a local video, upright, scaled down (never up) to fit maxPixel × maxPixel.
    static std::optional<QImage> posterFrame(
        const QString &path, int maxPixel, double timeoutSeconds = frameTimeoutSeconds);

    // ffmpeg on the PATH (absolute entries only: a relative one would depend on the working folder), then in
    // ~/.local/bin, /usr/local/bin and /usr/bin; the first executable file wins.
    static std::optional<QString> ffmpegPath();
    // ffprobe beside that ffmpeg, else in /usr/local/bin or /usr/bin.
    static std::optional<QString> ffprobePath();

    // Parses ffprobe's JSON (-show_format -show_streams).
    static Result parseProbeOutput(const QByteArray &json);

    // Runs a program; its standard output when it exits normally with status 0 within the time-out, else nothing
    // (a late program is killed, and so is one whose caller's process ends). It gets our environment, with the
    // "NAME=value" entries of `environment` set over it.
    static std::optional<QByteArray> run(const QString &program, const QStringList &arguments, double timeoutSeconds,
        const QStringList &environment = {});

    // The process-wide limits on outside programs, whoever runs them: four frame grabs and two probes at a time.
    static std::shared_ptr<DecodeLimiter> frameGrabLimiter();
    static std::shared_ptr<DecodeLimiter> probeLimiter();
    static constexpr int maxConcurrentFrameGrabs = 4;
    static constexpr int maxConcurrentProbes = 2;

    static constexpr double probeTimeoutSeconds = 15.0;
    static constexpr double frameTimeoutSeconds = 20.0;
};
