#include "Detection/FileNameSearch.h"

#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <deque>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

QString lastComponent(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The suffix a partial path's matches must end with, lower-cased; empty for a bare name.
QString suffixFor(const QString &token)
{
    return token.contains(QLatin1Char('/')) ? QLatin1Char('/') + token.toLower() : QString();
}

// Adds `match` to what a search found unless its lower-cased path lacks `suffix` (when given) or it was found
// before; whether it was added.
bool addMatch(FileNameSearch::WalkState &state, const FileNameSearch::Match &match, const QString &suffix)
{
    const QString path = FileNameSearch::pathOf(match);
    if ((!suffix.isEmpty() && !path.toLower().endsWith(suffix)) || state.seen.contains(path))
        return false;
    state.seen.insert(path);
    state.matches.append(match);
    return true;
}

qsizetype perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

qint64 modificationTime(const struct stat &info)
{
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Calls visit(descriptor, name, isDirectory) for each entry of a folder but the hidden ones, until it returns
// false. A symbolic link to a folder is not a folder here, so walks never follow one.
template<typename Visit> bool listFolder(const QString &folder, Visit visit)
{
    DIR *dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    const int descriptor = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info { };
            isDirectory = fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        if (!visit(descriptor, entry->d_name, isDirectory))
            break;
    }
    closedir(dir);
    return true;
}

qint64 folderTime(int descriptor, const char *name)
{
    struct stat info { };
    if (fstatat(descriptor, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::numeric_limits<qint64>::min(); // the distant past
    return modificationTime(info);
}

bool isSkippedName(const char *name)
{
    // Never destroyed: a walk on the pool may still run while the process exits.
    static const QSet<QByteArray> &names = *[] {
        auto *set = new QSet<QByteArray>;
        for (const QString &skipped : FileNameSearch::skippedDirectoryNames())
            set->insert(skipped.toUtf8());
        return set;
    }();
    return names.contains(QByteArray::fromRawData(name, qsizetype(strlen(name))));
}

// Compares entry names with the wanted name ignoring case. ASCII names, nearly all of them, never decode.
class NameTest {
public:
    explicit NameTest(const QString &name)
        : m_name(name)
    {
        bool ascii = true;
        for (QChar c : name)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            m_ascii = name.toLatin1();
    }

    bool matches(const char *entry) const
    {
        if (!m_ascii.isEmpty())
            return strlen(entry) == size_t(m_ascii.size()) && strcasecmp(entry, m_ascii.constData()) == 0;
        return QFile::decodeName(entry).compare(m_name, Qt::CaseInsensitive) == 0;
    }

private:
    QString m_name;
    QByteArray m_ascii;
};

struct SubFolder {
    qint64 modified;
    QString path;
};

void queueNewestFirst(QList<SubFolder> &folders)
{
    std::stable_sort(
        folders.begin(), folders.end(), [](const SubFolder &a, const SubFolder &b) { return a.modified > b.modified; });
}

} // namespace

FileNameSearch::FileNameSearch(Places places)
    : FileNameSearch(std::move(places), Budgets())
{
}

FileNameSearch::FileNameSearch(Places places, Budgets budgets)
    : m_places(std::move(places))
    , m_budgets(budgets)
{
    m_places.home = QDir::cleanPath(m_places.home);
    for (QString *folder : {&m_places.desktop, &m_places.documents, &m_places.downloads})
        *folder = QDir::cleanPath(*folder);
    m_preferredAncestors = {m_places.desktop, m_places.downloads, m_places.documents};
    m_baseFolders = {m_places.desktop, m_places.documents, m_places.downloads};
    for (const QString &folder : m_baseFolders)
        m_baseNames.insert(lastComponent(folder));
}

const QStringList &FileNameSearch::blocklistSubstrings()
{
    // The lists below are never destroyed: walks on the pool may still read them while the process exits.
    static const QStringList &list = *new QStringList {QStringLiteral("/.Trash/"), QStringLiteral("/.Trashes/"),
        QStringLiteral("/Trash/"), QStringLiteral("/Library/Caches/"), QStringLiteral("/private/var/folders/"),
        QStringLiteral("/.git/"), QStringLiteral(".icloud")};
    return list;
}

const QSet<QString> &FileNameSearch::skippedDirectoryNames()
{
    static const QSet<QString> &names = *new QSet<QString> {
        QStringLiteral(".git"),
        QStringLiteral(".svn"),
        QStringLiteral(".hg"),
        QStringLiteral("node_modules"),
        QStringLiteral("DerivedData"),
        QStringLiteral("build"),
        QStringLiteral("dist"),
        QStringLiteral(".build"),
        QStringLiteral(".dart_tool"),
        QStringLiteral(".next"),
        QStringLiteral(".nuxt"),
        QStringLiteral(".cache"),
        QStringLiteral("Pods"),
        QStringLiteral("Carthage"),
        QStringLiteral("Library"),
        QStringLiteral("Applications"),
        QStringLiteral("Movies"),
        QStringLiteral("Music"),
        QStringLiteral("Pictures"),
    };
    return names;
}

const QStringList &FileNameSearch::deepSearchFolderNames()
{
    static const QStringList &names = *new QStringList {QStringLiteral("Projects"), QStringLiteral("Workspace"),
        QStringLiteral("Code"), QStringLiteral("Dev"), QStringLiteral("work")};
    return names;
}

bool FileNameSearch::isBlocked(const QString &path)
{
    for (const QString &text : blocklistSubstrings())
        if (path.contains(text))
            return true;
    return false;
}

QString FileNameSearch::currentDirectory() const
{
    return m_places.currentDirectory.isEmpty() ? QDir::currentPath() : m_places.currentDirectory;
}

bool FileNameSearch::isBaseFolder(const QString &path) const
{
    return m_baseNames.contains(lastComponent(path));
}

bool FileNameSearch::isInHome(const QString &path) const
{
    return path == m_places.home || path.startsWith(joined(m_places.home, QString()));
}

bool FileNameSearch::isUnderPreferred(const QString &path) const
{
    for (const QString &folder : m_preferredAncestors)
        if (path.startsWith(joined(folder, QString())))
            return true;
    return false;
}

bool FileNameSearch::budgetSpent(const WalkState &state, double seconds) const
{
    state.stop.reportWait(state.timer.waitedSeconds());
    return state.stop.reached() || state.timer.spent(seconds);
}

std::optional<FileNameSearch::Match> FileNameSearch::makeMatch(const QString &path) const
{
    if (!RegularFile::isValidPath(path))
        return std::nullopt;
    const QString resolved = QFileInfo(QDir::cleanPath(path)).canonicalFilePath();
    if (resolved.isEmpty() || isBlocked(resolved) || !RegularFile::isRegular(resolved))
        return std::nullopt;
    const QFileInfo info(resolved);
    return Match {QUrl::fromLocalFile(resolved), info.lastModified(), isInHome(resolved)};
}

QList<QUrl> FileNameSearch::directCandidateURLs(const QString &token, const SearchLimit &stop) const
{
    QList<QUrl> urls;
    for (const QString &root : relativeCandidateRoots(stop))
        urls.append(QUrl::fromLocalFile(QDir::cleanPath(joined(root, token))));
    return urls;
}

QStringList FileNameSearch::orderedUnique(const QStringList &paths)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString &path : paths) {
        const QString clean = QDir::cleanPath(path);
        if (!seen.contains(clean)) {
            seen.insert(clean);
            unique.append(clean);
        }
    }
    return unique;
}

