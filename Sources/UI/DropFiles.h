#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "Platform/DiskSpace.h"

#include <optional>

// Files written for drops: names from outside are cleaned before they become paths, and every file is
// created new (never over an existing one) inside its folder.
namespace DropFiles {

// A safe file name from an outside name: its last path component without control characters, separators or
// leading dots, at most 200 bytes, never "." or ".."; `fallback` when nothing is left.
QString cleanFileName(const QString &name, const QString &fallback);
// Creates `name` (or "name 2.ext", "name 3.ext"… when taken) in `folder` and writes `contents`; the path, or
// nothing on failure.
std::optional<QString> writeNewFile(const QString &folder, const QString &name, const QByteArray &contents);
// Receives a promised file: copies a local file, or downloads an http(s) address (a non-2xx answer fails), into
// a new file in `folder` named by `suggestedName` (cleaned) or else by the address. The bytes stream to the disk as
// they come, never whole in memory; it fails, and removes what it wrote, when the disk would keep less than
// `keepFreeBytes` free, when a download stalls for a minute or runs past a day. Blocking; any thread.
std::optional<QString> receivePromise(const QUrl &source, const QString &suggestedName, const QString &folder,
                                      qint64 keepFreeBytes = DiskSpace::downloadReserve);

} // namespace DropFiles
