#include "Inspect/HeicEncoder.h"

#include "Core/Logger.h"
#include "Platform/HeifLibrary.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace {

using Speed = ImageExporter::EncoderSpeed;

bool ok(const heif_error &error)
{
    if (error.code == heif_error_Ok)
        return true;
    Logger::error(QStringLiteral("HEIC export failed: ") + QString::fromUtf8(error.message));
    return false;
}

std::shared_ptr<heif_image> newImage(int width, int height, bool alpha)
{
    heif_image *raw = nullptr;
    if (!ok(heif_image_create(width, height, heif_colorspace_YCbCr, heif_chroma_420, &raw)))
        return nullptr;
    std::shared_ptr<heif_image> image(raw, heif_image_release);
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    if (!ok(heif_image_add_plane(raw, heif_channel_Y, width, height, 8)) ||
        !ok(heif_image_add_plane(raw, heif_channel_Cb, chromaWidth, chromaHeight, 8)) ||
        !ok(heif_image_add_plane(raw, heif_channel_Cr, chromaWidth, chromaHeight, 8)) ||
        (alpha && !ok(heif_image_add_plane(raw, heif_channel_Alpha, width, height, 8))))
        return nullptr;
    return image;
}

uint8_t *plane(const std::shared_ptr<heif_image> &image, heif_channel channel, int *stride)
{
    return heif_image_get_plane(image.get(), channel, stride);
}

} // namespace

std::optional<HeicPicture> HeicPicture::fromPixels(const QImage &pixels)
{
    const bool alpha = pixels.format() == QImage::Format_RGBA8888;
    if (pixels.isNull() || (!alpha && pixels.format() != QImage::Format_RGB888))
        return std::nullopt;
    const int width = pixels.width();
    const int height = pixels.height();
    HeicPicture picture;
    picture.m_alpha = alpha;
    picture.m_image = newImage(width, height, alpha);
    if (!picture.m_image)
        return std::nullopt;
    int yStride = 0, cbStride = 0, crStride = 0, aStride = 0;
    uint8_t *yPlane = plane(picture.m_image, heif_channel_Y, &yStride);
    uint8_t *cbPlane = plane(picture.m_image, heif_channel_Cb, &cbStride);
    uint8_t *crPlane = plane(picture.m_image, heif_channel_Cr, &crStride);
    uint8_t *aPlane = alpha ? plane(picture.m_image, heif_channel_Alpha, &aStride) : nullptr;
    if (!yPlane || !cbPlane || !crPlane || (alpha && !aPlane))
        return std::nullopt;
    const int step = alpha ? 4 : 3;
    // BT.601 in 16-bit fixed point: Y = 0.299 R + 0.587 G + 0.114 B, rounded.
    for (int y = 0; y < height; ++y) {
        const uchar *row = pixels.constScanLine(y);
        uint8_t *luma = yPlane + qsizetype(y) * yStride;
        for (int x = 0; x < width; ++x) {
            const uchar *p = row + step * x;
            luma[x] = uint8_t((19595 * p[0] + 38470 * p[1] + 7471 * p[2] + 32768) >> 16);
        }
        if (alpha) {
            uint8_t *a = aPlane + qsizetype(y) * aStride;
            for (int x = 0; x < width; ++x)
                a[x] = row[4 * x + 3];
        }
    }
    // Cb = 128 - 0.168736 R - 0.331264 G + 0.5 B and Cr = 128 + 0.5 R - 0.418688 G - 0.081312 B over the sums of
    // 2 × 2 pixels (the last row or column repeated at an odd edge), so the shift by 18 also takes the mean. Both
    // sums stay positive, so the shift rounds as intended.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    for (int cy = 0; cy < chromaHeight; ++cy) {
        const uchar *top = pixels.constScanLine(2 * cy);
        const uchar *bottom = pixels.constScanLine(std::min(2 * cy + 1, height - 1));
        uint8_t *cb = cbPlane + qsizetype(cy) * cbStride;
        uint8_t *cr = crPlane + qsizetype(cy) * crStride;
        for (int cx = 0; cx < chromaWidth; ++cx) {
            const int left = step * 2 * cx;
            const int right = step * std::min(2 * cx + 1, width - 1);
            const int r = top[left] + top[right] + bottom[left] + bottom[right];
            const int g = top[left + 1] + top[right + 1] + bottom[left + 1] + bottom[right + 1];
            const int b = top[left + 2] + top[right + 2] + bottom[left + 2] + bottom[right + 2];
            constexpr int offset = (4 * 128 << 16) + (1 << 17);
            cb[cx] = uint8_t(std::min((-11059 * r - 21709 * g + 32768 * b + offset) >> 18, 255));
            cr[cx] = uint8_t(std::min((32768 * r - 27439 * g - 5329 * b + offset) >> 18, 255));
        }
    }
    return picture;
}