QStringList FileNameSearch::commonRoots() const
{
    const QString home = m_places.home;
    const QString current = QDir::cleanPath(currentDirectory());
    QStringList roots;
    if (current != QStringLiteral("/")) {
        roots.append(current);
        for (QString parent = parentOf(current); parent != QStringLiteral("/") && parent.startsWith(home);
             parent = parentOf(parent)) {
            roots.append(parent);
            if (parent == home)
                break;
        }
    }
    roots.append(home);
    roots.append(m_baseFolders);
    QStringList kept;
    for (const QString &root : orderedUnique(roots))
        if (!skippedDirectoryNames().contains(lastComponent(root)))
            kept.append(root);
    return kept;
}

QStringList FileNameSearch::quickSearchRoots(const SearchLimit &stop) const
{
    const QStringList common = commonRoots();
    QStringList roots;
    for (const QString &root : common)
        if (root != m_places.home)
            roots.append(root);
    for (const QString &root : common)
        if (isBaseFolder(root))
            roots.append(shallowDirectories(root, 1, 200, stop));
    roots.append(m_places.home);
    roots.append(mediaRoots());
    return orderedUnique(roots);
}

QStringList FileNameSearch::mediaRoots() const
{
    QStringList roots;
    for (const QString &folder : m_places.mediaFolders)
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            roots.append(QDir::cleanPath(folder));
    return roots;
}

