#include "Media/VideoProbe.h"

#include "Media/DecodeLimiter.h"
#include "Media/MeasuredVideoLengths.h"
#include "Platform/RegularFile.h"
#include "Platform/StandardPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>

#include <cmath>

#include <signal.h>
#include <sys/prctl.h>

namespace {

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// The clockwise turn, in degrees from 0 to 359, that stands the frames upright: the display matrix's rotation is
// counter-clockwise, the older "rotate" tag clockwise.
int uprightTurn(const QJsonObject &stream)
{
    int turn = 0;
    bool found = false;
    for (const QJsonValue &entry : stream.value(QStringLiteral("side_data_list")).toArray()) {
        const QJsonValue rotation = entry.toObject().value(QStringLiteral("rotation"));
        if (rotation.isDouble()) {
            turn = -int(std::lround(rotation.toDouble()));
            found = true;
            break;
        }
    }
    if (!found) {
        bool ok = false;
        const int tag
            = stream.value(QStringLiteral("tags")).toObject().value(QStringLiteral("rotate")).toString().toInt(&ok);
        turn = ok ? tag : 0;
    }
    return (turn % 360 + 360) % 360;
}

// "16:11" → 16/11; nothing for "0:1", "1:1" or anything unreadable.
std::optional<double> pixelAspect(const QJsonObject &stream)
{
    const QStringList parts = stream.value(QStringLiteral("sample_aspect_ratio")).toString().split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    const double numerator = parts[0].toDouble();
    const double denominator = parts[1].toDouble();
    if (numerator <= 0 || denominator <= 0 || numerator == denominator)
        return std::nullopt;
    return numerator / denominator;
}

bool isCoverArt(const QJsonObject &stream)
{
    return stream.value(QStringLiteral("disposition")).toObject().value(QStringLiteral("attached_pic")).toInt() == 1;
}

// ffprobe writes the tag as the little-endian number of its bytes ("0x31637661" for avc1).
VideoProbe::Result::Codec codecOf(const QJsonObject &stream)
{
    VideoProbe::Result::Codec codec;
    bool ok = false;
    const quint32 stored = stream.value(QStringLiteral("codec_tag")).toString().toUInt(&ok, 16);
    if (ok)
        codec.tag = qbswap(stored);
    codec.name = stream.value(QStringLiteral("codec_name")).toString();
    codec.profile = stream.value(QStringLiteral("profile")).toString();
    return codec;
}

// "30000/1001" → 29.97; nothing for "0/0" or anything unreadable.
std::optional<double> rateOf(const QJsonObject &stream, const QString &key)
{
    const QStringList parts = stream.value(key).toString().split(QLatin1Char('/'));
    if (parts.size() != 2)
        return std::nullopt;
    bool numeratorOk = false;
    bool denominatorOk = false;
    const double numerator = parts[0].toDouble(&numeratorOk);
    const double denominator = parts[1].toDouble(&denominatorOk);
    if (!numeratorOk || !denominatorOk || denominator <= 0)
        return std::nullopt;
    const double rate = numerator / denominator;
    if (!std::isfinite(rate) || rate <= 0)
        return std::nullopt;
    return rate;
}

void readCodecFacts(const QJsonArray &streams, VideoProbe::Result &result)
{
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        if (type == QLatin1String("video") && !result.videoCodec && !isCoverArt(stream)) {
            result.videoCodec = codecOf(stream);
            result.frameRate = rateOf(stream, QStringLiteral("r_frame_rate"));
            if (!result.frameRate)
                result.frameRate = rateOf(stream, QStringLiteral("avg_frame_rate"));
            bool ok = false;
            const double bitRate = stream.value(QStringLiteral("bit_rate")).toString().toDouble(&ok);
            if (ok && std::isfinite(bitRate))
                result.videoBitRate = bitRate;
        } else if (type == QLatin1String("audio") && !result.audioCodec) {
            result.audioCodec = codecOf(stream);
        }
    }
}

} // namespace

