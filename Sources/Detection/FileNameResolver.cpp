#include "Detection/FileNameResolver.h"

#include "Core/Logger.h"
#include "Detection/FileNameSearch.h"
#include "Detection/FilenameCache.h"
#include "Detection/LocateSearch.h"
#include "Detection/SearchLimit.h"
#include "Platform/Dispatch.h"
#include "Platform/StandardPaths.h"

#include <QFile>
#include <QMutex>
#include <QSet>

#include <climits>

// One resolution from the moment the cache could not answer. `completion` and `finished` belong to the main
// thread; the merged matches are filled by the three index and walk searches under `mergeLock`.
struct FileNameResolver::Resolution {
    QString token; // normalized
    QString rawToken;
    int limit = 0;
    FilenameCache *cache = nullptr;
    std::shared_ptr<const FileNameSearch> search;
    std::shared_ptr<const LocateSearch> locate;
    std::shared_ptr<std::atomic_bool> alive;
    // Set once the completion has been called (or the resolver is gone); every search stops at it.
    std::shared_ptr<std::atomic_bool> answered = std::make_shared<std::atomic_bool>(false);
    SearchLimit stop;

    std::function<void(QList<Match>)> completion;
    bool finished = false;

    QMutex mergeLock;
    QList<Match> merged;
    QSet<QString> mergedPaths;
    // The quick walk until it ends, then the index queries and the deep walk once started.
    std::atomic_int pendingSearches {1};
    std::atomic_bool deepSearchesStarted {false};

    QMutex timeoutLock;
    Dispatch::DelayedCall timeoutCall;
    Dispatch::DelayedCall searchCall; // starts the index queries and the deep walk beside a quick walk still running

    void cancelTimeout()
    {
        QMutexLocker lock(&timeoutLock);
        timeoutCall.cancel();
        searchCall.cancel();
    }

    void addMatches(const QList<Match> &matches)
    {
        QMutexLocker lock(&mergeLock);
        for (const Match &match : matches) {
            const QString path = FileNameSearch::pathOf(match);
            if (mergedPaths.contains(path))
                continue;
            mergedPaths.insert(path);
            merged.append(match);
        }
    }
};

