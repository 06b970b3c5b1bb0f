#include "Media/ImageDecoder.h"

#include "Media/PictureHelper.h"
#include "Media/PictureProtocol.h"
#include "Platform/RegularFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QList>
#include <QMutex>
#include <QtEndian>

#include "Platform/HeifLibrary.h"

#include <cmath>
#include <functional>
#include <memory>

namespace {

void prepareReaders()
{
    static const bool done = [] {
        if (QImageReader::allocationLimit() < ImageDecoder::allocationLimitMiB)
            QImageReader::setAllocationLimit(ImageDecoder::allocationLimitMiB);
        return true;
    }();
    Q_UNUSED(done);
}

std::unique_ptr<QIODevice> openDevice(const ImageDecoder::Source &source)
{
    if (!source.filePath.isEmpty()) {
        // A FIFO or device named like a picture would block the decoding thread for good: regular files only.
        RegularFile::Opened opened = RegularFile::open(source.filePath);
        return std::move(opened.file);
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(source.data);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// The loaded library; only asked for once a file was found to be HEIF, which needs it loaded.
const HeifLibrary::Functions &heif()
{
    return *HeifLibrary::functions();
}

bool isHeif(QIODevice &device)
{
    const QByteArray head = device.peek(64);
    // Every HEIF file opens with its file-type box: other pictures never load libheif.
    if (head.size() < 12 || head.mid(4, 4) != "ftyp" || !HeifLibrary::functions())
        return false;
    return heif().heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()))
        == heif_filetype_yes_supported;
}

// Whether a preview may decode this reader's image: it decodes reduced (JPEG), it is small enough whole, or its
// full-size decode stays under the preview limit. The size is what the file declares, read before decoding.
// The size a decode of this reader's image allocates, as the file declares it before decoding.
QSize declaredSize(QImageReader &reader)
{
    QSize stored = reader.size();
    // Qt reports a GIF's first frame, but decodes every frame onto the whole logical screen the header declares.
    const QByteArray head = reader.device() ? reader.device()->peek(10) : QByteArray();
    if (head.size() == 10 && head.startsWith("GIF8")) {
        const auto *bytes = reinterpret_cast<const uchar *>(head.constData());
        stored = stored.expandedTo(QSize(qFromLittleEndian<quint16>(bytes + 6), qFromLittleEndian<quint16>(bytes + 8)));
    }
    return stored;
}

// Whether a full-size decode of this reader's image is in proportion to the file: a large image whose declared
// pixels per byte of file pass what any real image reaches is a bomb, and is not decoded. The flattest real files
// (a blank 1-bit page in PNG, a single-colour GIF or WebP) stay under about 8,300 pixels per byte, the most deflate
// and LZW can pack; the bound is six times that.
bool inProportion(QImageReader &reader)
{
    const QSize declared = declaredSize(reader);
    if (!declared.isValid())
        return true;
    const qint64 pixels = qint64(declared.width()) * declared.height();
    if (pixels <= ImageDecoder::alwaysDecodedPixels)
        return true;
    const qint64 bytes = reader.device() ? reader.device()->size() : 0;
    return bytes > 0 && pixels / bytes <= ImageDecoder::maximumPixelsPerByte;
}

bool previewAffordable(QImageReader &reader, int maxPixel)
{
    const QSize stored = declaredSize(reader);
    if (!stored.isValid() || qMax(stored.width(), stored.height()) <= maxPixel)
        return true;
    if (reader.format() == "jpeg" || reader.format() == "jpg")
        return true;
    return qint64(stored.width()) * stored.height() * 4 <= qint64(ImageDecoder::previewDecodeLimitMiB) * 1024 * 1024;
}

QSize fitted(const QSize &size, int limit)
{
    if (size.width() >= size.height())
        return QSize(limit, qMax(1, int(std::lround(double(size.height()) * limit / size.width()))));
    return QSize(qMax(1, int(std::lround(double(size.width()) * limit / size.height()))), limit);
}

// --- pictures drawn by the picture helper ------------------------------------------------------------------------

// The longest side a drawing is made at when no smaller one is asked for.
constexpr int drawnSideLimit = 4096;

// Whether Qt would read this reader's image with a reader that only the picture helper may run (SVG: its renderer
// recurses once per reference, and neither its parser nor its style sheets can be stopped midway). Known from the
// first bytes alone, before anything is parsed.
bool isDrawnByHelper(QImageReader &reader)
{
    return PictureHelper::isHelperFormat(reader.format().toLower());
}

// Why the files drawn lately were not drawn, with the size and time of the file each reason was for.
class DrawingRefusals {
public:
    static DrawingRefusals &shared()
    {
        static DrawingRefusals *refusals = new DrawingRefusals;
        return *refusals;
    }

