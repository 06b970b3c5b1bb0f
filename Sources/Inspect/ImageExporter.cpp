#include "Inspect/ImageExporter.h"

#include "Core/Logger.h"
#include "Inspect/HeicEncoder.h"
#include "Platform/SafeFile.h"
#include "UI/PanelStyle.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <QtEndian>

#include <gif_lib.h>
#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// Qt's PNG writer takes a quality and turns it into a zlib level, (100 - quality) × 9 ÷ 91: 85 is level 1. On a
// noisy 12-megapixel photo level 6 took 8 s and level 1 under a second for a fifth more bytes, and the size
// searches encode up to seven times, so speed wins.
constexpr int pngWriterQuality = 85;

QImage newCanvas(int width, int height)
{
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    return canvas;
}

void drawAspectFit(QPainter &painter, const QImage &image, const QRectF &rect)
{
    painter.drawImage(ImageExporter::aspectFitRect(QSizeF(image.size()), rect), image);
}

std::optional<QByteArray> writerData(const QImage &image, const char *format, int quality, int compression)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    if (!writer.write(image)) {
        Logger::error(QStringLiteral("Image encoding failed: ") + writer.errorString());
        return std::nullopt;
    }
    return bytes;
}

// Straight (not premultiplied) R, G, B, A bytes, undoing the premultiplication with truncating integer division
// as the encoders expect: R 64 at A 128 becomes 127.
QImage straightRGBA(const QImage &image)
{
    QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull())
        return {};
    for (int y = 0; y < pixels.height(); ++y) {
        uchar *row = pixels.scanLine(y);
        for (int x = 0; x < pixels.width(); ++x) {
            uchar *p = row + 4 * x;
            const int a = p[3];
            if (a > 0 && a < 255) {
                for (int c = 0; c < 3; ++c)
                    p[c] = uchar(std::min(p[c] * 255 / a, 255));
            }
        }
    }
    return pixels.reinterpretAsFormat(QImage::Format_RGBA8888) ? pixels : QImage();
}

// The encoder's picture: straight alpha where the image has an alpha channel.
std::optional<HeicPicture> heicPicture(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    return HeicPicture::fromPixels(image.hasAlphaChannel() ? straightRGBA(image)
                                                           : image.convertToFormat(QImage::Format_RGB888));
}

struct IconRow {
    const char *type;
    int pixels;
    int dpi;
};
constexpr std::array<IconRow, 10> iconRows {{{"icp4", 16, 72},
                                             {"ic11", 32, 144},
                                             {"icp5", 32, 72},
                                             {"ic12", 64, 144},
                                             {"ic07", 128, 72},
                                             {"ic13", 256, 144},
                                             {"ic08", 256, 72},
                                             {"ic14", 512, 144},
                                             {"ic09", 512, 72},
                                             {"ic10", 1024, 144}}};

void appendBigEndian(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

std::optional<QImage> QuickSaveSource::render() const
{
    auto turned = [](const QImage &image, int quarters) -> std::optional<QImage> {
        if (image.isNull())
            return std::nullopt;
        return ((quarters % 4) + 4) % 4 == 0 ? std::optional<QImage>(image) : ImageExporter::rotate(image, quarters);
    };
    const auto a = turned(first, firstQuarters);
    if (!a)
        return std::nullopt;
    if (kind == Kind::single)
        return a;
    const auto b = turned(second, secondQuarters);
    if (!b)
        return std::nullopt;
    return kind == Kind::sideBySide ? ImageExporter::sideBySide(*a, *b) : ImageExporter::slider(*a, *b, fraction);
}

QString ImageExporter::standardExtension(ImageExportFormat format)
{
    switch (format) {
    case ImageExportFormat::png:
        return QStringLiteral("png");
    case ImageExportFormat::jpeg:
        return QStringLiteral("jpg");
    case ImageExportFormat::webP:
        return QStringLiteral("webp");
    case ImageExportFormat::heic:
        return QStringLiteral("heic");
    case ImageExportFormat::tiff:
        return QStringLiteral("tiff");
    case ImageExportFormat::gif:
        return QStringLiteral("gif");
    case ImageExportFormat::icns:
        return QStringLiteral("icns");
    }
    return QStringLiteral("png");
}

QRectF ImageExporter::aspectFitRect(const QSizeF &image, const QRectF &rect)
{
    if (image.width() <= 0 || image.height() <= 0)
        return QRectF(rect.center(), QSizeF(0, 0));
    const double s = std::min(rect.width() / image.width(), rect.height() / image.height());
    const QSizeF size(image.width() * s, image.height() * s);
    return QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                  size.height());
}