QStringList FileNameSearch::relativeCandidateRoots(const SearchLimit &stop) const
{
    const QString current = currentDirectory();
    const QStringList common = orderedUnique(commonRoots());
    QStringList roots = common;
    for (const QString &root : common)
        if (isBaseFolder(root) || root == current)
            roots.append(shallowDirectories(root, 2, 500, stop));
    return orderedUnique(roots);
}

QStringList FileNameSearch::deepSearchRoots() const
{
    QStringList roots;
    for (const QString &name : deepSearchFolderNames()) {
        const QString folder = joined(m_places.home, name);
        if (QFileInfo::exists(folder))
            roots.append(folder);
    }
    roots.append(commonRoots());
    roots.append(m_places.home);
    roots.append(mediaRoots());
    return orderedUnique(roots);
}

QStringList FileNameSearch::shallowDirectories(
    const QString &folder, int maxDepth, int limit, const SearchLimit &stop) const
{
    QStringList result;
    if (maxDepth < 1)
        return result;
    const WorkTimer timer;
    std::deque<std::pair<QString, int>> queue {{folder, 0}};
    while (!queue.empty()) {
        if (result.size() >= limit || stop.reached() || timer.spent(m_budgets.shallowSeconds))
            break;
        const auto [current, depth] = queue.front();
        queue.pop_front();
        if (depth >= maxDepth)
            continue;
        QList<SubFolder> folders;
        listFolder(current, [&](int descriptor, const char *name, bool isDirectory) {
            if (isDirectory && !isSkippedName(name))
                folders.append({folderTime(descriptor, name), joined(current, QFile::decodeName(name))});
            return true;
        });
        queueNewestFirst(folders);
        for (const SubFolder &sub : folders) {
            result.append(sub.path);
            if (depth + 1 < maxDepth)
                queue.emplace_back(sub.path, depth + 1);
            if (result.size() >= limit)
                return result;
        }
    }
    return result;
}

void FileNameSearch::searchDirectory(const QString &root, const QString &basename, const QString &suffix, int maxDepth,
    int limit, WalkState &state) const
{
    const NameTest nameTest(basename);
    std::deque<std::pair<QString, int>> queue {{root, 0}};
    while (!queue.empty()) {
        if (state.matches.size() >= limit || state.visitedDirectories >= m_budgets.deepMaxDirectories
            || budgetSpent(state, m_budgets.deepSeconds))
            return;
        const auto [folder, depth] = queue.front();
        queue.pop_front();
        ++state.visitedDirectories;
        QList<SubFolder> folders;
        listFolder(folder, [&](int descriptor, const char *name, bool isDirectory) {
            if (!isDirectory && nameTest.matches(name)) {
                const std::optional<Match> match = makeMatch(joined(folder, QFile::decodeName(name)));
                if (match && addMatch(state, *match, suffix) && state.matches.size() >= limit)
                    return false;
            }
            if (depth < maxDepth && isDirectory && !isSkippedName(name))
                folders.append({folderTime(descriptor, name), joined(folder, QFile::decodeName(name))});
            return true;
        });
        queueNewestFirst(folders);
        for (const SubFolder &sub : folders)
            queue.emplace_back(sub.path, depth + 1);
    }
}

