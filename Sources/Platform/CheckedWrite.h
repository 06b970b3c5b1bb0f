#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file of ours atomically: the bytes go to a new file beside it, which replaces the old one only
// when every byte was written. Whatever stands at the path must be a regular file or nothing: a link or a folder
// there is refused, never followed. A failed write leaves the old file as it was. Any thread.
namespace CheckedWrite {

bool write(const QString &path, const QByteArray &data, int mode = 0600);

} // namespace CheckedWrite
