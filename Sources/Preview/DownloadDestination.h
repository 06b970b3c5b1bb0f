#pragma once

#include <QString>
#include <QUrl>

// Where a downloaded preview item is saved. The name comes from the server's URL, so it is cleaned before it becomes
// a path, and the final move never replaces anything that stands at the destination. Any thread.
namespace DownloadDestination {

// The URL's last path component, percent-decoded, without "/" and control characters; "download" when nothing
// usable is left ("", ".", "..").
QString fileName(const QUrl &url);

// The first of "name.ext", "name (1).ext", "name (2).ext", … that nothing stands at in `folder` (a dangling
// symbolic link counts as taken). A name with a leading dot and no other dot has no extension.
QString unique(const QString &folder, const QString &fileName);

// The user's Downloads folder, made when missing; empty when it cannot be made.
QString downloadsFolder();

// Moves `from` to `to` only when nothing stands at `to`; false (and `from` left in place) otherwise.
bool moveWithoutReplacing(const QString &from, const QString &to);

} // namespace DownloadDestination