QList<FileNameSearch::Match> FileNameSearch::quickFilesystemMatches(
    const QString &token, int limit, const SearchLimit &stop) const
{
    return searchByName(token, limit, stop, true, [&] { return quickSearchRoots(stop); },
        {m_budgets.quickMaxDepth, m_budgets.quickMaxDirectories, m_budgets.quickSeconds});
}

QList<FileNameSearch::Match> FileNameSearch::deepFilesystemSearch(
    const QString &token, int limit, const SearchLimit &stop) const
{
    return searchByName(token, limit, stop, false, [this] { return deepSearchRoots(); },
        {m_budgets.deepMaxDepth, m_budgets.deepMaxDirectories, m_budgets.deepSeconds});
}

QList<FileNameSearch::Match> FileNameSearch::searchByName(const QString &token, int limit, const SearchLimit &stop,
    bool directCandidates, const std::function<QStringList()> &roots, const RootBudget &budget) const
{
    const QString name = lastComponent(token);
    if (name.isEmpty() || limit <= 0)
        return {};
    const QString suffix = suffixFor(token);
    WalkState state;
    state.stop = stop;
    if (directCandidates) {
        for (const QUrl &candidate : directCandidateURLs(token, stop)) {
            if (state.matches.size() >= limit || stop.reached())
                break;
            if (const std::optional<Match> match = makeMatch(candidate.toLocalFile()))
                addMatch(state, *match, suffix);
        }
        // The walk's budget counts from here: the candidates are not its work.
        state.timer = WorkTimer();
        state.visitedDirectories = 0;
    }
    // The roots are listed only when the walk is needed: listing them reads folders too.
    if (state.matches.size() < limit)
        searchRoots(roots(), name, suffix, budget, limit, state);
    return sortedMatches(state.matches, limit);
}

void FileNameSearch::searchRoots(const QStringList &roots, const QString &basename, const QString &suffix,
    const RootBudget &budget, int limit, WalkState &state) const
{
    for (const QString &root : roots) {
        if (budgetSpent(state, budget.seconds))
            break;
        searchDirectory(root, basename, suffix, budget.maxDepth, limit, state);
        if (state.matches.size() >= limit || state.visitedDirectories >= budget.maxDirectories)
            break;
    }
}

QList<FileNameSearch::Match> FileNameSearch::sortedMatches(QList<Match> matches, int limit) const
{
    struct Keyed {
        Match match;
        bool preferred;
        qsizetype length;
    };
    QList<Keyed> keyed;
    keyed.reserve(matches.size());
    for (Match &match : matches) {
        const QString path = pathOf(match);
        const bool dated = match.lastModified.isValid();
        keyed.append({std::move(match), isUnderPreferred(path), dated ? 0 : perceivedLength(path)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.preferred != b.preferred)
            return a.preferred;
        if (a.match.isInUserHome != b.match.isInUserHome)
            return a.match.isInUserHome;
        const bool aDated = a.match.lastModified.isValid();
        const bool bDated = b.match.lastModified.isValid();
        if (aDated != bDated)
            return aDated;
        if (aDated)
            return a.match.lastModified > b.match.lastModified;
        return a.length < b.length;
    });
    QList<Match> sorted;
    for (qsizetype i = 0; i < keyed.size() && i < limit; ++i)
        sorted.append(std::move(keyed[i].match));
    return sorted;
}

QList<FileNameSearch::Match> FileNameSearch::deduplicateAndSort(const QList<Match> &matches, int limit) const
{
    QList<Match> unique;
    QSet<QString> seen;
    for (const Match &match : matches) {
        const QString path = pathOf(match);
        if (seen.contains(path))
            continue;
        seen.insert(path);
        unique.append(match);
    }
    return sortedMatches(unique, limit);
}
