#include "MediaFixtures.h"

#include "Support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QtEndian>

#include <libheif/heif.h>

#include <cmath>

#include <sys/resource.h>

namespace MediaFixtures {

namespace {

void setDpi(QImage &image, int dpi)
{
    const int perMetre = qMax(1, int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterX(perMetre);
    image.setDotsPerMeterY(perMetre);
}

QByteArray encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

void append16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8)).append(char(value & 0xFF));
}

void append32(QByteArray &bytes, quint32 value)
{
    append16(bytes, quint16(value >> 16));
    append16(bytes, quint16(value & 0xFFFF));
}

// The position after the JFIF segment (or after SOI when there is none).
qsizetype afterJfif(const QByteArray &jpeg)
{
    if (jpeg.size() > 6 && uchar(jpeg[2]) == 0xFF && uchar(jpeg[3]) == 0xE0)
        return 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    return 2;
}

} // namespace

QImage twoColourImage(const QSize &size, const QColor &left, const QColor &right)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), right);
    return image;
}

QByteArray jpegBytes(const QImage &source, int dpi, int quality)
{
    QImage image = source;
    setDpi(image, dpi > 0 ? dpi : 72);
    QByteArray bytes = encode(image, "jpeg", quality);
    if (dpi <= 0) {
        const qsizetype jfif = bytes.indexOf(QByteArray("JFIF\0", 5));
        if (jfif > 0)
            bytes[jfif + 7] = 0; // units: none
    }
    return bytes;
}

QByteArray pngBytes(const QImage &source, int dpi)
{
    QImage image = source;
    if (dpi > 0)
        setDpi(image, dpi);
    QByteArray bytes = encode(image, "png");
    if (dpi > 0)
        return bytes;
    // Qt always writes a pHYs chunk; take it out to make a file that declares no density.
    qsizetype position = 8;
    while (position + 8 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData() + position));
        if (bytes.mid(position + 4, 4) == "pHYs") {
            bytes.remove(position, 12 + length);
            break;
        }
        position += 12 + length;
    }
    return bytes;
}

QByteArray withExif(const QByteArray &jpeg, int orientation, double xResolution, int resolutionUnit)
{
    const int entries = xResolution > 0 ? 3 : 1;
    QByteArray tiff("MM\0*", 4);
    append32(tiff, 8);
    append16(tiff, quint16(entries));
    const quint32 dataOffset = 8 + 2 + entries * 12 + 4;
    append16(tiff, 0x0112); // Orientation, SHORT
    append16(tiff, 3);
    append32(tiff, 1);
    append16(tiff, quint16(orientation));
    append16(tiff, 0);
    if (xResolution > 0) {
        append16(tiff, 0x011A); // XResolution, RATIONAL
        append16(tiff, 5);
        append32(tiff, 1);
        append32(tiff, dataOffset);
        append16(tiff, 0x0128); // ResolutionUnit, SHORT
        append16(tiff, 3);
        append32(tiff, 1);
        append16(tiff, quint16(resolutionUnit));
        append16(tiff, 0);
    }
    append32(tiff, 0); // no next directory
    if (xResolution > 0) {
        append32(tiff, quint32(std::lround(xResolution * 1000)));
        append32(tiff, 1000);
    }
    QByteArray segment("\xFF\xE1", 2);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    append16(segment, quint16(payload.size() + 2));
    segment += payload;
    QByteArray result = jpeg;
    result.insert(afterJfif(jpeg), segment);
    return result;
}

QByteArray tiffBytes(const QImage &source, int dpi)
{
    QImage image = source;
    setDpi(image, dpi);
    return encode(image, "tiff");
}

