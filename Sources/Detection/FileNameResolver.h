#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class FilenameCache;
class FileNameSearch;
class LocateSearch;

// Finds the files on disk that a bare file name ("report.png") or a partial path ("assets/logo.png") from the
// user's selection refers to, best first. One resolution asks the file-name cache; then walks the likely folders
// under tight budgets (FileNameSearch); and when that finds nothing, asks the name index (plocate, exact and
// loose) and walks deeper, all three at once, until they end or the time limit passes. Every search runs at the
// program's priority, so a machine busy with other work slows it but never starves it; its own budgets count the
// time it has worked (WorkTimer), while the time limit of resolve() is on the wall. On a busy machine, where the
// quick walk takes longer than its budget on the wall, the other three start at that moment beside it. The best answer goes
// into the cache. The controller makes one resolver and keeps it; every call comes from the main thread.
class FileNameResolver {
public:
    struct Match {
        QUrl url; // the file, with symbolic links resolved
        QDateTime lastModified; // invalid when it could not be read
        bool isInUserHome = false;
    };

    // Where a resolver looks. An empty field takes the user's own value; tests point them at fixtures.
    struct Options {
        QString home; // StandardPaths::home()
        QString desktop; // the XDG Desktop, Documents and Downloads folders (names may be localized)
        QString documents;
        QString downloads;
        QString currentDirectory; // the process's, read afresh by each search
        // The XDG Pictures and Music folders, walked after the others (FileNameSearch::Places::mediaFolders)
        std::optional<QStringList> mediaFolders;
        QString locateProgram; // plocate, found on PATH; missing means no index results
        QString locateDatabase; // plocate's own default database
        double locateTimeout = 0; // seconds one index query may run; 0 takes LocateSearch's own limit
        FilenameCache *cache = nullptr; // FilenameCache::shared(); must outlive the resolver
    };

    FileNameResolver();
    explicit FileNameResolver(const Options &options);
    // Resolutions still running are answered with an empty list at the next turn of the main loop; their searches
    // run out on their own budgets and are dropped.
    ~FileNameResolver();
    FileNameResolver(const FileNameResolver &) = delete;
    FileNameResolver &operator=(const FileNameResolver &) = delete;

    // Calls `completion` exactly once on the main thread with at most `limit` matches, best first: before
    // returning when the token is empty after normalizing, cannot name a file (isSearchable()) or the cache knows
    // it, else once the searches have ended or `timeout` seconds after the call, whichever comes first. On a busy
    // machine the time limit moves back by as long as a search waited for a processor, to three times `timeout` at
    // most. The searches stop at that answer.
    void resolve(const QString &token, double timeout, int limit, std::function<void(QList<Match>)> completion);

    // The token as searched: surrounding space, quotes and trailing punctuation removed, a leading "./" dropped.
    static QString normalizeToken(const QString &token);
    // Whether a (normalized) token could name a file at all: no NUL, no part longer than a file name can be
    // (NAME_MAX bytes), not longer than a path can be. Anything else would only cost time and memory to search.
    static bool isSearchable(const QString &token);

private:
    struct Resolution;
    static void runResolution(const std::shared_ptr<Resolution> &resolution);
    static void startDeepSearches(const std::shared_ptr<Resolution> &resolution);
    static void leaveSearch(const std::shared_ptr<Resolution> &resolution);
    static void expireOrWait(const std::shared_ptr<Resolution> &resolution);
    static void finish(const std::shared_ptr<Resolution> &resolution, QList<Match> ranked, const QString &reason);
    static void finishWithMerged(const std::shared_ptr<Resolution> &resolution, const QString &reason);

    QString m_home;
    FilenameCache *m_cache = nullptr;
    std::shared_ptr<const FileNameSearch> m_search;
    std::shared_ptr<const LocateSearch> m_locate;
    std::shared_ptr<std::atomic_bool> m_alive;
    QList<std::weak_ptr<Resolution>> m_active; // main thread only
};