std::optional<QString> VideoProbe::ffmpegPath()
{
    QStringList folders;
    for (const QString &folder : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder))
            folders << folder;
    folders << StandardPaths::home() + QStringLiteral("/.local/bin") << QStringLiteral("/usr/local/bin")
            << QStringLiteral("/usr/bin");
    for (const QString &folder : folders) {
        const QString candidate = QDir(folder).filePath(QStringLiteral("ffmpeg"));
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> VideoProbe::ffprobePath()
{
    QStringList candidates;
    if (const std::optional<QString> ffmpeg = ffmpegPath())
        candidates << QFileInfo(*ffmpeg).dir().filePath(QStringLiteral("ffprobe"));
    candidates << QStringLiteral("/usr/local/bin/ffprobe") << QStringLiteral("/usr/bin/ffprobe");
    for (const QString &candidate : candidates)
        if (isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

std::optional<QByteArray> VideoProbe::run(
    const QString &program, const QStringList &arguments, double timeoutSeconds, const QStringList &environment)
{
    QProcess process;
    if (!environment.isEmpty()) {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : environment) {
            const qsizetype equals = entry.indexOf(QLatin1Char('='));
            if (equals > 0)
                variables.insert(entry.left(equals), entry.mid(equals + 1));
        }
        process.setProcessEnvironment(variables);
    }
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The calling thread blocks until the program ends, so the program may go with it when this process dies.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    if (!process.waitForFinished(int(timeoutSeconds * 1000))) {
        process.kill();
        process.waitForFinished(2000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

VideoProbe::Result VideoProbe::parseProbeOutput(const QByteArray &json)
{
    Result result;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    for (const QJsonValue &value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() != QLatin1String("video"))
            continue;
        // Cover art inside an audio file is a picture, not a video track.
        if (isCoverArt(stream))
            continue;
        double width = stream.value(QStringLiteral("width")).toDouble();
        double height = stream.value(QStringLiteral("height")).toDouble();
        if (width <= 0 || height <= 0)
            break;
        if (const std::optional<double> aspect = pixelAspect(stream))
            width = std::round(width * *aspect);
        const int turn = uprightTurn(stream);
        if (turn % 180 == 90)
            std::swap(width, height);
        result.size = QSizeF(width, height);
        result.rotation = turn;
        break;
    }
    readCodecFacts(root.value(QStringLiteral("streams")).toArray(), result);
    bool ok = false;
    const double duration
        = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble(&ok);
    if (ok && std::isfinite(duration) && duration > 0)
        result.duration = duration;
    return result;
}

VideoProbe::Result VideoProbe::probe(const QUrl &url, double timeoutSeconds)
{
    const std::optional<QString> ffprobe = ffprobePath();
    if (!ffprobe)
        return {};
    QStringList arguments = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
        QStringLiteral("-show_streams"), QStringLiteral("-of"), QStringLiteral("json")};
    if (url.isLocalFile()) {
        // A FIFO, a socket or a device would hold ffprobe (and one of the few probes that may run) to its time-out.
        if (RegularFile::isSpecial(url.toLocalFile()))
            return {};
        // Absolute, so that no file name can read as an option or a protocol; a "video" that is really a playlist
        // may not make the reader open addresses or other files.
        arguments << QStringLiteral("-protocol_whitelist") << QStringLiteral("file")
                  << QFileInfo(url.toLocalFile()).absoluteFilePath();
    } else {
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return {};
        arguments << QStringLiteral("-protocol_whitelist") << QStringLiteral("http,https,tcp,tls")
                  << url.toString(QUrl::FullyEncoded);
    }
    const std::optional<QByteArray> output = run(*ffprobe, arguments, timeoutSeconds);
    if (!output)
        return {};
    Result result = parseProbeOutput(*output);
    // A player that measured the file knows its length better than the file's header.
    if (url.isLocalFile() && (result.duration || result.size))
        if (const std::optional<double> measured = MeasuredVideoLengths::shared().length(url.toLocalFile()))
            result.duration = measured;
    return result;
}

std::optional<QImage> VideoProbe::posterFrame(const QString &path, int maxPixel, double timeoutSeconds)
{
    const std::optional<QString> ffmpeg = ffmpegPath();
    if (!ffmpeg || maxPixel < 1 || RegularFile::isSpecial(path))
        return std::nullopt;
    const QString box = QString::number(maxPixel);
    // Rotation metadata is applied before the filter, so iw/ih are the upright sizes; min() keeps small videos small.
    // One decoder and one filter thread: the first frame is a key frame, which frame threads cannot speed up; they
    // would only decode a batch of frames behind it (twice the CPU time for the same picture).
    const QString scale
        = QStringLiteral("scale=w='min(iw,%1)':h='min(ih,%1)':force_original_aspect_ratio=decrease").arg(box);
    const QStringList arguments
        = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
            QStringLiteral("error"), QStringLiteral("-protocol_whitelist"), QStringLiteral("file"),
            QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-i"), QFileInfo(path).absoluteFilePath(),
            QStringLiteral("-an"), QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-filter_threads"),
            QStringLiteral("1"), QStringLiteral("-vf"), scale, QStringLiteral("-f"),
            QStringLiteral("image2pipe"), QStringLiteral("-vcodec"), QStringLiteral("png"), QStringLiteral("pipe:1")};
    const std::optional<QByteArray> output = run(*ffmpeg, arguments, timeoutSeconds);
    if (!output || output->isEmpty())
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(*output, "png"))
        return std::nullopt;
    return image;
}

std::shared_ptr<DecodeLimiter> VideoProbe::frameGrabLimiter()
{
    static const std::shared_ptr<DecodeLimiter> limiter = DecodeLimiter::create(maxConcurrentFrameGrabs);
    return limiter;
}

std::shared_ptr<DecodeLimiter> VideoProbe::probeLimiter()
{
    static const std::shared_ptr<DecodeLimiter> limiter = DecodeLimiter::create(maxConcurrentProbes);
    return limiter;
}
