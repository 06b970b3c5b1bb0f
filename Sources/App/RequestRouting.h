#pragma once

#include "Media/MediaInfo.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

// Where a list of items goes, and how it is opened there.
struct MediaRoute {
    enum class Target { none, imageInspector, videoCompare, previewPanel };
    enum class InspectMode { focus, browse, compare };
    Target target = Target::none;
    std::optional<InspectMode> mode;
};

// The pure decisions of the request road and the openers: which window a list goes to, the order in which the
// matches of several bare names are taken, and the short folder label of an ambiguous match. Any thread.
namespace RequestRouting {

// Located items plus merged matches never exceed this.
inline constexpr int maxItemsPerRequest = 24;
// Hints of this length or longer are shortened.
inline constexpr int maxHintLength = 25;

// The folder of a file as a short label: "~" for the home folder, "~/…" below it, the folder's path elsewhere;
// a label of 25 characters or more becomes "…/" and its last two components.
QString disambiguationHint(const QUrl &fileURL, const QString &homePath);

// (token, match) pairs in the order they are taken: every token's first match before any token's second, and so
// on, until the room (24 minus the located items) is full or no token has a match left.
QList<QPair<int, int>> fairMergeOrder(const QList<int> &matchCounts, int locatedCount);

// Images only: the inspector (compare for exactly two, else focus); videos only: video compare; images or videos
// mixed with other kinds: the inspector browsing; anything else: the preview panel. An empty list goes nowhere.
MediaRoute routeFor(const QList<MediaInfo::Kind> &kinds);

// A file URL below the home folder's Desktop, Documents, Downloads or Library folder (a plain prefix test, as
// the desktop that guards these folders does).
bool isUnderProtectedDirectory(const QUrl &url, const QString &homePath);

// The identity under which a batch of opened files drops repeats: the cleaned path of a file URL, else the URL.
QString batchIdentity(const QUrl &url);

} // namespace RequestRouting
