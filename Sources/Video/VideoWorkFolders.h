#pragma once

#include <QString>

// The temporary folders of video playback: page wrappers ("TobrelWebM-"), live streams ("TobrelWebMStream-") and
// conversions ("TobrelWebMFallback-"), each followed by a UUID, in the private large temporary folder. The first
// use in a run removes what an earlier run left behind after a crash (only these three kinds). Any thread.
namespace VideoWorkFolders {

inline constexpr const char *pagePrefix = "TobrelWebM-";
inline constexpr const char *streamPrefix = "TobrelWebMStream-";
inline constexpr const char *conversionPrefix = "TobrelWebMFallback-";

// The path of a new folder (not created yet) with `prefix` and a fresh upper-case UUID; empty when no private
// temporary folder can be had.
QString newFolderPath(const char *prefix);
// Creates the folder private to the user; false when it cannot be made.
bool create(const QString &path);
// Removes a folder with its contents; errors are ignored.
void remove(const QString &path);
// Removes every folder of the three kinds in `root` (what newFolderPath does once per run), nothing else.
void removeLeftovers(const QString &root);

} // namespace VideoWorkFolders
