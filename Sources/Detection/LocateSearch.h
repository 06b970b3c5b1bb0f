#pragma once

#include "Detection/FileNameResolver.h"
#include "Detection/SearchLimit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The name-index searches behind FileNameResolver: plocate asked for the files below the home folder whose name
// is the wanted one, either exactly or loosely (any letter case, with or without accents). The name becomes part
// of a regular expression in which every special character is escaped, and reaches plocate as one argument after
// "--", never through a shell. A query runs at the program's priority for at most `timeout` seconds of processor
// time (on a quiet machine, about as long on the wall), never more than WorkTimer::loadAllowance times that on the
// wall and never past its SearchLimit; one that hangs or is no longer wanted is stopped together with anything it
// started. Only regular files and folders are
// matches. No plocate, no database or no answer in time all mean no results, never an error. Calls
// run synchronously on the calling (background) thread; the object never changes after it is made.
class LocateSearch {
public:
    using Match = FileNameResolver::Match;

    struct Settings {
        QString program; // empty: plocate is not installed
        QString database; // empty: plocate's default
        QString home;
        double timeout = 0.8; // seconds of processor time
    };

    explicit LocateSearch(Settings settings);
    const Settings &settings() const { return m_settings; }

    // plocate on the PATH, else empty.
    static QString defaultProgram();

    // Files below the home folder named exactly `name`, in the index's order, at most `limit` of them before the
    // trash and other blocked places are dropped.
    QList<Match> exact(const QString &name, int limit, const SearchLimit &stop = {}) const;
    // The same, ignoring letter case and accents ("cafe menu.png" finds "Café Menu.PNG").
    QList<Match> fuzzy(const QString &name, int limit, const SearchLimit &stop = {}) const;

    // The arguments of one query: database, NUL-separated output, the limit, then "--" and the pattern.
    QStringList arguments(const QString &pattern, int limit, bool ignoreCase) const;
    static QString exactPattern(const QString &home, const QString &name);
    static QString fuzzyPattern(const QString &home, const QString &name);
    // Every character that means something in a POSIX extended regular expression, escaped.
    static QString escapeRegex(const QString &text);
    // The form two names share when they differ only in case and accents.
    static QString foldName(const QString &name);

    // The program's standard output; nothing when it could not start, ran out of time or failed. Exit status 1
    // with nothing on standard error is plocate's "no match": an empty answer.
    std::optional<QByteArray> run(const QStringList &arguments, const SearchLimit &stop = {}) const;
    // The first `limit` lines that `accept` keeps, minus blocked paths and items that no longer exist.
    QList<Match> parseOutput(const std::optional<QByteArray> &output, int limit,
        const std::function<bool(const QString &path)> &accept) const;

private:
    Settings m_settings;
};