    void note(const QString &path, PictureHelper::Refusal refusal)
    {
        const QFileInfo info(path);
        QMutexLocker lock(&m_mutex);
        m_refused.removeIf([&](const Entry &entry) { return entry.path == path; });
        if (refusal == PictureHelper::Refusal::none)
            return;
        m_refused.append({path, info.size(), info.lastModified(), refusal});
        if (m_refused.size() > 64)
            m_refused.removeFirst();
    }

    std::optional<PictureHelper::Refusal> find(const QString &path)
    {
        const QFileInfo info(path);
        QMutexLocker lock(&m_mutex);
        for (const Entry &entry : std::as_const(m_refused))
            if (entry.path == path)
                return entry.size == info.size() && entry.modified == info.lastModified()
                    ? std::optional(entry.refusal)
                    : std::nullopt;
        return std::nullopt;
    }

private:
    struct Entry {
        QString path;
        qint64 size = 0;
        QDateTime modified;
        PictureHelper::Refusal refusal = PictureHelper::Refusal::none;
    };
    QMutex m_mutex;
    QList<Entry> m_refused;
};

// The picture drawn by the helper, its longest side at most `largestSide` (at most drawnSideLimit, which is also the
// size of a picture asked for at full size: one a user opened and waits for, drawn with the long budget), one point
// per pixel; nothing when it cannot be drawn within the helper's bounds.
std::optional<QImage> drawnByHelper(const ImageDecoder::Source &source, QIODevice &device,
                                    std::optional<int> largestSide, int previewSide = 0,
                                    const std::function<void(const QImage &)> &preview = {})
{
    const auto refuse = [&source](PictureHelper::Refusal refusal) -> std::optional<QImage> {
        if (!source.filePath.isEmpty())
            DrawingRefusals::shared().note(source.filePath, refusal);
        return std::nullopt;
    };
    if (!device.seek(0))
        return std::nullopt;
    // Never read whole: the window says why, with the file's size and the limit.
    if (quint64(device.size()) > PictureProtocol::maxBytes)
        return refuse(PictureHelper::Refusal::tooLarge);
    const QByteArray bytes = device.read(qint64(PictureProtocol::maxBytes) + 1);
    if (quint64(bytes.size()) > PictureProtocol::maxBytes)
        return refuse(PictureHelper::Refusal::tooLarge);
    const int side = qMin(largestSide.value_or(drawnSideLimit), drawnSideLimit);
    PictureHelper::Drawing drawing = preview && !largestSide
        ? PictureHelper::drawSvgWithPreview(bytes, side, previewSide, [&preview](const QImage &image) {
              QImage shown = image;
              shown.setDevicePixelRatio(1.0);
              preview(shown);
          })
        : PictureHelper::drawSvg(bytes, side, largestSide ? PictureHelper::Purpose::small : PictureHelper::Purpose::opened);
    if (!source.filePath.isEmpty())
        DrawingRefusals::shared().note(source.filePath, drawing.refusal);
    if (!drawing.ok())
        return std::nullopt;
    drawing.image.setDevicePixelRatio(1.0);
    return drawing.image;
}

// --- HEIF through libheif -------------------------------------------------------------------------------------

// libheif reads a file through the device already opened (and checked to be a regular file), never by its name.
struct DeviceReader {
    static heif_reader api()
    {
        heif_reader reader {};
        reader.reader_api_version = 1;
        reader.get_position = [](void *device) -> int64_t { return static_cast<QIODevice *>(device)->pos(); };
        reader.read = [](void *data, size_t size, void *device) -> int {
            return static_cast<QIODevice *>(device)->read(static_cast<char *>(data), qint64(size)) == qint64(size) ? 0
                                                                                                                   : -1;
        };
        reader.seek = [](int64_t position, void *device) -> int {
            return static_cast<QIODevice *>(device)->seek(position) ? 0 : -1;
        };
        reader.wait_for_file_size = [](int64_t target, void *device) {
            return target <= static_cast<QIODevice *>(device)->size() ? heif_reader_grow_status_size_reached
                                                                      : heif_reader_grow_status_size_beyond_eof;
        };
        return reader;
    }
};

struct HeifFile {
    std::unique_ptr<QIODevice> device; // read by libheif until the context is freed
    heif_reader reader = DeviceReader::api();
    heif_context *context = nullptr;
    heif_image_handle *primary = nullptr;
    int topLevelImages = 0;

