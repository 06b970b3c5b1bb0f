#pragma once

#include "Media/MediaInfo.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>
#include <utility>

// The texts of history cards: format names, durations, the shown name and extension of an item, times relative to
// a clock the caller passes, and the search match in a name. Pure apart from the translation tables.
namespace HistoryText {

// "JPEG" for jpg and jpeg, "WebP", "Markdown" for md and markdown, else the extension upper-cased; without an
// extension a web page's host, else "".
QString formatName(const MediaInfo &info);
// "m:ss" below an hour, "h:mm:ss" from there; seconds rounded half away from zero.
QString durationText(double seconds);
// The first occurrence of the query in the name, ignoring case and diacritics: start and length in the name.
std::optional<std::pair<qsizetype, qsizetype>> highlightRange(const QString &name, const QString &query);

// The last path component of the item's URL (its host for a URL without a path).
QString displayName(const QUrl &url);
// The extension of a file name as a path sees it: after the last dot, never for a name that starts with its only
// dot ("notes.md" → "md", ".bashrc" → "", "archive." → "").
QString pathExtension(const QString &name);

enum class Day { today, yesterday, earlier };
Day dayOf(const QDateTime &timestamp, const QDateTime &now);
// Grouped: the short time for today and yesterday, else "MMMd". Flat: "Today" and the time, "Yesterday", or the
// day. In `locale` (the interface language's).
QString timeText(const QDateTime &timestamp, bool flat, const QDateTime &now, const QLocale &locale);

} // namespace HistoryText
