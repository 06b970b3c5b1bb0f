#pragma once

#include <QImage>
#include <QString>

#include <optional>

// The last resort for files that no image reader decodes (camera formats, design documents…): the thumbnail that
// the desktop's thumbnailers already made for the file, read from the shared freedesktop.org thumbnail cache
// ($XDG_CACHE_HOME/thumbnails). Only read, never written; a thumbnail whose recorded URI or modification time no
// longer matches the file is ignored. Blocking; call it off the main thread.
namespace DesktopThumbnails {

// The largest valid thumbnail of the file, reduced to at most maxDimension on its longest side.
std::optional<QImage> lookup(const QString &filePath, int maxDimension);

// Where the cache keeps the thumbnail of a file URI at one size ("normal", "large", "x-large", "xx-large").
QString thumbnailPath(const QString &fileUri, const QString &sizeFolder);

} // namespace DesktopThumbnails