int HeicPicture::width() const
{
    return heif_image_get_width(m_image.get(), heif_channel_Y);
}

int HeicPicture::height() const
{
    return heif_image_get_height(m_image.get(), heif_channel_Y);
}

std::optional<HeicPicture> HeicPicture::bands(int every, int rows) const
{
    if (every < 1 || rows < 2 || rows % 2)
        return std::nullopt;
    const int whole = height() / rows;
    QList<int> picked;
    for (int band = every / 2; band < whole; band += every)
        picked << band;
    if (picked.isEmpty())
        return std::nullopt;
    HeicPicture sample;
    sample.m_alpha = m_alpha;
    sample.m_image = newImage(width(), int(picked.size()) * rows, m_alpha);
    if (!sample.m_image)
        return std::nullopt;
    const auto copy = [&](heif_channel channel, int bandRows) {
        int fromStride = 0;
        int toStride = 0;
        const uint8_t *from = heif_image_get_plane_readonly(m_image.get(), channel, &fromStride);
        uint8_t *to = heif_image_get_plane(sample.m_image.get(), channel, &toStride);
        const int bytes = heif_image_get_width(m_image.get(), channel);
        for (int i = 0; i < picked.size(); ++i)
            for (int y = 0; y < bandRows; ++y)
                std::memcpy(to + qsizetype(i * bandRows + y) * toStride,
                            from + qsizetype(picked[i] * bandRows + y) * fromStride, size_t(bytes));
    };
    copy(heif_channel_Y, rows);
    copy(heif_channel_Cb, rows / 2);
    copy(heif_channel_Cr, rows / 2);
    if (m_alpha)
        copy(heif_channel_Alpha, rows);
    return sample;
}

std::optional<QByteArray> HeicPicture::encode(int percent, ImageExporter::EncoderSpeed speed) const
{
    // The library is set up (its plug-ins found) once, by whoever loads it first.
    HeifLibrary::functions();
    // Later distributions ship the encoders as plug-ins; without one there are no bytes to make.
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) {
        Logger::error(QStringLiteral("HEIC export needs an HEVC encoder, and libheif has none"));
        return std::nullopt;
    }
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    std::optional<QByteArray> result;
    do {
        if (!ok(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder)))
            break;
        heif_encoder_set_lossy_quality(encoder, std::clamp(percent, 0, 100));
        // The normal preset is the encoder's own default; the fastest one takes a small part of its time.
        if (speed == Speed::fast)
            heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        heif_image_handle *handle = nullptr;
        const heif_error encoded = heif_context_encode_image(context, m_image.get(), encoder, nullptr, &handle);
        if (handle)
            heif_image_handle_release(handle);
        if (!ok(encoded))
            break;
        QByteArray bytes;
        heif_writer writer {};
        writer.writer_api_version = 1;
        writer.write = [](heif_context *, const void *data, size_t size, void *userdata) {
            static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
            return heif_error {heif_error_Ok, heif_suberror_Unspecified, "Success"};
        };
        if (!ok(heif_context_write(context, &writer, &bytes)))
            break;
        result = bytes;
    } while (false);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return result;
}

namespace {

// The encoder's largest coding block: bands that start on its grid are coded as they are within the whole picture.
constexpr int bandRows = 64;
// A sample holds at least this many bands where the picture has them, and at least one band in eight.
constexpr int fewestBands = 6;
constexpr int widestStride = 8;

// The encodings of one picture with one preset by quality, each made at most once.
class Trials {
public:
    Trials(const HeicPicture &picture, Speed speed) : m_picture(picture), m_speed(speed) { }