std::optional<QImage> ImageExporter::rotate(const QImage &image, int quarters)
{
    if (image.isNull())
        return std::nullopt;
    const int q = ((quarters % 4) + 4) % 4;
    QImage turned = q == 0 ? image.copy() : image.transformed(QTransform().rotate(90.0 * q));
    if (turned.isNull())
        return std::nullopt;
    return turned;
}

std::optional<QImage> ImageExporter::sideBySide(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull())
        return std::nullopt;
    double h = std::min<double>(std::max(a.height(), b.height()), 4096);
    double wa = h * a.width() / a.height();
    double wb = h * b.width() / b.height();
    if (wa + wb + 2 > 8192) {
        const double k = 8190 / (wa + wb);
        h *= k;
        wa *= k;
        wb *= k;
    }
    QImage canvas = newCanvas(int(std::ceil(wa + 2 + wb)), int(std::ceil(h)));
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(QRectF(0, 0, wa + 2 + wb, h), PanelStyle::imageCanvas());
    painter.drawImage(QRectF(0, 0, wa, h), a);
    painter.drawImage(QRectF(wa + 2, 0, wb, h), b);
    painter.end();
    return canvas;
}

std::optional<QImage> ImageExporter::slider(const QImage &a, const QImage &b, double fraction)
{
    if (a.isNull() || b.isNull())
        return std::nullopt;
    const double w0 = std::max(a.width(), b.width());
    const double h0 = std::max(a.height(), b.height());
    const double s = std::min(4096 / std::max(w0, h0), 1.0);
    const int w = std::max(int(std::ceil(s * w0)), 1);
    const int h = std::max(int(std::ceil(s * h0)), 1);
    QImage canvas = newCanvas(w, h);
    if (canvas.isNull())
        return std::nullopt;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF whole(0, 0, w, h);
    painter.fillRect(whole, PanelStyle::imageCanvas());
    drawAspectFit(painter, a, whole);
    const double x = std::clamp(fraction, 0.0, 1.0) * w;
    painter.save();
    painter.setClipRect(QRectF(0, 0, x, h));
    drawAspectFit(painter, b, whole);
    painter.restore();
    painter.fillRect(QRectF(std::max(x - 1, 0.0), 0, 2, h), PanelStyle::withAlpha(PanelStyle::textPrimary(), 0.82));
    painter.end();
    return canvas;
}

std::optional<QByteArray> ImageExporter::webPData(const QImage &image, double quality)
{
    const int width = image.width();
    const int height = image.height();
    if (width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
        Logger::error(QStringLiteral("WebP export rejected unsupported dimensions: %1 × %2").arg(width).arg(height));
        return std::nullopt;
    }
    const QImage pixels = straightRGBA(image);
    if (pixels.isNull()) {
        Logger::error(QStringLiteral("WebP export could not create an RGBA bitmap context"));
        return std::nullopt;
    }
    uint8_t *output = nullptr;
    const size_t size = WebPEncodeRGBA(pixels.constBits(), width, height, int(pixels.bytesPerLine()),
                                       float(std::clamp(quality, 0.0, 1.0) * 100), &output);
    if (size < 1 || !output) {
        if (output)
            WebPFree(output);
        Logger::error(QStringLiteral("libwebp failed to encode the image"));
        return std::nullopt;
    }
    QByteArray data(reinterpret_cast<const char *>(output), qsizetype(size));
    WebPFree(output);
    return data;
}

std::optional<QByteArray> ImageExporter::heicData(const QImage &image, double quality)
{
    return heicData(image, int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)), EncoderSpeed::normal);
}

std::optional<QByteArray> ImageExporter::heicData(const QImage &image, int percent, EncoderSpeed speed)
{
    const std::optional<HeicPicture> picture = heicPicture(image);
    return picture ? picture->encode(percent, speed) : std::nullopt;
}

