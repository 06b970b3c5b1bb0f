#include "VideoClips.h"

#include "Support/LyingMovie.h"
#include "Support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <bit>
#include <cmath>

namespace VideoClips {

namespace {

QString folder()
{
    static const QString path = TestEnvironment::makeFolder(QStringLiteral("clips"));
    return path;
}

} // namespace

bool make(const QStringList &arguments, const QString &output)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
        QStringList {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments
            + QStringList {output});
    return process.waitForFinished(60000) && process.exitCode() == 0 && QFileInfo(output).size() > 0;
}

QString landscape(const QString &name, double seconds)
{
    const QString file = folder() + QLatin1Char('/') + name + QStringLiteral(".mp4");
    if (QFileInfo::exists(file))
        return file;
    const QString duration = QString::number(seconds);
    const bool ok = make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc=size=192x108:rate=30:duration=") + duration,
                             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=duration=") + duration, QStringLiteral("-c:v"),
                             QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                             QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")},
        file);
    return ok ? file : QString();
}

QString portrait()
{
    const QString file = folder() + QStringLiteral("/portrait.mp4");
    if (QFileInfo::exists(file))
        return file;
    const bool ok = !landscape().isEmpty()
        && make({QStringLiteral("-i"), landscape(), QStringLiteral("-c"), QStringLiteral("copy"),
                    QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90")},
            file);
    return ok ? file : QString();
}

QString audioOnly()
{
    const QString file = folder() + QStringLiteral("/audio-only.mp4");
    if (QFileInfo::exists(file))
        return file;
    const bool ok = make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=duration=1"), QStringLiteral("-c:a"), QStringLiteral("aac")},
        file);
    return ok ? file : QString();
}

QString matroska()
{
    const QString file = folder() + QStringLiteral("/untagged.mkv");
    if (QFileInfo::exists(file))
        return file;
    const bool ok = make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc=size=160x90:rate=25:duration=1"), QStringLiteral("-c:v"),
                             QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
        file);
    return ok ? file : QString();
}

QString frameIndexed(const QString &name, double seconds)
{
    const QString file = folder() + QLatin1Char('/') + name + QStringLiteral(".mp4");
    if (QFileInfo::exists(file))
        return file;
    const bool ok = make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("color=c=black:size=320x180:rate=30:duration=%1").arg(seconds),
                             QStringLiteral("-vf"),
                             QStringLiteral("format=yuv420p,geq=lum='16+2*mod(N,100)':cb=128:cr=128"),
                             QStringLiteral("-c:v"),
                             QStringLiteral("libx264"), QStringLiteral("-crf"), QStringLiteral("4"),
                             QStringLiteral("-g"), QStringLiteral("60"), QStringLiteral("-pix_fmt"),
                             QStringLiteral("yuv420p")},
        file);
    return ok ? file : QString();
}

int frameIndexAt(const QImage &picture, const QPoint &point)
{
    // Limited-range luma 16 + 2n shows as grey 255 × 2n / 219.
    const int grey = qGray(picture.pixel(point));
    return int(std::lround(grey * 219.0 / 255.0 / 2.0));
}

QString halvesTurned(int degrees)
{
    const QString file = folder() + QStringLiteral("/halves-%1.mp4").arg(degrees);
    if (QFileInfo::exists(file))
        return file;
    // The tag is written only when the stream is copied, not while encoding.
    const QString halves = folder() + QStringLiteral("/halves.mp4");
    const bool ok = (QFileInfo::exists(halves)
                        || make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("color=c=red:size=192x108:rate=30:duration=1"),
                                    QStringLiteral("-vf"), QStringLiteral("drawbox=x=96:y=0:w=96:h=108:color=blue:t=fill"),
                                    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                    QStringLiteral("yuv420p")},
                            halves))
        && make({QStringLiteral("-i"), halves, QStringLiteral("-c"), QStringLiteral("copy"),
                    QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(degrees)},
            file);
    return ok ? file : QString();
}

QString lyingMatroska(const QString &name)
{
    const QString file = folder() + QLatin1Char('/') + name + QStringLiteral(".mkv");
    if (!make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=320x180:rate=30:duration=2"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
            file))
        return {};
    QFile mkv(file);
    if (!mkv.open(QIODevice::ReadWrite))
        return {};
    QByteArray bytes = mkv.readAll();
    const qsizetype at = bytes.indexOf(QByteArray("\x44\x89", 2));
    if (at < 0 || at + 3 >= bytes.size())
        return {};
    const quint8 size = quint8(bytes[at + 2]);
    if (size == 0x88) {
        const quint64 bits = std::bit_cast<quint64>(2147483000.0);
        for (int i = 0; i < 8; ++i)
            bytes[at + 3 + i] = char(bits >> (8 * (7 - i)));
    } else if (size == 0x84) {
        const quint32 bits = std::bit_cast<quint32>(2147483000.0f);
        for (int i = 0; i < 4; ++i)
            bytes[at + 3 + i] = char(bits >> (8 * (3 - i)));
    } else {
        return {};
    }
    mkv.seek(0);
    mkv.write(bytes);
    return file;
}

QString lyingMP4()
{
    const QString file = folder() + QStringLiteral("/liar.mp4");
    if (!make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=320x180:rate=30:duration=5"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-movflags"), QStringLiteral("+faststart")},
            file))
        return {};
    return LyingMovie::claimFarMoreThanItHolds(file, 1000) ? file : QString();
}

} // namespace VideoClips