    ~HeifFile()
    {
        if (primary)
            heif().heif_image_handle_release(primary);
        if (context)
            heif().heif_context_free(context);
    }

    // The data of a memory source must outlive this object (it is read without a copy).
    bool open(const ImageDecoder::Source &source)
    {
        context = heif().heif_context_alloc();
        if (!context)
            return false;
        heif_error error;
        if (!source.filePath.isEmpty()) {
            device = openDevice(source);
            if (!device)
                return false;
            error = heif().heif_context_read_from_reader(context, &reader, device.get(), nullptr);
        } else {
            error = heif().heif_context_read_from_memory_without_copy(
                context, source.data.constData(), size_t(source.data.size()), nullptr);
        }
        if (error.code != heif_error_Ok)
            return false;
        topLevelImages = heif().heif_context_get_number_of_top_level_images(context);
        return topLevelImages > 0
            && heif().heif_context_get_primary_image_handle(context, &primary).code == heif_error_Ok;
    }

    // What decoding the primary image to interleaved RGB(A) takes at its peak: the decoder's YCbCr planes (4:2:0,
    // two bytes a sample above 8 bits), an alpha plane, and the RGB(A) plane the image is converted into. Counted
    // from the sizes the file declares, before anything is decoded.
    qint64 decodingBytes() const
    {
        const HeifLibrary::Functions &api = heif();
        const qint64 pixels = qMax(qint64(api.heif_image_handle_get_width(primary)) * api.heif_image_handle_get_height(primary),
            qint64(api.heif_image_handle_get_ispe_width(primary)) * api.heif_image_handle_get_ispe_height(primary));
        const bool alpha = heif().heif_image_handle_has_alpha_channel(primary);
        const qint64 sampleBytes = heif().heif_image_handle_get_luma_bits_per_pixel(primary) > 8 ? 2 : 1;
        const qint64 planes = pixels * 3 / 2 * sampleBytes + (alpha ? pixels * sampleBytes : 0);
        return planes + pixels * (alpha ? 4 : 3);
    }
};

// libheif has no reduced decode (HEVC tiles decode whole), so the image is decoded at full size and then scaled.
// The decoded plane becomes the QImage's pixels as it stands, released with the image: no copy.
std::optional<QImage> decodeHeif(const ImageDecoder::Source &source, std::optional<int> maxPixel, bool requireSingle)
{
    HeifFile file;
    if (!file.open(source) || (requireSingle && file.topLevelImages != 1))
        return std::nullopt;
    if (file.decodingBytes() > qint64(ImageDecoder::allocationLimitMiB) * 1024 * 1024
        || heif().heif_image_handle_get_width(file.primary) <= 0
        || heif().heif_image_handle_get_height(file.primary) <= 0)
        return std::nullopt;
    const bool alpha = heif().heif_image_handle_has_alpha_channel(file.primary);
    heif_image *decoded = nullptr;
    if (heif().heif_decode_image(file.primary, &decoded, heif_colorspace_RGB,
            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
            .code
        != heif_error_Ok)
        return std::nullopt;
    int stride = 0;
    uint8_t *plane = heif().heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
    const int width = heif().heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif().heif_image_get_height(decoded, heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0) {
        heif().heif_image_release(decoded);
        return std::nullopt;
    }
    QImage image(
        plane, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
        [](void *image) { heif().heif_image_release(static_cast<heif_image *>(image)); }, decoded);
    if (maxPixel && qMax(width, height) > *maxPixel)
        image = image.scaled(fitted(image.size(), *maxPixel), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// --- density ----------------------------------------------------------------------------------------------------

using ReadAt = std::function<QByteArray(qint64 offset, qint64 length)>;

// The unsigned number of `Number`'s size at `at`; 0 past the end of the bytes.
template <typename Number>
Number readNumber(const QByteArray &bytes, qsizetype at, bool bigEndian)
{
    if (at + qsizetype(sizeof(Number)) > bytes.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return bigEndian ? qFromBigEndian<Number>(p) : qFromLittleEndian<Number>(p);
}

quint16 read16(const QByteArray &bytes, qsizetype at, bool bigEndian)
{
    return readNumber<quint16>(bytes, at, bigEndian);
}

quint32 read32(const QByteArray &bytes, qsizetype at, bool bigEndian)
{
    return readNumber<quint32>(bytes, at, bigEndian);
}

// Walks a PNG's chunks from `position` up to its image data: `visit` gets each chunk's type and length with the
// device at the chunk's data, and returns whether to go on.
void forEachPngChunk(QIODevice &device, qint64 position,
                     const std::function<bool(const QByteArray &type, quint32 length)> &visit)
{
    for (int chunk = 0; chunk < 4096; ++chunk) {
        if (!device.seek(position))
            return;
        const QByteArray header = device.read(8);
        if (header.size() < 8)
            return;
        const quint32 length = read32(header, 0, true);
        const QByteArray type = header.mid(4, 4);
        if (!visit(type, length) || type == "IDAT" || type == "IEND")
            return;
        position += 12 + qint64(length);
    }
}

// Walks a JPEG's segments up to the start of scan: `visit` gets each segment's marker code and length (the two
// length bytes included) with the device at the segment's data, and returns whether to go on.
void forEachJpegSegment(QIODevice &device, const std::function<bool(uchar code, quint16 length)> &visit)
{
    qint64 position = 2;
    for (int segment = 0; segment < 256; ++segment) {
        if (!device.seek(position))
            return;
        const QByteArray marker = device.read(4);
        if (marker.size() < 4 || uchar(marker[0]) != 0xFF)
            return;
        const uchar code = uchar(marker[1]);
        if (code == 0xDA || code == 0xD9) // start of scan, end of image
            return;
        const quint16 length = read16(marker, 2, true);
        if (length < 2 || !visit(code, length))
            return;
        position += 2 + length;
    }
}

// A unit conversion (per centimetre or metre) leaves a fraction that the file's author did not mean: 5669 dots per
// metre is 143.99 dpi and was written for 144.
double wholeDots(double dpi)
{
    return std::round(dpi);
}

// XResolution and ResolutionUnit of the first directory of a TIFF structure (a TIFF file or an EXIF block).
std::optional<double> tiffDensity(const ReadAt &readAt)
{
    const QByteArray header = readAt(0, 8);
    if (header.size() < 8)
        return std::nullopt;
    bool big;
    if (header.startsWith("MM"))
        big = true;
    else if (header.startsWith("II"))
        big = false;
    else
        return std::nullopt;
    if (read16(header, 2, big) != 42)
        return std::nullopt;
    const quint32 directory = read32(header, 4, big);
    const QByteArray countBytes = readAt(directory, 2);
    const int count = read16(countBytes, 0, big);
    if (countBytes.size() < 2 || count <= 0 || count > 1000)
        return std::nullopt;
    const QByteArray entries = readAt(directory + 2, qint64(count) * 12);
    std::optional<double> resolution;
    int unit = 2; // inches unless the file says otherwise
    for (int i = 0; i < count && (i + 1) * 12 <= entries.size(); ++i) {
        const qsizetype at = qsizetype(i) * 12;
        const quint16 tag = read16(entries, at, big);
        const quint16 type = read16(entries, at + 2, big);
        if (tag == 0x011A && type == 5) { // XResolution, RATIONAL
            const QByteArray rational = readAt(read32(entries, at + 8, big), 8);
            const quint32 numerator = read32(rational, 0, big);
            const quint32 denominator = read32(rational, 4, big);
            if (rational.size() == 8 && denominator != 0)
                resolution = double(numerator) / double(denominator);
        } else if (tag == 0x0128 && type == 3) { // ResolutionUnit, SHORT stored in the value field
            unit = read16(entries, at + 8, big);
        }
    }
    if (!resolution || *resolution <= 0 || unit == 1)
        return std::nullopt;
    if (unit == 3)
        return wholeDots(*resolution * 2.54);
    return *resolution;
}

std::optional<double> pngDensity(QIODevice &device)
{
    std::optional<double> dpi;
    forEachPngChunk(device, 8, [&](const QByteArray &type, quint32 length) {
        if (type != "pHYs" || length < 9)
            return true;
        const QByteArray data = device.read(9);
        const quint32 perUnitX = read32(data, 0, true);
        if (data.size() == 9 && data[8] == 1 && perUnitX > 0) // unit 1: metre
            dpi = wholeDots(perUnitX * 0.0254);
        return false;
    });
    return dpi;
}

// The JFIF density wherever it stands, else the first EXIF block's.
std::optional<double> jpegDensity(QIODevice &device)
{
    std::optional<double> fromJfif;
    std::optional<double> fromExif;
    forEachJpegSegment(device, [&](uchar code, quint16 length) {
        if (code != 0xE0 && code != 0xE1)
            return true;
        const QByteArray data = device.read(length - 2);
        if (code == 0xE0 && data.startsWith(QByteArray("JFIF\0", 5)) && data.size() >= 12) {
            const uchar units = uchar(data[7]);
            const quint16 x = read16(data, 8, true);
            if (units == 1 && x > 0)
                fromJfif = double(x);
            else if (units == 2 && x > 0)
                fromJfif = wholeDots(x * 2.54);
        } else if (code == 0xE1 && data.startsWith(QByteArray("Exif\0\0", 6)) && !fromExif) {
            const QByteArray tiff = data.mid(6);
            fromExif = tiffDensity([&tiff](qint64 offset, qint64 length) { return tiff.mid(offset, length); });
        }
        return !fromJfif;
    });
    return fromJfif ? fromJfif : fromExif;
}

// --- technical metadata -----------------------------------------------------------------------------------------

ImageTechnicalMetadata metadataOfFormat(QImage::Format format, std::optional<bool> alphaFromPixels)
{
    ImageTechnicalMetadata metadata;
    if (format == QImage::Format_Invalid)
        return metadata;
    const auto describe = [&metadata](const char *colorSpace, int bitDepth) {
        metadata.colorSpace = QString::fromLatin1(colorSpace);
        metadata.bitDepth = bitDepth;
    };
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        describe("Gray", 1);
        break;
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        describe("Gray", 8);
        break;
    case QImage::Format_Grayscale16:
        describe("Gray", 16);
        break;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
        describe("RGB", 16);
        break;
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        describe("RGB", 32);
        break;
    default:
        describe("RGB", 8);
        break;
    }
    metadata.hasAlpha
        = alphaFromPixels ? *alphaFromPixels : QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
    return metadata;
}

std::optional<ImageTechnicalMetadata> pngMetadata(QIODevice &device)
{
    if (!device.seek(8))
        return std::nullopt;
    const QByteArray header = device.read(8 + 13);
    if (header.size() < 21 || header.mid(4, 4) != "IHDR")
        return std::nullopt;
    const int depth = uchar(header[16]);
    const int colorType = uchar(header[17]);
    ImageTechnicalMetadata metadata;
    metadata.colorSpace = (colorType == 0 || colorType == 4) ? QStringLiteral("Gray") : QStringLiteral("RGB");
    metadata.bitDepth = colorType == 3 ? 8 : depth; // a palette holds 8-bit components whatever the index size
    bool alpha = colorType == 4 || colorType == 6;
    if (!alpha) {
        forEachPngChunk(device, 8 + 12 + 13, [&alpha](const QByteArray &type, quint32) {
            alpha = type == "tRNS";
            return !alpha;
        });
    }
    metadata.hasAlpha = alpha;
    return metadata;
}

std::optional<ImageTechnicalMetadata> jpegMetadata(QIODevice &device)
{
    std::optional<ImageTechnicalMetadata> found;
    forEachJpegSegment(device, [&](uchar code, quint16) {
        const bool startOfFrame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (!startOfFrame)
            return true;
        const QByteArray frame = device.read(6);
        if (frame.size() < 6)
            return false;
        ImageTechnicalMetadata metadata;
        const int components = uchar(frame[5]);
        metadata.colorSpace = components == 1 ? QStringLiteral("Gray")
            : components == 4                 ? QStringLiteral("CMYK")
                                              : QStringLiteral("RGB");
        metadata.bitDepth = uchar(frame[0]);
        metadata.hasAlpha = false;
        found = metadata;
        return false;
    });
    return found;
}

// The opening the decoders share: the source's device; a HEIF file goes to `heif` (the device closed first), a
// picture the helper draws to the helper at most `drawnSide` (and drawnSideLimit) pixels on a side (none: at full
// size, the picture a user opened), anything else to `read` with a reader that applies the stored orientation.
// `read` may close the device once the pixels are in.
std::optional<QImage> decodeOpened(
    const ImageDecoder::Source &source, const std::function<std::optional<QImage>()> &heif,
    std::optional<int> drawnSide,
    const std::function<std::optional<QImage>(QImageReader &, std::unique_ptr<QIODevice> &device)> &read)
{
    prepareReaders();
    std::unique_ptr<QIODevice> device = openDevice(source);
    if (!device)
        return std::nullopt;
    if (isHeif(*device)) {
        device.reset();
        return heif();
    }
    QImageReader reader(device.get());
    reader.setAutoTransform(true);
    if (isDrawnByHelper(reader))
        return drawnByHelper(source, *device, drawnSide);
    return read(reader, device);
}

} // namespace

ImageDecoder::Source ImageDecoder::Source::file(const QString &path)
{
    Source source;
    source.filePath = path;
    return source;
}

ImageDecoder::Source ImageDecoder::Source::bytes(const QByteArray &data)
{
    Source source;
    source.data = data;
    return source;
}

std::optional<QImage> ImageDecoder::decodeSingle(const Source &source, std::optional<int> maxPixel)
{
    // HEIF keeps no density of its own: one point per pixel.
    const auto heif = [&] { return decodeHeif(source, maxPixel, true); };
    return decodeOpened(source, heif, maxPixel,
                        [&](QImageReader &reader, std::unique_ptr<QIODevice> &device) -> std::optional<QImage> {
        if (!reader.canRead() || reader.imageCount() != 1)
            return std::nullopt;
        const QSize stored = reader.size();
        if (!stored.isValid() || stored.isEmpty()
            || (maxPixel ? !previewAffordable(reader, *maxPixel) : !inProportion(reader)))
            return std::nullopt;
        const int longest = qMax(stored.width(), stored.height());
        const int limit = qMin(longest, maxPixel.value_or(longest));
        const bool reduced = limit < longest;
        if (reduced)
            reader.setScaledSize(fitted(stored, limit)); // JPEG decodes straight at (about) this size
        QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        device.reset();
        qreal ratio = 1.0;
        if (!(maxPixel && reduced)) {
            if (const std::optional<double> dpi = density(source))
                ratio = *dpi / 72.0;
        }
        image.setDevicePixelRatio(ratio);
        return image;
    });
}

std::optional<QImage> ImageDecoder::decodeWhole(const Source &source, std::optional<int> previewMaxPixel)
{
    const auto heif = [&] { return decodeHeif(source, std::nullopt, false); };
    return decodeOpened(source, heif, previewMaxPixel,
                        [&](QImageReader &reader, std::unique_ptr<QIODevice> &device) -> std::optional<QImage> {
        if (previewMaxPixel ? !previewAffordable(reader, *previewMaxPixel) : !inProportion(reader))
            return std::nullopt;
        QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        device.reset();
        if (const std::optional<double> dpi = density(source))
            image.setDevicePixelRatio(*dpi / 72.0);
        else
            image.setDevicePixelRatio(1.0);
        return image;
    });
}

std::optional<QImage> ImageDecoder::thumbnail(const QString &path, int maxPixel)
{
    if (maxPixel < 1)
        return std::nullopt;
    const Source source = Source::file(path);
    const auto heif = [&] { return decodeHeif(source, maxPixel, false); };
    return decodeOpened(source, heif, maxPixel,
                        [&](QImageReader &reader, std::unique_ptr<QIODevice> &) -> std::optional<QImage> {
        if (!previewAffordable(reader, maxPixel))
            return std::nullopt;
        const QSize stored = reader.size();
        if (stored.isValid() && qMax(stored.width(), stored.height()) > maxPixel)
            reader.setScaledSize(fitted(stored, maxPixel));
        QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        if (qMax(image.width(), image.height()) > maxPixel)
            image = image.scaled(fitted(image.size(), maxPixel), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(1.0);
        return image;
    });
}

QImage ImageDecoder::resized(const QImage &image, int maxDimension)
{
    const QSizeF points = image.deviceIndependentSize();
    if (points.width() <= maxDimension && points.height() <= maxDimension)
        return image;
    const double factor = maxDimension / qMax(points.width(), points.height());
    const QSize target(
        qMax(1, int(std::lround(points.width() * factor))), qMax(1, int(std::lround(points.height() * factor))));
    QImage result = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(1.0);
    return result;
}

std::optional<QImage> ImageDecoder::drawWithPreview(const Source &source, int previewMaxPixel,
                                                   const std::function<void(const QImage &)> &preview)
{
    prepareReaders();
    std::unique_ptr<QIODevice> device = openDevice(source);
    if (!device || isHeif(*device))
        return std::nullopt;
    QImageReader reader(device.get());
    if (!::isDrawnByHelper(reader))
        return std::nullopt;
    return drawnByHelper(source, *device, std::nullopt, previewMaxPixel, preview);
}

ImageTechnicalMetadata ImageDecoder::technicalMetadata(const QString &path)
{
    prepareReaders();
    const Source source = Source::file(path);
    std::unique_ptr<QIODevice> device = openDevice(source);
    if (!device)
        return {};
    if (isHeif(*device)) {
        device.reset();
        HeifFile file;
        if (!file.open(source))
            return {};
        ImageTechnicalMetadata metadata;
        const bool monochrome = heif().heif_image_handle_get_chroma_bits_per_pixel(file.primary) < 0;
        metadata.colorSpace = monochrome ? QStringLiteral("Gray") : QStringLiteral("RGB");
        const int depth = heif().heif_image_handle_get_luma_bits_per_pixel(file.primary);
        if (depth > 0)
            metadata.bitDepth = depth;
        metadata.hasAlpha = bool(heif().heif_image_handle_has_alpha_channel(file.primary));
        return metadata;
    }
    const QByteArray head = device->peek(8);
    if (head.startsWith("\x89PNG\r\n\x1a\n")) {
        if (std::optional<ImageTechnicalMetadata> metadata = pngMetadata(*device))
            return *metadata;
        device->seek(0);
    } else if (head.startsWith("\xFF\xD8")) {
        if (std::optional<ImageTechnicalMetadata> metadata = jpegMetadata(*device))
            return *metadata;
        device->seek(0);
    }
    QImageReader reader(device.get());
    // A drawing is made in premultiplied ARGB; asking its reader anything more would parse it here.
    if (::isDrawnByHelper(reader))
        return metadataOfFormat(QImage::Format_ARGB32_Premultiplied, std::nullopt);
    if (!reader.canRead())
        return {};
    const QImage::Format format = reader.imageFormat();
    if (format != QImage::Format_Invalid && format != QImage::Format_Indexed8)
        return metadataOfFormat(format, std::nullopt);
    // A palette's transparency is known only from its colour table.
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return metadataOfFormat(image.format(), image.hasAlphaChannel());
}

bool ImageDecoder::isDrawnByHelper(const Source &source)
{
    prepareReaders();
    std::unique_ptr<QIODevice> device = openDevice(source);
    if (!device || isHeif(*device))
        return false;
    QImageReader reader(device.get());
    return ::isDrawnByHelper(reader);
}

std::optional<PictureHelper::Refusal> ImageDecoder::drawingRefusal(const QString &path)
{
    return DrawingRefusals::shared().find(path);
}

std::optional<double> ImageDecoder::density(const Source &source)
{
    std::unique_ptr<QIODevice> device = openDevice(source);
    if (!device)
        return std::nullopt;
    const QByteArray head = device->peek(8);
    std::optional<double> dpi;
    if (head.startsWith("\x89PNG\r\n\x1a\n")) {
        dpi = pngDensity(*device);
    } else if (head.startsWith("\xFF\xD8")) {
        dpi = jpegDensity(*device);
    } else if (head.startsWith("II*") || head.startsWith(QByteArray("MM\0*", 4))) {
        QIODevice *raw = device.get();
        dpi = tiffDensity(
            [raw](qint64 offset, qint64 length) { return raw->seek(offset) ? raw->read(length) : QByteArray(); });
    }
    if (dpi && (!std::isfinite(*dpi) || *dpi <= 0))
        return std::nullopt;
    return dpi;
}