    std::optional<QByteArray> data(int percent)
    {
        if (const auto found = m_data.find(percent); found != m_data.end())
            return found->second;
        const std::optional<QByteArray> data = m_picture.encode(percent, m_speed);
        if (!data || data->isEmpty())
            return std::nullopt;
        ++m_encodes;
        m_data[percent] = *data;
        return data;
    }
    std::optional<double> size(int percent)
    {
        const auto found = data(percent);
        return found ? std::optional<double>(double(found->size())) : std::nullopt;
    }
    bool has(int percent) const { return m_data.count(percent) > 0; }
    bool isEmpty() const { return m_data.empty(); }
    // The quality tried nearest to `percent`; call only when one was.
    int nearest(int percent) const
    {
        int best = m_data.begin()->first;
        for (const auto &[tried, data] : m_data)
            if (std::abs(tried - percent) < std::abs(best - percent))
                best = tried;
        return best;
    }
    int encodes() const { return m_encodes; }

private:
    const HeicPicture &m_picture;
    Speed m_speed;
    std::map<int, QByteArray> m_data;
    int m_encodes = 0;
};

// The highest whole quality in [low, high] whose size is at most `target`, sizes taken to grow with the quality;
// `low` when none fits. The logarithm of the size runs nearly on a line (each percent is half a step of the
// encoder's rate factor, and six steps halve the size), so each next quality is read off the line through the
// nearest known sizes on either side. Done once a fitting quality and a too-large one are at most `close` apart;
// `stop` is asked before every size. Nothing when stopped or a size failed.
std::optional<int> highestFitting(int low, int high, double target, int close,
                                  const std::function<std::optional<double>(int)> &size,
                                  const std::function<bool()> &stop)
{
    if (stop())
        return std::nullopt;
    const auto top = size(high);
    if (!top)
        return std::nullopt;
    if (*top <= target || high <= low)
        return high <= low ? low : high;
    const double goal = std::log(target);
    int fitting = low;
    std::optional<double> fittingLog;
    int tooLarge = high;
    double tooLargeLog = std::log(*top);
    double slope = std::log(2.0) / 12;
    while (tooLarge - fitting > close) {
        if (stop())
            return std::nullopt;
        if (fittingLog)
            slope = std::max((tooLargeLog - *fittingLog) / double(tooLarge - fitting), 1e-3);
        const int guess = tooLarge - int(std::ceil((tooLargeLog - goal) / slope - 1e-9));
        const int quality = std::clamp(guess, fitting + 1, tooLarge - 1);
        const auto here = size(quality);
        if (!here)
            return std::nullopt;
        if (*here <= target) {
            fitting = quality;
            fittingLog = std::log(*here);
        } else {
            // Without a fitting size yet, the slope is read from the two too-large ones.
            if (!fittingLog && tooLarge > quality)
                slope = std::max((tooLargeLog - std::log(*here)) / double(tooLarge - quality), 1e-3);
            tooLarge = quality;
            tooLargeLog = std::log(*here);
        }
    }
    return fitting;
}

// The highest whole quality in [low, high] whose size is at most `target`, walking one quality at a time from
// `from` (for a search that already knows where the answer is near); `low` when none fits.
std::optional<int> nearestFitting(int from, int low, int high, double target,
                                  const std::function<std::optional<double>(int)> &size,
                                  const std::function<bool()> &stop)
{
    int quality = std::clamp(from, low, high);
    const auto fitsAt = [&](int percent) -> std::optional<bool> {
        if (stop())
            return std::nullopt;
        const auto at = size(percent);
        return at ? std::optional<bool>(*at <= target) : std::nullopt;
    };
    const auto here = fitsAt(quality);
    if (!here)
        return std::nullopt;
    if (*here) {
        while (quality < high) {
            const auto above = fitsAt(quality + 1);
            if (!above)
                return std::nullopt;
            if (!*above)
                break;
            ++quality;
        }
        return quality;
    }
    while (quality > low) {
        --quality;
        const auto below = fitsAt(quality);
        if (!below)
            return std::nullopt;
        if (*below)
            break;
    }
    return quality;
}

} // namespace