std::optional<QByteArray> ImageExporter::gifData(const QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        return std::nullopt;
    const QImage pixels = straightRGBA(image);
    if (pixels.isNull())
        return std::nullopt;
    const qsizetype count = qsizetype(width) * height;
    QByteArray red(count, Qt::Uninitialized), green(count, Qt::Uninitialized), blue(count, Qt::Uninitialized);
    QByteArray indexes(count, Qt::Uninitialized);
    bool transparent = false;
    for (int y = 0; y < height; ++y) {
        const uchar *row = pixels.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const qsizetype i = qsizetype(y) * width + x;
            red[i] = char(row[4 * x]);
            green[i] = char(row[4 * x + 1]);
            blue[i] = char(row[4 * x + 2]);
            transparent = transparent || row[4 * x + 3] < 128;
        }
    }
    // 255 colours, so index 255 stays free for the pixels that are more than half transparent.
    std::array<GifColorType, 256> colors {};
    int colorCount = 255;
    if (GifQuantizeBuffer(unsigned(width), unsigned(height), &colorCount, reinterpret_cast<GifByteType *>(red.data()),
                          reinterpret_cast<GifByteType *>(green.data()), reinterpret_cast<GifByteType *>(blue.data()),
                          reinterpret_cast<GifByteType *>(indexes.data()), colors.data()) == GIF_ERROR) {
        Logger::error(QStringLiteral("GIF export could not reduce the colours"));
        return std::nullopt;
    }
    if (transparent) {
        for (int y = 0; y < height; ++y) {
            const uchar *row = pixels.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                if (row[4 * x + 3] < 128)
                    indexes[qsizetype(y) * width + x] = char(255);
            }
        }
    }

    QByteArray bytes;
    int error = 0;
    GifFileType *gif = EGifOpen(&bytes,
                                [](GifFileType *file, const GifByteType *data, int size) {
                                    static_cast<QByteArray *>(file->UserData)
                                        ->append(reinterpret_cast<const char *>(data), size);
                                    return size;
                                },
                                &error);
    if (!gif)
        return std::nullopt;
    EGifSetGifVersion(gif, true);
    ColorMapObject *map = GifMakeMapObject(256, colors.data());
    bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    if (ok && transparent) {
        GraphicsControlBlock control {DISPOSAL_UNSPECIFIED, false, 0, 255};
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, reinterpret_cast<GifByteType *>(indexes.data()) + qsizetype(y) * width, width) == GIF_OK;
    if (map)
        GifFreeMapObject(map);
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    if (!ok) {
        Logger::error(QStringLiteral("GIF export failed: ") + QString::fromUtf8(GifErrorString(error)));
        return std::nullopt;
    }
    return bytes;
}

std::optional<QByteArray> ImageExporter::iconData(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray entries;
    for (const IconRow &row : iconRows) {
        QImage square = newCanvas(row.pixels, row.pixels);
        if (square.isNull())
            return std::nullopt;
        square.fill(Qt::transparent);
        {
            QPainter painter(&square);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            drawAspectFit(painter, image, QRectF(0, 0, row.pixels, row.pixels));
        }
        const int dotsPerMeter = int(std::lround(row.dpi / 0.0254));
        square.setDotsPerMeterX(dotsPerMeter);
        square.setDotsPerMeterY(dotsPerMeter);
        const auto png = writerData(square, "png", pngWriterQuality, -1);
        if (!png)
            return std::nullopt;
        entries.append(row.type, 4);
        appendBigEndian(entries, quint32(png->size() + 8));
        entries.append(*png);
    }
    QByteArray file("icns", 4);
    appendBigEndian(file, quint32(entries.size() + 8));
    file.append(entries);
    return file;
}

