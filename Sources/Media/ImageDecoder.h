#pragma once

#include "Media/MediaInfo.h"
#include "Media/PictureHelper.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

// Turns image files and downloaded image bytes into QImages: Qt's image readers for the common formats, libheif for
// HEIC/HEIF and AVIF, and the picture helper (PictureHelper, a process of its own) for SVG, whose reader cannot be
// bounded here: such a picture is drawn at most 4096 pixels on its longer side, and one the helper refuses or cannot
// draw within its bounds decodes as nothing (drawingRefusal says why). A drawing asked for at full size is a picture
// a user opened and waits for (PictureHelper::Purpose::opened); one asked for at a smaller size gets the short
// budget. Every image comes out upright (EXIF and HEIF orientation applied). Blocking: call it off the
// main thread. Static only; safe from several threads at once.
//
// Point sizes follow the file's density the way the viewers expect: an image that declares 144 dpi is half as large
// in points as in pixels (its devicePixelRatio is 2). Qt itself reports 96 dpi for a file that declares nothing, so
// the density is read from the file here (PNG pHYs, JPEG JFIF/EXIF, TIFF) and "none" means one point per pixel.
class ImageDecoder {
public:
    ImageDecoder() = delete;

    // The bytes of one image: a file on disk or data in memory.
    struct Source {
        QString filePath;
        QByteArray data;

        static Source file(const QString &path);
        static Source bytes(const QByteArray &data);
    };

    // The one image of a source, upright, with its longest side reduced to maxPixel when larger (never enlarged),
    // decoded straight at the smaller size where the format allows (JPEG). Nothing for a source that holds several
    // images (animations, multi-page files) or none, or whose pixel size cannot be read before decoding, or that a
    // preview may not afford (see previewDecodeLimitMiB), or that at full size declares pixels out of all proportion
    // to its bytes (see maximumPixelsPerByte). Point size: pixels × 72 / dpi, except that an image
    // reduced for maxPixel keeps one point per pixel.
    //
    // Every decode keeps to allocationLimitMiB, HEIF included (its decoder's working planes counted, checked before
    // decoding). A file source must be a regular file (links followed): anything else is refused unopened.
    static std::optional<QImage> decodeSingle(const Source &source, std::optional<int> maxPixel);

    // The first image of any readable source (the first frame of an animation) at full size, upright, with the
    // point size of its density. With previewMaxPixel, the image is wanted for a preview that large and the
    // preview's decode limit holds; without, the proportion of pixels to bytes does.
    static std::optional<QImage> decodeWhole(const Source &source, std::optional<int> previewMaxPixel = std::nullopt);

    // Image 0 of a file, upright, its longest side at most maxPixel, one point per pixel.
    static std::optional<QImage> thumbnail(const QString &path, int maxPixel);

    // The image reduced so that neither side of its point size passes maxDimension (one point per pixel
    // afterwards); the image itself when it already fits.
    static QImage resized(const QImage &image, int maxDimension);

    static ImageTechnicalMetadata technicalMetadata(const QString &path);

    // The picture of a source the picture helper draws (isDrawnByHelper), as decodeSingle gives it at full size (the
    // picture a user opened), with its preview on the way: from one reading of the file the helper draws it first at
    // most `previewMaxPixel` pixels on its longer side, handed to `preview` on this thread at once, then whole. Nothing
    // (and no preview) for a source the helper does not draw or refuses at once; a preview and then nothing when the
    // whole passes its bounds.
    static std::optional<QImage> drawWithPreview(const Source &source, int previewMaxPixel,
                                                 const std::function<void(const QImage &)> &preview);

    // Whether the source is drawn by the picture helper (an SVG), known from its first bytes without parsing.
    static bool isDrawnByHelper(const Source &source);
    // Why the file's picture was not drawn the last time the helper was asked for it; nothing when it was drawn,
    // when it was never asked, or when the file changed since (its size or time).
    static std::optional<PictureHelper::Refusal> drawingRefusal(const QString &path);

    // The horizontal density the image declares, in dots per inch; nothing when it declares none.
    static std::optional<double> density(const Source &source);

    // Qt refuses to allocate decoded images above a fixed size; raised once so that large panoramas still open.
    static constexpr int allocationLimitMiB = 1024;
    // A preview (a decode for a smaller size) decodes at most this much at full size when its format cannot decode
    // straight at the smaller size: a few bytes of GIF may declare a 16000 x 16000 screen, a gigabyte per preview.
    // A loader runs two decodes at once, so a batch of previews peaks near twice this, plus the HEIF decodes.
    static constexpr int previewDecodeLimitMiB = 256;
    // A full-size decode (no reduced size asked) of an image above alwaysDecodedPixels is refused when the file has
    // fewer than one byte for every maximumPixelsPerByte pixels it declares: 62 bytes of GIF declaring a
    // 16000 x 16000 screen are no picture, a 100 MB panorama is.
    static constexpr qint64 alwaysDecodedPixels = qint64(4096) * 4096;
    static constexpr qint64 maximumPixelsPerByte = 50000;
};
