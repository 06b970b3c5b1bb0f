#pragma once

#include "Inspect/ImageExporter.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

// The size the compression dialog expects for a quality, which is also the size the compression aims for.
namespace CompressionSizeEstimate {
// (q^1.45 × 0.82 + 0.18) × source bytes, q kept within 0.1 to 1; never below 1024.
qint64 byteCount(qint64 sourceByteCount, double quality);
// The source size to estimate from when the file's size is unknown: half a byte per pixel, at least 1 MiB.
qint64 sourceByteCount(std::optional<qint64> fileSize, const QSize &pixels);
} // namespace CompressionSizeEstimate

// The format a compressed copy keeps: its source's, when it is one the exporter writes.
namespace ImageCompressionFormat {
std::optional<ImageExportFormat> exportFormat(const QString &fileName);
}

// Making a compressed copy: the name beside its source, and the bytes. The name is reserved on the main thread;
// the bytes are made and written on a worker.
namespace ImageCompression {
// Reserves "<name>.compressed.<ext>" (then "-1", "-2"…) beside a local source, or in Downloads for a remote one
// (its name cleaned first), by creating the file exclusively, so two compressions at once get two files. The path,
// or nothing when no file could be created.
std::optional<QString> reserveCopyPath(const QUrl &source);
// The copy's bytes: a quality search (JPEG, WebP, HEIC) or colour-depth reduction (PNG, TIFF, GIF) towards the
// target, then, unless the pixel size stays, up to six downscaling passes while the data is still too large.
// `control` (optional) hears the progress of the whole and can stop it: then nothing comes back.
std::optional<QByteArray> compressedData(const QImage &image, ImageExportFormat format, double quality,
                                         qint64 targetByteCount, bool keepOriginalDimensions,
                                         const CompressionControl *control = nullptr);
// Writes the copy over its reserved file; on any failure, or when stopped, the reserved file is removed. Worker
// thread.
bool writeCopy(const QImage &image, ImageExportFormat format, double quality, qint64 targetByteCount,
               bool keepOriginalDimensions, const QString &reservedPath, const CompressionControl *control = nullptr);
} // namespace ImageCompression

// Files the image commands make: each one created exclusively, never over another file.
namespace InspectOutputFiles {
// Creates an empty file at `path` when nothing stands there; whether it did.
bool reserve(const QString &path);
// A new quick-save file, "Tobrel/<8 upper-case hex>.png" in Documents; a taken name draws another.
std::optional<QString> reserveQuickSavePath();
// A new "base64-<uuid>.png" in the private temporary folder's "TobrelBase64".
std::optional<QString> reserveBase64ImagePath();
} // namespace InspectOutputFiles
