#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>

// Where a downloaded preview item is saved. The name comes from the server's URL, so it is cleaned before it becomes
// a path, and the final move never replaces anything that stands at the destination. Any thread; the calls that
// touch the disk never run on the shared network thread.
namespace DownloadDestination {

// The longest file name the file systems we write to take, in bytes.
constexpr int maximumNameBytes = 255;
// How many numbered names unique() tries before it gives up.
constexpr int maximumCounter = 9999;

// The URL's last path component, percent-decoded, without "/", control characters, the bidirectional embeddings,
// overrides and isolates (U+202A–U+202E, U+2066–U+2069) and leading dots, shortened to
// maximumNameBytes of UTF-8 at a character boundary (the extension kept); "download" when nothing usable is left.
QString fileName(const QUrl &url);

// The first of "name.ext", "name (1).ext", … "name (9999).ext" that nothing stands at in `folder` (a dangling
// symbolic link counts as taken); the name is shortened so that the counter never pushes it past
// maximumNameBytes. Empty when every candidate is taken, or when the folder cannot be asked (any error but "no such
// file"). A name with a leading dot and no other dot has no extension.
QString unique(const QString &folder, const QString &fileName);
// The same, counting as taken also the paths `reserved` holds (names promised to writes still under way).
QString unique(const QString &folder, const QString &fileName, const std::function<bool(const QString &)> &reserved);

// The user's Downloads folder, made when missing; empty when it cannot be made.
QString downloadsFolder();

// Removes the temporary files (".tobrel-partial-XXXXXX.download", NetworkSession's) that downloads killed with an earlier process left in the
// user's Downloads folder: regular files only, last changed before `before` (so a download this process has just
// begun keeps its file). Makes no folder.
void removeLeftovers(const QDateTime &before);
void removeLeftovers(const QString &folder, const QDateTime &before);

// Moves `from` to `to` only when nothing stands at `to`; false (and `from` left in place) otherwise.
bool moveWithoutReplacing(const QString &from, const QString &to);

} // namespace DownloadDestination
