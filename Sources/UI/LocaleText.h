#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <utility>

// Every date and time text of the interface, in the locale the caller passes (never the process's default), and
// locale-aware text matching. Backed by ICU, so patterns such as "MMMd" come out the way each language writes them
// ("Mar 4", "3月4日"). Times are shown in the system time zone. Any thread.
class LocaleText {
public:
    LocaleText() = delete;

    // The locale of the interface language setting: English or Simplified Chinese, whatever the system's is.
    static QLocale interfaceLocale();

    // The short time style alone ("3:07 PM", "15:07").
    static QString shortTime(const QDateTime &dateTime, const QLocale &locale);
    // The medium date style followed by the short time style ("Mar 4, 2026 at 3:07 PM", "2026年3月4日 15:07").
    static QString mediumDateShortTime(const QDateTime &dateTime, const QLocale &locale);
    // The medium date and short time in fixed patterns, the same whatever the system's ICU data: "Mar 4, 2026 at
    // 3:07 PM" in English, "2026年3月4日 15:07" in Chinese; in `zone`. The account page's session end.
    static QString fixedMediumDateShortTime(const QDateTime &dateTime, const QLocale &locale, const QTimeZone &zone);
    // The medium date style alone ("Mar 4, 2026").
    static QString mediumDate(const QDateTime &dateTime, const QLocale &locale);
    // The locale's best pattern for a skeleton of date fields ("MMMd", "yMMMd", "Hm").
    static QString fromSkeleton(const QDateTime &dateTime, const QString &skeleton, const QLocale &locale);

    // How far `dateTime` lies from `now` in the largest whole unit that fits, in the short units style ("2 min.
    // ago", "in 3 hr.", "2分钟前"): seconds under a minute, then minutes, hours, days, weeks, months and years.
    static QString relativeShort(const QDateTime &dateTime, const QDateTime &now, const QLocale &locale);

    // The first occurrence of `query` in `text`, ignoring case and diacritics ("cafe" finds "Café"), as start and
    // length in `text`'s own UTF-16 units. Nothing for an empty query or no match.
    static std::optional<std::pair<qsizetype, qsizetype>> firstMatch(const QString &text, const QString &query,
                                                                      const QLocale &locale);
};