namespace {

QString orDefault(const QString &value, QString (*fallback)())
{
    return value.isEmpty() ? fallback() : value;
}

bool isTrailingPunctuation(QChar c)
{
    static const QString characters = QStringLiteral(",.;!?\"')]}\\");
    return characters.contains(c);
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`');
}

} // namespace

FileNameResolver::FileNameResolver()
    : FileNameResolver(Options {})
{
}

FileNameResolver::FileNameResolver(const Options &options)
    : m_alive(std::make_shared<std::atomic_bool>(true))
{
    FileNameSearch::Places places;
    places.home = orDefault(options.home, StandardPaths::home);
    places.desktop = orDefault(options.desktop, StandardPaths::desktop);
    places.documents = orDefault(options.documents, StandardPaths::documents);
    places.downloads = orDefault(options.downloads, StandardPaths::downloads);
    places.currentDirectory = options.currentDirectory;
    places.mediaFolders = options.mediaFolders.value_or(QStringList{StandardPaths::pictures(), StandardPaths::music()});
    m_search = std::make_shared<const FileNameSearch>(places);
    m_home = m_search->places().home;

    LocateSearch::Settings locate;
    locate.program = options.locateProgram.isEmpty() ? LocateSearch::defaultProgram() : options.locateProgram;
    locate.database = options.locateDatabase;
    locate.home = m_home;
    if (options.locateTimeout > 0)
        locate.timeout = options.locateTimeout;
    m_locate = std::make_shared<const LocateSearch>(locate);

    m_cache = options.cache ? options.cache : &FilenameCache::shared();
}

FileNameResolver::~FileNameResolver()
{
    *m_alive = false;
    for (const std::weak_ptr<Resolution> &weak : std::as_const(m_active)) {
        const std::shared_ptr<Resolution> resolution = weak.lock();
        if (!resolution || resolution->finished)
            continue;
        resolution->finished = true;
        *resolution->answered = true;
        resolution->cancelTimeout();
        // Answered at the next turn, never from inside the destructor: the caller may be tearing itself down.
        Dispatch::main([completion = std::move(resolution->completion)] { completion({}); });
    }
}

QString FileNameResolver::normalizeToken(const QString &token)
{
    QString text = token.trimmed();
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isQuote(text[start]))
        ++start;
    while (end > start && isQuote(text[end - 1]))
        --end;
    while (end > start && isTrailingPunctuation(text[end - 1]))
        --end;
    text = text.mid(start, end - start);
    while (text.startsWith(QStringLiteral("./")))
        text.remove(0, 2);
    return text;
}

bool FileNameResolver::isSearchable(const QString &token)
{
    if (token.isEmpty() || token.contains(QChar(0)))
        return false;
    // Lengths count the bytes the file system sees. A text far above PATH_MAX is refused before it is encoded.
    if (token.size() > PATH_MAX || QFile::encodeName(token).size() >= PATH_MAX)
        return false;
    for (const QStringView part : QStringView(token).split(u'/'))
        if (QFile::encodeName(part.toString()).size() > NAME_MAX)
            return false;
    return true;
}

void FileNameResolver::resolve(
    const QString &token, double timeout, int limit, std::function<void(QList<Match>)> completion)
{
    const QString normalized = normalizeToken(token);
    if (normalized.isEmpty() || limit <= 0) {
        completion({});
        return;
    }
    if (!isSearchable(normalized)) {
        Logger::info(
            QStringLiteral("FileNameResolver: '%1' cannot name a file; not searched").arg(Logger::redact(token)));
        completion({});
        return;
    }
    if (const std::optional<QUrl> url = m_cache->lookup(normalized)) {
        Logger::info(QStringLiteral("FileNameResolver: cache hit for '%1'").arg(Logger::redact(token)));
        completion({Match {*url, QDateTime(), url->toLocalFile().startsWith(m_home)}});
        return;
    }

    m_active.removeIf([](const std::weak_ptr<Resolution> &weak) {
        const auto resolution = weak.lock();
        return !resolution || resolution->finished;
    });
    auto resolution = std::make_shared<Resolution>();
    resolution->token = normalized;
    resolution->rawToken = token;
    resolution->limit = limit;
    resolution->cache = m_cache;
    resolution->search = m_search;
    resolution->locate = m_locate;
    resolution->alive = m_alive;
    resolution->completion = std::move(completion);
    // The time limit covers the whole resolution, the quick phase included; on a busy machine it moves back by the
    // time the searches waited for a processor (SearchLimit::waits()).
    resolution->stop = SearchLimit::after(timeout, resolution->answered).waits();
    resolution->timeoutCall = Dispatch::mainAfter(timeout, [resolution] { expireOrWait(resolution); });
    m_active.append(resolution);
    // The direct candidates and the quick walk run at the program's priority: they end within their budget, and on
    // a machine busy with other work a lower priority would leave them too little of a processor to answer in time.
    Dispatch::background([resolution] { runResolution(resolution); });
}

void FileNameResolver::runResolution(const std::shared_ptr<Resolution> &resolution)
{
    if (resolution->stop.reached())
        return; // already answered
    // On a busy machine the quick walk, whose budget counts the time it worked, may still be walking when its budget
    // has passed on the wall: the index and the deep walk start then beside it, so that they too get their share of
    // the resolution's time limit. On a quiet machine the two moments are the same.
    {
        QMutexLocker lock(&resolution->timeoutLock);
        resolution->searchCall = Dispatch::mainAfter(resolution->search->budgets().quickSeconds, [resolution] {
            Dispatch::background([resolution] { startDeepSearches(resolution); });
        });
    }
    const QList<Match> quick
        = resolution->search->quickFilesystemMatches(resolution->token, resolution->limit, resolution->stop);
    if (!quick.isEmpty()) {
        Logger::info(QStringLiteral("FileNameResolver: quick hit for '%1' -> %2")
                         .arg(Logger::redact(resolution->rawToken))
                         .arg(quick.size()));
        Dispatch::main([resolution, quick] { finish(resolution, quick, QString()); });
        return;
    }
    if (resolution->stop.reached())
        return;
    startDeepSearches(resolution);
    leaveSearch(resolution);
}

void FileNameResolver::leaveSearch(const std::shared_ptr<Resolution> &resolution)
{
    if (--resolution->pendingSearches == 0) {
        resolution->cancelTimeout();
        Dispatch::main([resolution] { finishWithMerged(resolution, QStringLiteral("completed")); });
    }
}

void FileNameResolver::startDeepSearches(const std::shared_ptr<Resolution> &resolution)
{
    if (resolution->deepSearchesStarted.exchange(true) || resolution->stop.reached())
        return;
    // The index queries and the deep walk each get a job, so that one that hangs holds back nothing else. All three
    // run at the program's priority: below it, the deep walk got a twentieth of a processor beside a build that keeps
    // every core busy, and a file only it reaches was not found in time. Its budgets count the time it has worked,
    // so on a busy machine it gets as far as on a quiet one while the answer waits (SearchLimit::waits()). Each
    // search adds its matches once, when it has finished; none sees another's partial results.
    const QString name = resolution->token.section(QLatin1Char('/'), -1);
    const int limit = resolution->limit;
    const SearchLimit stop = resolution->stop;
    resolution->pendingSearches += 3;
    const QList<std::function<QList<Match>()>> queries {
        [resolution, name, limit, stop] { return resolution->locate->exact(name, limit, stop); },
        [resolution, name, limit, stop] { return resolution->locate->fuzzy(name, limit, stop); },
    };
    for (const auto &query : queries) {
        Dispatch::background([resolution, query] {
            if (!resolution->stop.reached())
                resolution->addMatches(query());
            leaveSearch(resolution);
        });
    }
    Dispatch::background([resolution, limit, stop] {
        if (!stop.reached())
            resolution->addMatches(resolution->search->deepFilesystemSearch(resolution->token, limit, stop));
        leaveSearch(resolution);
    });
}

void FileNameResolver::expireOrWait(const std::shared_ptr<Resolution> &resolution)
{
    if (resolution->finished)
        return;
    const int leftMs = resolution->stop.millisecondsLeft(INT_MAX);
    if (leftMs > 0) {
        QMutexLocker lock(&resolution->timeoutLock);
        resolution->timeoutCall
            = Dispatch::mainAfter(leftMs / 1000.0, [resolution] { expireOrWait(resolution); });
        return;
    }
    finishWithMerged(resolution, QStringLiteral("timeout"));
}

void FileNameResolver::finishWithMerged(const std::shared_ptr<Resolution> &resolution, const QString &reason)
{
    if (resolution->finished)
        return;
    QList<Match> snapshot;
    {
        QMutexLocker lock(&resolution->mergeLock);
        snapshot = resolution->merged;
    }
    finish(resolution, resolution->search->deduplicateAndSort(snapshot, resolution->limit), reason);
}

void FileNameResolver::finish(const std::shared_ptr<Resolution> &resolution, QList<Match> ranked, const QString &reason)
{
    if (resolution->finished)
        return;
    resolution->finished = true;
    *resolution->answered = true;
    resolution->cancelTimeout();
    if (!reason.isEmpty())
        Logger::info(QStringLiteral("FileNameResolver: '%1' -> %2 [%3]")
                         .arg(Logger::redact(resolution->token))
                         .arg(ranked.size())
                         .arg(reason));
    if (!ranked.isEmpty())
        resolution->cache->store(resolution->token, ranked.first().url);
    const auto completion = std::move(resolution->completion);
    completion(std::move(ranked));
}
