#pragma once

#include "Inspect/ImageExporter.h"

#include <QByteArray>
#include <QImage>

#include <memory>
#include <optional>

struct heif_image;

// A picture as the HEVC encoder takes it: 8-bit YCbCr 4:2:0 (BT.601 coefficients, full range, each chroma sample
// the mean of its 2 × 2 pixels) with a straight alpha plane when the picture has one. Converted once, so that a size
// search that encodes the same picture several times pays for the conversion only once. Immutable once made; one
// picture is encoded by one thread at a time (the encoder may pad its planes).
class HeicPicture {
public:
    // From RGB888 or straight (not premultiplied) RGBA8888 pixels; nothing for another format or an empty image.
    static std::optional<HeicPicture> fromPixels(const QImage &pixels);

    int width() const;
    int height() const;
    bool hasAlpha() const { return m_alpha; }

    // Every `every`-th band of `rows` full-resolution rows, stacked (the first one starts `every` ÷ 2 bands down);
    // nothing when not one whole band fits. A sample keeps the picture's own detail per pixel, which a scaled-down
    // copy does not, so its encoded size scaled by its share of the rows tells the whole picture's.
    std::optional<HeicPicture> bands(int every, int rows) const;

    // One HEIC file at a whole-percent quality; `fast` uses the encoder's fastest preset.
    std::optional<QByteArray> encode(int percent, ImageExporter::EncoderSpeed speed) const;

private:
    std::shared_ptr<heif_image> m_image;
    bool m_alpha = false;
};

namespace HeicSizeSearch {

// The highest whole-percent quality in [lowest, highest] whose normal-preset encoding of `picture` is at most
// `fits` bytes, aimed at `target` (at most `fits`): the qualities are tried on a sample of the picture's bands,
// first with the fast preset and then, to learn how far the normal preset differs, with the normal one; only the
// kept result is encoded at full size. When that still does not fit, the estimate is corrected by how far it was
// off and the search goes on below (at most twice). When nothing fits, the smallest encoding made; nothing when
// `control` was cancelled or the encoder failed at once.
std::optional<QByteArray> towards(const HeicPicture &picture, int lowest, int highest, qint64 target, qint64 fits,
                                  const CompressionControl *control);

} // namespace HeicSizeSearch
