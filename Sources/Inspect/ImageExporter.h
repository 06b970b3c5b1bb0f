#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

enum class ImageExportFormat { png, jpeg, webP, heic, tiff, gif, icns };

// What a quick save renders: one image or a compared pair as the inspector shows it, each with its clockwise
// quarter turns (only their value modulo 4 counts). Mirroring is not part of it.
struct QuickSaveSource {
    enum class Kind { single, sideBySide, slider };
    Kind kind = Kind::single;
    QImage first;
    int firstQuarters = 0;
    QImage second;
    int secondQuarters = 0;
    double fraction = 0.5;

    std::optional<QImage> render() const;
};

// Watches a size search: it reports how far it is (0 to 1, on the searching thread) and stops between two encodes
// once `cancelled` is set from anywhere (here or on the control it is part of), answering nothing.
struct CompressionControl {
    std::atomic<bool> cancelled {false};
    std::function<void(double fraction)> progressed;
    const CompressionControl *partOf = nullptr;
    // The whole-percent quality the last lossy search kept (here and on the control it is part of); -1 before one
    // ended.
    mutable std::atomic<int> keptPercent {-1};

    bool isCancelled() const { return cancelled.load() || (partOf && partOf->isCancelled()); }
    void keep(int percent) const
    {
        keptPercent = percent;
        if (partOf)
            partOf->keep(percent);
    }
    void report(double fraction) const
    {
        if (progressed)
            progressed(fraction);
    }
};

// The inspector's image tool: turns and composes pictures, encodes them in the formats the inspector writes (also
// to a target size) and writes files. Stateless: every function works on its arguments only and may run on any
// thread; failures come back as an absent result or false, with a log line where a reason is known.
class ImageExporter {
public:
    ImageExporter() = delete;

    static QString standardExtension(ImageExportFormat format);

    // The picture turned clockwise by `quarters` quarter turns (taken modulo 4, so -1 is three).
    static std::optional<QImage> rotate(const QImage &image, int quarters);
    // a left, b right at one common height (at most 4096 high, 8192 wide), with a 2-pixel gap in the canvas colour.
    static std::optional<QImage> sideBySide(const QImage &a, const QImage &b);
    // a everywhere, b over the part left of the divider at `fraction` of the width (kept within 0 to 1), the
    // divider a 2-pixel light line; the longer side at most 4096 pixels.
    static std::optional<QImage> slider(const QImage &a, const QImage &b, double fraction);

    // One encoding; `quality` (0 to 1) counts for JPEG, WebP and HEIC only.
    static std::optional<QByteArray> encodedData(const QImage &image, ImageExportFormat format, double quality);
    // An icon file with ten square PNG entries from 16 to 1024 pixels, the picture fitted and centred in each.
    static std::optional<QByteArray> iconData(const QImage &image);
    // Writes atomically (the file is complete or absent); a failure is logged.
    static bool write(const QByteArray &data, const QString &path);

    // The best-quality JPEG, WebP or HEIC encoding at or below `maximumQuality` that fits the target (8 % over
    // it counts as fitting); when none fits, the smallest one tried. Qualities are whole percentages, each encoded
    // at most once. HEIC, whose encoder is slow, finds its quality on a sample of the picture's full-resolution
    // bands (fast preset first, then the normal one to learn how the presets differ) and encodes only the kept
    // result at full size (HeicSizeSearch). Nothing when `control` was cancelled.
    static std::optional<QByteArray> lossyData(const QImage &image, ImageExportFormat format, double maximumQuality,
                                               qint64 targetByteCount, const CompressionControl *control = nullptr);
    // The PNG, TIFF or GIF encoding with the most bits per colour channel that fits the target, starting at
    // round(7 × quality) + 1 bits; when none fits, the smallest one tried. Nothing when `control` was cancelled.
    static std::optional<QByteArray> quantizedData(const QImage &image, ImageExportFormat format, double quality,
                                                   qint64 targetByteCount, const CompressionControl *control = nullptr);

    // The picture as large as fits in `rect`, centred, proportions kept.
    static QRectF aspectFitRect(const QSizeF &image, const QRectF &rect);
    // The bits per channel the lossless search starts at for a quality.
    static int startingDepth(double quality);
    // What a size search accepts as fitting: 8 % over the target.
    static qint64 tolerance(qint64 targetByteCount);

    static std::optional<QByteArray> webPData(const QImage &image, double quality);
    enum class EncoderSpeed { normal, fast };
    // HEIC at a whole-percent quality; `fast` uses the encoder's fastest preset (a fraction of the time), for trial
    // encodes. The pixels go to the encoder as HeicPicture makes them.
    static std::optional<QByteArray> heicData(const QImage &image, double quality);
    static std::optional<QByteArray> heicData(const QImage &image, int percent, EncoderSpeed speed);
    static std::optional<QByteArray> gifData(const QImage &image);
};
