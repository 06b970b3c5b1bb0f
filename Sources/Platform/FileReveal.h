#pragma once

#include <QString>
#include <QStringList>

// Shows files in the desktop's file manager, selected: org.freedesktop.FileManager1.ShowItems when a file manager
// offers it, else the folder that holds the first file. A file itself is never handed to an opener: a .desktop file
// or a script would run.
namespace FileReveal {

// Returns at once; the D-Bus call and any fallback happen asynchronously on the main thread. Paths that do not
// exist are skipped; nothing happens when none is left.
void reveal(const QStringList &paths);

// The folder opened when no file manager answers ShowItems: the parent of the first existing path (a folder
// given itself counts as "in" its parent too, so it is shown selected, as ShowItems would). Empty when none exists.
QString fallbackFolder(const QStringList &paths);

} // namespace FileReveal