std::optional<QByteArray> HeicSizeSearch::towards(const HeicPicture &picture, int lowest, int highest, qint64 target,
                                                  qint64 fits, const CompressionControl *control)
{
    const auto stop = [control] { return control && control->isCancelled(); };
    double progress = 0;
    const auto advance = [&](double to) {
        progress = std::max(progress, std::min(to, 1.0));
        if (control)
            control->report(progress);
    };
    advance(0);

    // The normal preset's trials run on every `stride`-th band, the fast preset's on every second one of those
    // where that still leaves a few bands: they only tell how the size changes from one quality to the next.
    const int stride = std::clamp(picture.height() / bandRows / fewestBands, 1, widestStride);
    const std::optional<HeicPicture> banded = stride > 1 ? picture.bands(stride, bandRows) : std::nullopt;
    const HeicPicture &sample = banded ? *banded : picture;
    std::optional<HeicPicture> sparse;
    if (picture.height() / bandRows / (2 * stride) >= fewestBands / 2)
        sparse = picture.bands(2 * stride, bandRows);
    const HeicPicture &fastPicture = sparse ? *sparse : sample;
    Trials fast(fastPicture, Speed::fast);
    Trials normalSample(sample, Speed::normal);
    Trials normalWhole(picture, Speed::normal);
    // Without bands the sample is the picture, and its normal encodings are results.
    Trials &normalFull = banded ? normalWhole : normalSample;
    double correction = 1; // the whole picture's normal size over its prediction, once a kept encoding missed

    // The normal preset's size of the whole picture at `percent`: the fast preset's size of its sample, carried to
    // the normal preset's sample by their ratio at the nearest quality both tried, and scaled by that sample's share
    // of the rows (before any normal trial, by the fast sample's share).
    const std::function<std::optional<double>(int)> predicted = [&](int percent) -> std::optional<double> {
        const auto here = fast.size(percent);
        advance(std::min(0.02 * fast.encodes(), 0.14));
        if (!here)
            return std::nullopt;
        if (normalSample.isEmpty())
            return *here * double(picture.height()) / double(fastPicture.height()) * correction;
        const int measured = normalSample.nearest(percent);
        const auto fastThere = fast.size(measured);
        const auto normalThere = normalSample.size(measured);
        if (!fastThere || !normalThere)
            return std::nullopt;
        return *here * (*normalThere / *fastThere) * double(picture.height()) / double(sample.height()) * correction;
    };

    std::optional<int> quality = highestFitting(lowest, highest, double(target), 2, predicted, stop);
    if (!quality)
        return std::nullopt;
    advance(0.15);
    for (int round = 0; round < 2 && !normalSample.has(*quality); ++round) {
        if (stop() || !normalSample.size(*quality))
            return std::nullopt;
        advance(0.15 + 0.07 * normalSample.encodes());
        const std::optional<int> next = nearestFitting(*quality, lowest, highest, double(target), predicted, stop);
        if (!next)
            return std::nullopt;
        const bool settled = std::abs(*next - *quality) <= 2;
        quality = next;
        if (settled)
            break;
    }
    advance(0.3);

    std::optional<QByteArray> smallest;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (stop())
            return std::nullopt;
        const std::optional<QByteArray> data = normalFull.data(*quality);
        if (!data)
            return smallest;
        if (!smallest || data->size() < smallest->size())
            smallest = data;
        advance(0.3 + 0.7 * (attempt + 1) / 3.0);
        if (data->size() <= fits || *quality <= lowest) {
            Logger::info(QStringLiteral("HEIC size search kept quality %1: %2 fast and %3 normal trials on 1/%4 of "
                                        "the rows, %5 full-size")
                             .arg(*quality)
                             .arg(fast.encodes())
                             .arg(banded ? normalSample.encodes() : 0)
                             .arg(banded ? stride : 1)
                             .arg(banded ? normalWhole.encodes() : normalSample.encodes()));
            advance(1);
            if (control)
                control->keep(*quality);
            return data;
        }
        const auto expected = predicted(*quality);
        if (!expected || *expected <= 0)
            return smallest;
        correction *= double(data->size()) / *expected;
        quality = nearestFitting(*quality - 1, lowest, *quality - 1, double(target), predicted, stop);
        if (!quality)
            return stop() ? std::nullopt : smallest;
    }
    return smallest;
}