std::optional<QByteArray> ImageExporter::encodedData(const QImage &image, ImageExportFormat format, double quality)
{
    if (image.isNull())
        return std::nullopt;
    const int percent = int(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    switch (format) {
    case ImageExportFormat::png:
        return writerData(image, "png", pngWriterQuality, -1);
    case ImageExportFormat::jpeg:
        return writerData(image, "jpeg", percent, -1);
    case ImageExportFormat::webP:
        return webPData(image, quality);
    case ImageExportFormat::heic:
        return heicData(image, quality);
    case ImageExportFormat::tiff:
        // Compression 1 is LZW (TIFF tag value 5).
        return writerData(image, "tiff", -1, 1);
    case ImageExportFormat::gif:
        return gifData(image);
    case ImageExportFormat::icns:
        return iconData(image);
    }
    return std::nullopt;
}

bool ImageExporter::write(const QByteArray &data, const QString &path)
{
    // An exported picture written over an existing file keeps that file's permissions, as Save does.
    const SafeFile::Result result = SafeFile::write(path, data, SafeFile::existingMode(path, 0644));
    if (!result)
        Logger::error(QStringLiteral("Image export failed: ") + result.error);
    return result.ok;
}

qint64 ImageExporter::tolerance(qint64 targetByteCount)
{
    return qint64(double(targetByteCount) * 1.08);
}

int ImageExporter::startingDepth(double quality)
{
    return std::clamp(int(std::round(quality * 7)) + 1, 2, 8);
}

namespace {

// Sizes of encodings by whole-percent quality, each made once.
class QualityTrials {
public:
    QualityTrials(std::function<std::optional<QByteArray>(int)> encode)
        : m_encode(std::move(encode))
    {
    }
    // The encoding's size at `percent`; nothing when the encoder fails.
    std::optional<qint64> size(int percent)
    {
        if (const auto found = m_sizes.find(percent); found != m_sizes.end())
            return found->second;
        const std::optional<QByteArray> data = m_encode(percent);
        if (!data)
            return std::nullopt;
        ++m_encodes;
        m_sizes[percent] = data->size();
        m_data[percent] = *data;
        return data->size();
    }
    std::optional<QByteArray> data(int percent) const
    {
        const auto found = m_data.find(percent);
        return found == m_data.end() ? std::nullopt : std::optional<QByteArray>(found->second);
    }
    int encodes() const { return m_encodes; }
    std::optional<QByteArray> smallest() const
    {
        std::optional<QByteArray> found;
        for (const auto &[percent, data] : m_data)
            if (!found || data.size() < found->size())
                found = data;
        return found;
    }

private:
    std::function<std::optional<QByteArray>(int)> m_encode;
    std::map<int, qint64> m_sizes;
    std::map<int, QByteArray> m_data;
    int m_encodes = 0;
};

// The highest whole percentage in [low, high] whose predicted size is at most `fits`, sizes taken to grow with the
// quality; `low` when even that one is too large, nothing when the encoder fails. Called with `stop` checked
// between two encodes.
std::optional<int> highestFitting(int low, int high, qint64 fits, const std::function<std::optional<qint64>(int)> &size,
                                  const std::function<bool()> &stop)
{
    if (stop())
        return std::nullopt;
    const auto top = size(high);
    if (!top)
        return std::nullopt;
    if (*top <= fits)
        return high;
    int found = low;
    int below = low;
    int above = high - 1;
    while (below <= above) {
        if (stop())
            return std::nullopt;
        const int middle = (below + above) / 2;
        const auto at = size(middle);
        if (!at)
            return std::nullopt;
        if (*at <= fits) {
            found = middle;
            below = middle + 1;
        } else {
            above = middle - 1;
        }
    }
    return found;
}

constexpr int lowestPercent = 3;

} // namespace

std::optional<QByteArray> ImageExporter::lossyData(const QImage &image, ImageExportFormat format,
                                                   double maximumQuality, qint64 targetByteCount,
                                                   const CompressionControl *control)
{
    if (image.isNull())
        return std::nullopt;
    const int highest = std::clamp(int(std::lround(maximumQuality * 100)), lowestPercent, 100);
    if (format == ImageExportFormat::heic) {
        const std::optional<HeicPicture> picture = heicPicture(image);
        return picture ? HeicSizeSearch::towards(*picture, lowestPercent, highest, targetByteCount,
                                                 tolerance(targetByteCount), control)
                       : std::nullopt;
    }
    const qint64 fits = tolerance(targetByteCount);
    QualityTrials trials([&](int q) { return encodedData(image, format, q / 100.0); });
    const auto stop = [control] { return control && control->isCancelled(); };
    const std::optional<int> quality = highestFitting(lowestPercent, highest, fits,
        [&](int q) {
            const auto size = trials.size(q);
            if (control)
                control->report(std::min(trials.encodes() / 8.0, 1.0));
            return size;
        },
        stop);
    if (!quality)
        return std::nullopt;
    const std::optional<QByteArray> kept = trials.data(*quality);
    if (control && kept)
        control->keep(*quality);
    // Nothing fits: the smallest encoding tried.
    return kept && kept->size() <= fits ? kept : trials.smallest();
}

std::optional<QByteArray> ImageExporter::quantizedData(const QImage &image, ImageExportFormat format, double quality,
                                                       qint64 targetByteCount, const CompressionControl *control)
{
    if (image.isNull())
        return std::nullopt;
    const qint64 fits = tolerance(targetByteCount);
    std::optional<QByteArray> best;
    const int first = startingDepth(quality);
    for (int bits = first; bits >= 2; --bits) {
        if (control)
            control->report(double(first - bits) / double(std::max(first - 1, 1)));
        if (control && control->isCancelled())
            return std::nullopt;
        QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        if (pixels.isNull())
            continue;
        if (bits < 8) {
            const uchar mask = uchar(0xFF << (8 - bits));
            for (int y = 0; y < pixels.height(); ++y) {
                uchar *row = pixels.scanLine(y);
                for (int x = 0; x < pixels.width(); ++x) {
                    row[4 * x] &= mask;
                    row[4 * x + 1] &= mask;
                    row[4 * x + 2] &= mask;
                }
            }
        }
        const auto data = encodedData(pixels, format, quality);
        if (!data)
            continue;
        if (!best || data->size() < best->size())
            best = data;
        if (data->size() <= fits)
            return data;
    }
    return best;
}