QByteArray gifBomb(const QSize &screen)
{
    QByteArray bytes("GIF89a");
    const auto little16 = [&bytes](int value) {
        bytes.append(char(value & 0xFF));
        bytes.append(char((value >> 8) & 0xFF));
    };
    little16(screen.width());
    little16(screen.height());
    bytes.append(QByteArray::fromHex("800000"
                                     "000000ffffff")); // two-colour global table
    bytes.append(char(0x2C));
    little16(0);
    little16(0);
    little16(1);
    little16(1);
    bytes.append(QByteArray::fromHex("00"
                                     "02"
                                     "024401"
                                     "00"
                                     "3b")); // one pixel, LZW minimum 2, trailer
    return bytes;
}

QString heicBomb(const QString &name)
{
    QFile fixture(QStringLiteral(TOBREL_SOURCE_DIR "/Tests/Media/fixtures/heic-declares-16384.heic"));
    fixture.open(QIODevice::ReadOnly);
    return write(name, fixture.readAll());
}

qint64 peakResidentBytes()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

bool canEncodeHeic()
{
    heif_init(nullptr);
    return heif_have_encoder_for_format(heif_compression_HEVC) && heif_have_decoder_for_format(heif_compression_HEVC);
}

namespace {

bool writeHeif(const QString &path, const QImage &source, heif_compression_format compression)
{
    heif_init(nullptr);
    if (!heif_have_encoder_for_format(compression))
        return false;
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    bool ok = heif_context_get_encoder_for_format(context, compression, &encoder).code == heif_error_Ok;
    heif_image *image = nullptr;
    if (ok) {
        heif_encoder_set_lossy_quality(encoder, 85);
        ok = heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code
                == heif_error_Ok
            && heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code
                == heif_error_Ok;
    }
    if (ok) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < rgb.height(); ++y)
            memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width() * 3));
        ok = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok
            && heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
    }
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

} // namespace

bool writeHeic(const QString &path, const QImage &source)
{
    return canEncodeHeic() && writeHeif(path, source, heif_compression_HEVC);
}

bool writeAvif(const QString &path, const QImage &source)
{
    return writeHeif(path, source, heif_compression_AV1);
}

bool ffmpeg(const QStringList &arguments, const QString &output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList common
        = {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    process.start(QStringLiteral("ffmpeg"), common + arguments + QStringList {output});
    return process.waitForFinished(60000) && process.exitCode() == 0 && QFileInfo(output).size() > 0;
}

bool makeVideo(const QString &path, const QSize &size, double seconds, const QStringList &extra)
{
    const QStringList source = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=size=%1x%2:rate=10").arg(size.width()).arg(size.height()), QStringLiteral("-t"),
        QString::number(seconds), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    return ffmpeg(source + extra, path);
}

QString plainClip()
{
    static const QString path = [] {
        const QString file = folder() + QStringLiteral("/shared-plain.mp4");
        return makeVideo(file, QSize(192, 108), 1.0, {QStringLiteral("-c:v"), QStringLiteral("libx264")}) ? file
                                                                                                          : QString();
    }();
    return path;
}

QString portraitClip()
{
    static const QString path = [] {
        const QString file = folder() + QStringLiteral("/shared-portrait.mp4");
        // Stream-copying with a rotate tag writes a display matrix of a quarter turn.
        const bool ok = !plainClip().isEmpty()
            && ffmpeg({QStringLiteral("-i"), plainClip(), QStringLiteral("-c"), QStringLiteral("copy"),
                          QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90")},
                file);
        return ok ? file : QString();
    }();
    return path;
}

bool makeAnimatedGif(const QString &path, const QSize &size)
{
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=%1x%2:rate=5").arg(size.width()).arg(size.height()),
                      QStringLiteral("-t"), QStringLiteral("0.6")},
        path);
}

QString folder()
{
    static const QString path = TestEnvironment::makeFolder(QStringLiteral("media"));
    return path;
}

QString write(const QString &name, const QByteArray &bytes)
{
    return TestEnvironment::writeFile(folder() + QLatin1Char('/') + name, bytes);
}

} // namespace MediaFixtures
