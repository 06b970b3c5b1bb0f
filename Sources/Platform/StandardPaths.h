#pragma once

#include <QString>

// The folders the application keeps its files in, following the XDG base directories:
// applicationSupport() is $XDG_DATA_HOME (~/.local/share), caches() is $XDG_CACHE_HOME (~/.cache); the
// application's own folder below either is "Tobrel". Every folder is read from the environment at each call,
// so tests can point HOME and the XDG variables at a temporary tree.
namespace StandardPaths {

QString home();
QString applicationSupport();
QString caches();
QString configFolder(); // $XDG_CONFIG_HOME/Tobrel
QString downloads();
QString documents();
QString pictures();
QString music();
QString desktop();

// "Tobrel" under applicationSupport(), created private to the user when missing. Empty when it cannot be used.
QString applicationFolder();
// Where edits a session's end left unsaved are kept: "Unsaved Edits" in applicationFolder() (not made here). Empty
// when that folder cannot be used.
QString unsavedEditsFolder();

// A temporary folder only this user can enter: $XDG_RUNTIME_DIR/tobrel, else ~/.cache/Tobrel/tmp.
// Created with mode 0700 when missing; a folder that is a symbolic link, belongs to someone else or is open to
// others is refused. Empty when no safe folder exists.
QString privateTemporaryFolder();

// A private (0700) folder for temporary files that may reach gigabytes (live streams, conversions), on disk under
// the cache folder rather than in the RAM-backed runtime folder: ~/.cache/Tobrel/large-tmp. Each user of it clears
// only its own leftovers. Empty when no safe folder exists.
QString largeTemporaryFolder();

// `path` with the home folder `home` written as "~" ("~" for the folder itself, "~/…" below it); any other path,
// and any path when `home` is empty, as it stands.
QString tildeAbbreviated(const QString &path, const QString &home);

// Creates `path` (and its parents) when missing and makes it 0700. Refuses a symbolic link or a folder of
// another user. Returns whether the folder is now safe to use.
bool ensurePrivateDirectory(const QString &path);

} // namespace StandardPaths
