#pragma once

#include "Detection/FileNameResolver.h"
#include "Detection/SearchLimit.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// The folder walks behind FileNameResolver, and the rules its matches share: which file counts as a match and how
// matches rank. Every walk is breadth-first, enters the most recently changed sub-folders first, never enters
// hidden folders, symbolic links or the folders of skippedDirectoryNames(), and stops at its budgets of depth,
// folders and time, and at the limit of the resolution it serves (SearchLimit). Its time budgets count the time it
// has worked (WorkTimer), so a walk on a busy machine gets as far as on a quiet one while its resolution waits. Only regular files are matches: a
// FIFO, device or socket named like a picture is never offered, since opening one for reading would hang. Each call
// runs synchronously on the calling thread (always a background thread in the application) and owns its state; the
// object itself never changes after it is made, so one serves any number of threads at once.
class FileNameSearch {
public:
    using Match = FileNameResolver::Match;
    using Clock = std::chrono::steady_clock;

    struct Places {
        QString home;
        QString desktop;
        QString documents;
        QString downloads;
        QString currentDirectory; // empty: the process's, read at each call
        // Folders that nested walks skip by name (Pictures, Music) but that are walked as roots of their own,
        // after every other root: plocate's index is rebuilt only daily, so a file saved today is found only
        // by a walk. Empty ones are left out.
        QStringList mediaFolders;
    };

    // Fixed in the application; tests shrink them to show where a walk stops. Seconds are the walk's own processor
    // time (WorkTimer).
    struct Budgets {
        int quickMaxDirectories = 20000;
        double quickSeconds = 0.5;
        int quickMaxDepth = 10;
        int deepMaxDirectories = 50000; // also bounds every single walk
        double deepSeconds = 1.0; // also bounds every single walk
        int deepMaxDepth = 12;
        double shallowSeconds = 0.5;
    };

    // What one search carries from root to root: its start, its folder count and what it found.
    struct WalkState {
        WorkTimer timer; // made on the thread that walks
        int visitedDirectories = 0;
        QSet<QString> seen;
        QList<Match> matches;
        SearchLimit stop;
    };

    explicit FileNameSearch(Places places);
    FileNameSearch(Places places, Budgets budgets);

    const Places &places() const { return m_places; }
    const Budgets &budgets() const { return m_budgets; }

    // The direct candidates, then a walk of the likely folders; ranked and cut to `limit`.
    QList<Match> quickFilesystemMatches(const QString &token, int limit, const SearchLimit &stop = {}) const;
    // A walk from the usual project folders, the current place and the home folder; ranked and cut to `limit`.
    QList<Match> deepFilesystemSearch(const QString &token, int limit, const SearchLimit &stop = {}) const;

    // Adds to `state` the files below `root` named `basename` (any case) whose lower-cased path ends with
    // `suffix` (when given), down to `maxDepth` folders below the root.
    void searchDirectory(const QString &root, const QString &basename, const QString &suffix, int maxDepth, int limit,
        WalkState &state) const;

    QStringList commonRoots() const;
    QStringList quickSearchRoots(const SearchLimit &stop = {}) const;
    QStringList relativeCandidateRoots(const SearchLimit &stop = {}) const;
    QStringList deepSearchRoots() const;
    // The media folders that exist, walked last by both walks.
    QStringList mediaRoots() const;
    // The newest folders below `folder`, breadth-first, down to `maxDepth` levels, at most `limit` of them.
    QStringList shallowDirectories(const QString &folder, int maxDepth, int limit, const SearchLimit &stop = {}) const;
    // Clean paths, each kept once, first one wins.
    static QStringList orderedUnique(const QStringList &paths);

    // Where a relative token would lie below each of relativeCandidateRoots(); not tested for existence.
    QList<QUrl> directCandidateURLs(const QString &token, const SearchLimit &stop = {}) const;
    // The regular file at `path` (symbolic links resolved) as a match; nothing for a folder, a FIFO, device or
    // socket, a missing item or a path containing a blocked text.
    std::optional<Match> makeMatch(const QString &path) const;

    // Preferred folders first, then the home folder, then dated files newest first, then shorter paths; a stable
    // sort, cut to `limit`.
    QList<Match> sortedMatches(QList<Match> matches, int limit) const;
    // The first match of each path, then sortedMatches().
    QList<Match> deduplicateAndSort(const QList<Match> &matches, int limit) const;
    bool isUnderPreferred(const QString &path) const;
    bool isInHome(const QString &path) const;

    static bool isBlocked(const QString &path);
    static const QStringList &blocklistSubstrings();
    static const QSet<QString> &skippedDirectoryNames();
    static const QStringList &deepSearchFolderNames();
    static QString pathOf(const Match &match) { return match.url.toLocalFile(); }

private:
    // What a search may spend on its roots: the quick and the deep search differ only in these and in their roots.
    struct RootBudget {
        int maxDepth = 0;
        int maxDirectories = 0;
        double seconds = 0;
    };
    // What the quick and the deep search share: the token's last component, looked for first among the direct
    // candidates (when asked) and then below `roots()` within `budget`; ranked and cut to `limit`.
    QList<Match> searchByName(const QString &token, int limit, const SearchLimit &stop, bool directCandidates,
        const std::function<QStringList()> &roots, const RootBudget &budget) const;
    // Walks `roots` in turn (searchDirectory) until `limit` matches, the budget's folders or its seconds of work.
    void searchRoots(const QStringList &roots, const QString &basename, const QString &suffix, const RootBudget &budget,
        int limit, WalkState &state) const;
    QString currentDirectory() const;
    bool isBaseFolder(const QString &path) const;
    bool budgetSpent(const WalkState &state, double seconds) const;

    Places m_places;
    Budgets m_budgets;
    QStringList m_preferredAncestors; // Desktop, Downloads, Documents
    QStringList m_baseFolders; // Desktop, Documents, Downloads
    QSet<QString> m_baseNames;
};
