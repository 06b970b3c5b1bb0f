#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Shows files in the desktop's file manager, selected: org.freedesktop.FileManager1.ShowItems when a file manager
// offers it, else the folder that holds the first file. A file itself is never handed to an opener: a .desktop file
// or a script would run.
namespace FileReveal {

// Returns at once; the D-Bus call and any fallback happen asynchronously on the main thread. Paths that do not
// exist are skipped; nothing happens when none is left.
void reveal(const QStringList &paths);
// The same, then `done` on the main thread: whether a file manager or the folder's opener took the request (false
// when nothing exists at the paths or no program on this desktop shows folders).
void reveal(const QStringList &paths, std::function<void(bool shown)> done);

// The folder opened when no file manager answers ShowItems: the parent of the first existing path (a folder
// given itself counts as "in" its parent too, so it is shown selected, as ShowItems would). Empty when none exists.
QString fallbackFolder(const QStringList &paths);

} // namespace FileReveal
