#include "Detection/PathDetector.h"

#include "Core/Logger.h"
#include "Detection/FileNameResolver.h"
#include "Detection/ImageFormatSupport.h"
#include "Detection/PathScanner.h"
#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>

#include <climits>
#include <sys/stat.h>

namespace {

// The name at the end of a run of prose too long to be one name: what follows the last sentence's full stop when
// that can name a file ("… the end. My chart.png" → "My chart.png"), else the last word ("chart.png").
QString nameEndingProse(const QString &run)
{
    qsizetype wordStart = run.size();
    while (wordStart > 0 && !run.at(wordStart - 1).isSpace())
        --wordStart;
    const QString lastWord = run.mid(wordStart);
    // A name is at most NAME_MAX bytes, so only the run's last NAME_MAX UTF-16 units can hold the sentence.
    const qsizetype earliest = qMax<qsizetype>(0, run.size() - NAME_MAX - 1);
    for (qsizetype i = wordStart - 1; i > earliest; --i) {
        const QChar c = run.at(i - 1);
        if (run.at(i).isSpace() && (c == u'.' || c == u'!' || c == u'?')) {
            const QString sentence = run.mid(i).trimmed();
            if (sentence.size() > lastWord.size() && FileNameResolver::isSearchable(sentence))
                return sentence;
            break;
        }
    }
    return lastWord;
}

QSet<QString> wordSet(std::initializer_list<const char *> words)
{
    QSet<QString> set;
    for (const char *word : words)
        set.insert(QString::fromLatin1(word));
    return set;
}

// Searched in this order, so "tiff" wins over "jpg" inside "tiffjpg" and "jpeg" over "jpg".
const char *const bangSuffixExtensions[] = {"jpeg", "webp", "heic", "heif", "tiff", "avif", "jxl",
                                            "svg",  "jp2",  "webm", "png",  "jpg",  "gif",  "bmp",
                                            "mp4",  "mov",  "m4v",  "mkv",  "avi"};

bool isTrailingPunctuation(QChar c)
{
    switch (c.unicode()) {
    case ',': case '.': case ';': case '!': case '?': case '"': case '\'':
    case '(': case ')': case '[': case ']': case '{': case '}': case '\\':
    case 0xFF0C: case 0x3002: case 0xFF1B: case 0xFF1A: case 0xFF01: case 0xFF1F: case 0x3001:
        return true;
    default:
        return false;
    }
}

bool isFolderTrailingPunctuation(QChar c)
{
    switch (c.unicode()) {
    case ',': case '.': case ';': case '!': case '?': case '"': case '\'':
    case ')': case ']': case '}': case '\\':
        return true;
    default:
        return false;
    }
}

bool isCandidateDelimiter(QChar c)
{
    if (c.isSpace())
        return true;
    switch (c.unicode()) {
    case '"': case '\'': case '<': case '>': case '(': case ')': case '[': case ']':
    case '{': case '}': case ',': case ';': case '!': case '?':
        return true;
    default:
        return false;
    }
}

// The first candidate delimiter at or after a position, else the text's size. It remembers the stretch it has
// read, so the rising positions of one text's hits read each character about once, however long a line is.
class DelimiterSeeker {
public:
    qsizetype find(QStringView text, qsizetype from)
    {
        if (from >= m_from && from <= m_found)
            return m_found;
        // Before the stretch read: only the part up to it is new.
        const qsizetype stop = from < m_from ? m_from : text.size();
        qsizetype index = from;
        while (index < stop && !isCandidateDelimiter(text[index]))
            ++index;
        if (index < stop || from > m_found)
            m_found = index;
        m_from = from;
        return m_found;
    }

private:
    qsizetype m_from = 0;
    qsizetype m_found = -1;
};

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The extension of the last path component: the text after its last ".", empty when the component has no "."
// or only a leading one (".bashrc"). Trailing slashes are ignored.
QString pathExtension(const QString &path)
{
    QStringView view(path);
    while (view.size() > 1 && view.endsWith(u'/'))
        view.chop(1);
    if (view.size() <= 1)
        return QString();
    const QStringView component = view.mid(view.lastIndexOf(u'/') + 1);
    if (component == u"..")
        return QString();
    const qsizetype dot = component.lastIndexOf(u'.');
    if (dot <= 0)
        return QString();
    return component.mid(dot + 1).toString();
}

// Read through a view and copied once: a candidate's text is shared with the hit it came from, and shortening
// the shared string in place would copy it for every hit of a long listing.
QString trimmedOfTrailing(const QString &text, bool (*isStripped)(QChar))
{
    QStringView view = QStringView(text).trimmed();
    while (!view.isEmpty() && isStripped(view.back()))
        view.chop(1);
    return view.size() == text.size() ? text : view.toString();
}

bool isPlainLatin(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; });
}

// The logged form of a scanned text: the whole text up to 200 characters, else its first 200 characters and
// how many follow. Only its length reaches the log, through Logger::redact(). Characters are grapheme clusters;
// a cluster never spans a line feed, so the text is counted line by line, and a line of plain Latin text (no
// combining marks, surrogates or carriage returns) has one cluster per code unit, which keeps a long text cheap.
QString preview(QStringView text)
{
    if (text.size() <= 200)
        return text.toString();
    qsizetype count = 0;
    qsizetype cut = -1;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype feed = text.indexOf(u'\n', start);
        const qsizetype end = feed < 0 ? text.size() : feed + 1;
        const QStringView line = text.mid(start, end - start);
        if (isPlainLatin(line)) {
            if (cut < 0 && count + line.size() >= 200)
                cut = start + (200 - count);
            count += line.size();
        } else {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line.data(), line.size());
            qsizetype boundary;
            while ((boundary = finder.toNextBoundary()) != -1) {
                if (++count == 200)
                    cut = start + boundary;
            }
        }
        start = end;
    }
    if (count <= 200)
        return text.toString();
    return text.left(cut).toString() + QStringLiteral("…(") + QString::number(count - 200) +
           QStringLiteral(" more chars)");
}

// [^"'<>()\[\]{},\n\r\t \\]: what a folder's path runs over (the slash included).
bool inFolderRun(QChar c)
{
    switch (c.unicode()) {
    case '"': case '\'': case '<': case '>': case '(': case ')': case '[': case ']':
    case '{': case '}': case ',': case '\n': case '\r': case '\t': case ' ': case '\\':
        return false;
    default:
        return true;
    }
}

// (?<![\p{L}\p{N}_.~\-]): a folder's path starts after none of these.
bool blocksFolderStart(QStringView text, qsizetype index)
{
    if (index == 0)
        return false;
    char32_t c = text[index - 1].unicode();
    if (QChar::isLowSurrogate(c) && index >= 2 && text[index - 2].isHighSurrogate())
        c = QChar::surrogateToUcs4(text[index - 2], text[index - 1]);
    return QChar::isLetterOrNumber(c) || c == U'_' || c == U'.' || c == U'~' || c == U'-';
}

// The usual top-level folders of a desktop system, the Linux mount and service roots among them.
const QLatin1String folderRoots[] = {
    QLatin1String("Users"), QLatin1String("System"), QLatin1String("Library"), QLatin1String("Applications"),
    QLatin1String("Volumes"), QLatin1String("private"), QLatin1String("tmp"), QLatin1String("var"),
    QLatin1String("usr"), QLatin1String("bin"), QLatin1String("sbin"), QLatin1String("opt"), QLatin1String("dev"),
    QLatin1String("etc"), QLatin1String("home"), QLatin1String("media"), QLatin1String("mnt"), QLatin1String("srv"),
    QLatin1String("run")};
constexpr qsizetype longestFolderRoot = 12; // "Applications"

// Calls `visit(start, length)` in text order with each folder path the text names, until it returns false: an
// absolute path under one of the usual top-level folders, /root/…, or a home path, ~/…, each running to the first
// quote, bracket, comma, space, tab, line break or backslash, as the expressions
//   (?<![\p{L}\p{N}_.~\-])/(?:Users|…|run)/[^"'<>()\[\]{},\n\r\t \\]+    and
//   (?<![\p{L}\p{N}_.~\-])~/[^"'<>()\[\]{},\n\r\t \\]+
// match globally, each on its own (a home path's text may hold an absolute one: "~/a:/tmp/b"). A listing of paths
// is one hit per line, so the hits are checked as they are found rather than collected, and no match object is
// made for any of them. Like the expression engine, it finds nothing in a text that is not valid UTF-16.
template <typename Visit>
void forEachFolderPath(QStringView text, Visit visit)
{
    if (!text.isValidUtf16())
        return;
    const qsizetype size = text.size();
    const auto runEnd = [&](qsizetype from) {
        while (from < size && inFolderRun(text[from]))
            ++from;
        return from;
    };
    qsizetype absoluteFrom = 0; // where the next absolute path may start: after the last one
    qsizetype homeFrom = 0;
    for (qsizetype i = 0; i + 1 < size; ++i) {
        const QChar c = text[i];
        if (c == u'/' && i >= absoluteFrom && !blocksFolderStart(text, i)) {
            qsizetype slash = i + 1;
            while (slash < size && slash - i - 1 <= longestFolderRoot && text[slash] != u'/')
                ++slash;
            const QStringView root = text.mid(i + 1, slash - i - 1);
            if (slash < size && text[slash] == u'/' &&
                std::any_of(std::begin(folderRoots), std::end(folderRoots),
                            [&root](QLatin1String word) { return root == word; })) {
                const qsizetype end = runEnd(slash + 1);
                if (end > slash + 1) {
                    if (!visit(i, end - i))
                        return;
                    absoluteFrom = end;
                }
            }
        } else if (c == u'~' && text[i + 1] == u'/' && i >= homeFrom && !blocksFolderStart(text, i)) {
            const qsizetype end = runEnd(i + 2);
            if (end > i + 2) {
                if (!visit(i, end - i))
                    return;
                homeFrom = end;
            }
        }
    }
}

// Where one piece of a long text ends: at the first line feed at or after `length` characters from `from` (the
// feed included), else at the end. No pattern matches across a line feed, and none looks behind or ahead past
// one, so the pieces together give exactly the matches of the whole text.
qsizetype pieceEnd(QStringView text, qsizetype from, qsizetype length)
{
    if (text.size() - from <= length)
        return text.size();
    const qsizetype feed = text.indexOf(u'\n', from + length);
    return feed < 0 ? text.size() : feed + 1;
}

// A text searched in pieces of about this many characters: the patterns' hit lists and scanner tables stay small
// and are reused, and the detection can stop as soon as its caller has what it takes. A listing of paths has a hit
// every few dozen characters; at 16 Ki a piece's copy and its hit lists stay in memory the allocator already holds,
// where 128 Ki pieces made every detection of one take new pages.
constexpr qsizetype pieceLength = 16 * 1024;

// Lines joined because they look wrapped make one line of at most this many characters: a path is at most
// PATH_MAX bytes, a file URL spells a byte in up to three characters.
constexpr qsizetype longestJoinedLine = 3 * PATH_MAX;

QRegularExpression compile(const QString &pattern)
{
    // Unicode properties make \s and the case-insensitive extension groups match as in ICU.
    QRegularExpression regex(pattern, QRegularExpression::UseUnicodePropertiesOption);
    regex.optimize();
    if (!regex.isValid())
        Logger::error(QStringLiteral("PathDetector: pattern does not compile: ") + regex.errorString());
    return regex;
}

} // namespace

// The extension sets and compiled patterns are the same for every detector of the process, so they are built
// once (the image readers are asked once, and compiling and JIT-compiling the patterns takes milliseconds) and
// each detector holds implicitly shared copies. Matching on shared copies from several threads is safe.
struct PathDetector::Vocabulary {
    QSet<QString> image;
    QSet<QString> video = wordSet({"mp4", "mov", "m4v", "mpg", "mpeg", "mpe", "m2v", "ts", "m2ts", "mts", "3gp", "3gpp",
                                   "3g2", "webm", "mkv", "avi"});
    QSet<QString> markdown = wordSet({"md", "markdown"});
    QSet<QString> text = wordSet({"txt",  "json",  "xml",   "yaml",   "yml",        "toml", "ini",   "conf",  "env",
                                  "properties", "cfg", "csv", "tsv",  "sql",        "log",  "html",  "htm",   "css",
                                  "scss", "sass",  "less",  "styl",   "tex",        "rst",  "adoc",  "asciidoc",
                                  "org",  "py",    "js",    "mjs",    "cjs",        "ts",   "tsx",   "jsx",   "swift",
                                  "java", "kt",    "m",     "mm",     "c",          "cpp",  "cc",    "cxx",   "h",
                                  "hpp",  "rb",    "go",    "rs",     "php",        "cs",   "vb",    "scala", "lua",
                                  "pl",   "r",     "dart",  "ex",     "exs",        "erl",  "hs",    "ml",    "fs",
                                  "jl",   "sh",    "bash",  "zsh",    "fish",       "ps1",  "bat",   "cmd",   "graphql",
                                  "gql",  "proto", "vue",   "svelte", "astro"});
    QSet<QString> pdf = wordSet({"pdf"});
    QSet<QString> other = wordSet({"doc",  "docx", "xls",  "xlsx",     "ppt",  "pptx", "pages", "numbers",
                                   "key",  "odt",  "ods",  "odp",      "rtf",  "epub", "mobi",  "sketch",
                                   "fig",  "xd",   "indd", "afdesign", "mp3",  "m4a",  "wav",   "flac",
                                   "aac",  "ogg",  "opus", "aiff",     "zip",  "tar",  "gz",    "tgz",
                                   "bz2",  "7z",   "rar",  "dmg",      "iso",  "exe",  "app",   "deb",
                                   "rpm",  "pkg",  "msi",  "appimage", "ttf",  "otf",  "woff",  "woff2"});

    std::unique_ptr<PathScanner::Extensions> extensionWords;
    QRegularExpression http;
    QRegularExpression bareDomain;
    QRegularExpression bareFilenameNoExt;

    Vocabulary();
    static const Vocabulary &shared()
    {
        // Never destroyed: a detection on a pool thread may still use it while the process exits.
        static const Vocabulary *vocabulary = new Vocabulary;
        return *vocabulary;
    }
};

PathDetector::Vocabulary::Vocabulary()
    : image(ImageFormatSupport::extensions())
{
    QSet<QString> words;
    for (const QSet<QString> *set : {&image, &video, &markdown, &text, &pdf, &other})
        words.unite(*set);
    extensionWords = std::make_unique<PathScanner::Extensions>(words);

    http = compile(QStringLiteral(R"(https?:?//[^\s"'<>]+)"));
    bareDomain = compile(QStringLiteral(
        R"((?<![A-Za-z0-9._/@-])(?:www\.[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+|[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.)"
        R"((?:com|net|org|io|ai|app|dev|co|me|info|xyz|page|site|store|tech|gov|edu)))"
        R"((?:/[^\s"'<>()\[\]{},\\]*)?(?![A-Za-z0-9]))"));
    bareFilenameNoExt =
        compile(QStringLiteral(R"((?<![\p{L}\p{N}_./~\-])[\p{L}\p{N}_][\p{L}\p{N}_\-]{2,29}(?![\p{L}\p{N}]))"));
}

// What one detection learns of the file system: one stat() per path, each path asked once, and a path whose parent
// is not a directory is known to be missing without asking. A long text names the same folders many times (log
// lines under one missing build folder), and each question is a system call. Only a regular file is a file: a FIFO,
// device node or socket is `other`, never a match, since a viewer opening it for reading would hang. A path
// containing NUL names nothing (the system would see only the part before it). It also keeps the log of missing
// paths short: a long text may name hundreds of thousands of them.
class PathDetector::FileProbe {
public:
    enum class Entry { missing, file, directory, other };
    static constexpr int loggedMissingPaths = 20;
    static constexpr int loggedCandidates = 20;
    static constexpr qsizetype maxKeptEntries = 8192;
    static constexpr qsizetype maxKeptSpecial = 16;

    const QString &home() const { return m_home; }

    void logMissing(const QString &path)
    {
        if (m_missingLogged < loggedMissingPaths) {
            ++m_missingLogged;
            Logger::info(
                QStringLiteral("PathDetector: file does not exist at '") + Logger::redact(path) + QStringLiteral("'"));
        } else {
            ++m_missingUnlogged;
        }
    }

    // A path the text names that is there but is no file (a FIFO, a socket, a device): kept, the first few, so that the
    // user is told why nothing opened for it.
    void noteSpecial(const QString &path)
    {
        if (m_special.size() < maxKeptSpecial && !m_special.contains(path))
            m_special.append(path);
    }
    const QStringList &special() const { return m_special; }

    void logMissingSummary() const
    {
        if (m_missingUnlogged > 0)
            Logger::info(
                QStringLiteral("PathDetector: %1 more paths do not exist (not logged)").arg(m_missingUnlogged));
        if (m_candidatesUnlogged > 0)
            Logger::info(QStringLiteral("PathDetector: %1 more candidates found (not logged)").arg(m_candidatesUnlogged));
    }

    // The first candidates of a detection are logged one by one; the rest only counted. Formatting and writing a
    // line per match was a sixth of the time of a long text's detection.
    bool shouldLogCandidate()
    {
        if (m_candidatesLogged < loggedCandidates) {
            ++m_candidatesLogged;
            return true;
        }
        ++m_candidatesUnlogged;
        return false;
    }

    Entry entry(const QString &path)
    {
        // A name the system cannot take (ENAMETOOLONG) is missing; checking that first also bounds the walk up
        // the parents, so a pathological text cannot make it recurse deeply.
        if (path.size() >= PATH_MAX || !RegularFile::isValidPath(path))
            return Entry::missing;
        // A listing names many paths under one missing folder: they are known missing without a lookup.
        if (!m_missingFolder.isEmpty() && path.size() > m_missingFolder.size() &&
            path.at(m_missingFolder.size()) == u'/' && path.startsWith(m_missingFolder))
            return Entry::missing;
        const auto known = m_entries.constFind(path);
        if (known != m_entries.constEnd())
            return *known;
        // Under a missing folder nothing is asked, and nothing kept: the folder's answer is kept already.
        if (!parentIsDirectory(path))
            return Entry::missing;
        Entry result = Entry::missing;
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            result = S_ISDIR(info.st_mode) ? Entry::directory : S_ISREG(info.st_mode) ? Entry::file : Entry::other;
        // The answers of a long text's detection are kept only while they are few, so memory stays bounded
        // whatever the text names; the folders asked most are asked again soon after.
        if (m_entries.size() >= maxKeptEntries)
            m_entries.clear();
        m_entries.insert(path, result);
        if (result == Entry::missing)
            m_missingFolder = path;
        return result;
    }

private:
    bool parentIsDirectory(const QString &path)
    {
        QStringView trimmed(path);
        while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
            trimmed.chop(1);
        const qsizetype slash = trimmed.lastIndexOf(u'/');
        if (slash < 0)
            return true; // relative to the working folder: nothing to learn from a parent
        const QString parent = slash == 0 ? QStringLiteral("/") : trimmed.left(slash).toString();
        if (parent == path)
            return true;
        return entry(parent) == Entry::directory;
    }

    const QString m_home = QDir::homePath();
    QHash<QString, Entry> m_entries;
    QStringList m_special;
    QString m_missingFolder; // the last path asked that was missing in an existing folder
    int m_missingLogged = 0;
    qint64 m_missingUnlogged = 0;
    int m_candidatesLogged = 0;
    qint64 m_candidatesUnlogged = 0;
};

PathDetector::PathDetector()
{
    const Vocabulary &vocabulary = Vocabulary::shared();
    m_imageExtensions = vocabulary.image;
    m_videoExtensions = vocabulary.video;
    m_markdownExtensions = vocabulary.markdown;
    m_textExtensions = vocabulary.text;
    m_pdfExtensions = vocabulary.pdf;
    m_otherExtensions = vocabulary.other;
    m_extensionWords = vocabulary.extensionWords.get();
    m_httpRegex = vocabulary.http;
    m_bareDomainRegex = vocabulary.bareDomain;
    m_bareFilenameNoExtRegex = vocabulary.bareFilenameNoExt;
}

// What one detection has found so far, over the pieces of its text. The values of each pass are kept apart
// and put in their order at the end; each sort is kept only up to its limit, but what was found beyond it still
// counts for the rules that ask whether anything was found.
struct PathDetector::Scan {
    static constexpr int maxBareNames = 16;
    static constexpr int maxWords = 3;

    Scan(const Limits &limits, FileProbe &files)
        : limits(limits)
        , files(files)
    {
    }

    // Both sorts full: nothing later in the text can change the result.
    bool isFull() const { return located >= limits.located && unresolved >= limits.unresolved; }
    bool foundNothing() const { return !foundCandidate && !foundFolder && !foundBareName && !foundWord; }
    bool wantsBareNames() const { return bareNames.size() < maxBareNames && unresolved < limits.unresolved; }
    // Whether a name found at `at` in the text is still counted.
    bool countsNames(qsizetype at) const
    {
        return unresolvedFound + bareNamesSeen < limits.countedNames && at < namesCountedWithin;
    }

    void keepCandidate(const DetectedPath &value)
    {
        if (DetectedPath::carriesURL(value.kind())) {
            ++locatedFound;
            if (located < limits.located) {
                candidates.append(value);
                ++located;
            }
        } else {
            ++unresolvedFound;
            if (unresolved < limits.unresolved) {
                candidates.append(value);
                ++unresolved;
            }
        }
    }

    // The count of located values for the caller: the candidates, else the folders kept in their place.
    void reportCounts(Detection &detection) const
    {
        detection.locatedFound = foundCandidate ? locatedFound : folders.size();
        detection.stoppedAtLimits =
            isFull() || (!foundCandidate && foundFolder && folders.size() >= limits.located);
        detection.namesFound = unresolvedFound + bareNamesSeen;
        detection.namesCountStopped = namesCountStopped || isFull();
    }

    QList<DetectedPath> results() const
    {
        QList<DetectedPath> list = candidates;
        if (!foundCandidate)
            list += folders;
        const qsizetype names = std::min<qsizetype>(bareNames.size(), limits.unresolved - unresolved);
        list += bareNames.mid(0, names);
        list += words;
        return list;
    }

    const Limits limits;
    FileProbe &files;
    QList<DetectedPath> candidates; // the candidate pass's values, in order
    qsizetype located = 0;          // of them, those carrying a URL
    qsizetype unresolved = 0;       // and the relative paths
    qsizetype locatedFound = 0;     // candidates carrying a URL, kept or beyond the limit
    qsizetype unresolvedFound = 0;  // the other candidates (relative paths), kept or beyond the limit
    bool foundCandidate = false;    // the candidate pass gave a value, kept or not
    QSet<QString> seen;
    QList<DetectedPath> folders; // only while the candidate pass has given nothing
    QSet<QString> seenFolders;
    bool foundFolder = false;
    QList<DetectedPath> bareNames; // the first 16 in text order
    qsizetype bareNamesSeen = 0;   // distinct bare names, kept or only counted
    bool namesCountStopped = false;
    QSet<QString> seenNames;
    bool foundBareName = false;
    QList<DetectedPath> words; // names without an extension, when nothing else was found
    bool foundWord = false;
    QList<Hit> hits;           // one piece's, reused
    qsizetype pieceStart = 0;  // where the piece searched now starts in the text
};

PathDetector::Detection PathDetector::detect(const QString &text, const Limits &limits) const
{
    Detection detection;
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from).isSpace())
        ++from;
    if (from < to && to - from > maxCharacters) {
        // Cut at the last line break that keeps the text within the limit, else at the limit itself (never
        // between the halves of a surrogate pair).
        const qsizetype limit = from + maxCharacters;
        const qsizetype feed = QStringView(text).left(limit).lastIndexOf(u'\n');
        to = feed > from ? feed : (text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
        detection.cut = true;
    }
    while (to > from && text.at(to - 1).isSpace())
        --to;
    if (from >= to)
        return detection;
    if (limits.located <= 0 && limits.unresolved <= 0)
        return detection;
    const QString trimmed = from == 0 && to == text.size() ? text : text.mid(from, to - from);
    if (detection.cut)
        Logger::info(QStringLiteral("PathDetector: text of %1 characters cut to its first %2")
                         .arg(text.size())
                         .arg(trimmed.size()));
    Logger::info(QStringLiteral("PathDetector: scanning text='") + Logger::redact(preview(trimmed)) +
                 QStringLiteral("'"));
    FileProbe files;
    Scan scan(limits, files);
    collectAll(trimmed, scan);
    // Paths that named a FIFO, a socket or a device were found, and are what the caller tells: the lines that
    // named them are no wrapped lines.
    if (scan.foundNothing() && files.special().isEmpty()) {
        // Only the lines that look wrapped can give something new: every other line was searched as it is.
        const QString joined = wrappedLinesJoined(trimmed);
        if (!joined.isEmpty()) {
            Logger::info(QStringLiteral("PathDetector: retrying unwrapped='") + Logger::redact(preview(joined)) +
                         QStringLiteral("'"));
            Scan retry(limits, files);
            collectAll(joined, retry);
            detection.paths = retry.results();
            retry.reportCounts(detection);
        }
    } else {
        detection.paths = scan.results();
        scan.reportCounts(detection);
    }
    files.logMissingSummary();
    detection.special = files.special();
    if (!detection.special.isEmpty())
        Logger::info(QStringLiteral("PathDetector: %1 path(s) named a FIFO, a socket or a device").arg(detection.special.size()));
    Logger::info(QStringLiteral("PathDetector: detected %1 image candidate(s)").arg(detection.paths.size()));
    return detection;
}

void PathDetector::collectAll(const QString &text, Scan &scan) const
{
    for (qsizetype from = 0; from < text.size() && !(scan.isFull() && scan.foundCandidate);) {
        const qsizetype to = pieceEnd(text, from, pieceLength);
        scan.pieceStart = from;
        // One piece (a text of one long line) is the text itself, not a copy.
        collectPiece(from == 0 && to == text.size() ? text : text.mid(from, to - from), scan);
        from = to;
    }
    if (scan.foundNothing())
        collectNamesWithoutExtension(text, scan);
}

void PathDetector::collectPiece(const QString &text, Scan &scan) const
{
    FileProbe &files = scan.files;
    qsizetype consumedEnd = 0;

    // Candidate hits of every pattern; matches of different patterns may overlap. The path patterns run on the
    // linear scanner (see PathScanner), the others on regular expressions.
    const PathScanner scanner(text, *m_extensionWords);
    if (!scan.isFull()) {
        QList<Hit> &hits = scan.hits;
        hits.clear();
        const auto addRegexHits = [&](const QRegularExpression &regex, int priority) {
            QRegularExpressionMatchIterator it = regex.globalMatch(text);
            while (it.hasNext()) {
                const QRegularExpressionMatch match = it.next();
                hits.append(Hit{match.capturedStart(), match.capturedLength(), priority});
            }
        };
        const auto addScannerHits = [&](PathScanner::Pattern pattern, int priority) {
            scanner.forEachMatch(pattern, [&hits, priority](const PathScanner::Match &match) {
                hits.append(Hit{match.start, match.length, priority});
                return true;
            });
        };
        addRegexHits(m_httpRegex, 0);
        addScannerHits(PathScanner::Pattern::fileURL, 1);
        addScannerHits(PathScanner::Pattern::homePath, 2);
        addScannerHits(PathScanner::Pattern::absolutePath, 3);
        addRegexHits(m_bareDomainRegex, 5);
        addScannerHits(PathScanner::Pattern::relativePath, 4);
        std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
            if (a.location != b.location)
                return a.location < b.location;
            if (a.priority != b.priority)
                return a.priority < b.priority;
            return a.length > b.length;
        });

        DelimiterSeeker delimiters;
        for (const Hit &hit : std::as_const(hits)) {
            if (hit.location < consumedEnd)
                continue;
            // Past the longest path (or file URL) a path hit names nothing; addresses may be longer.
            if (hit.priority != 0 && hit.priority != 5 && hit.length > longestJoinedLine + 7)
                continue;
            qsizetype end = hit.location + hit.length;
            const QString hitText = text.mid(hit.location, hit.length);
            const qsizetype specialBefore = files.special().size();
            std::optional<DetectedPath> candidate = resolveCandidate(hitText, files);
            // The lazy path patterns stop at the first known extension ("/tmp/report.doc" of
            // "/tmp/report.document.pdf"); try once more with the rest of the word. A word longer than any path
            // (a line of paths glued together) is not tried: it names nothing, and reading it from every hit in
            // it would take time growing with the square of its length.
            const bool isFileURL = hitText.startsWith(QLatin1String("file://"));
            if (!candidate && (hitText.startsWith(u'/') || hitText.startsWith(QLatin1String("~/")) || isFileURL) &&
                end < text.size()) {
                const qsizetype longest = isFileURL ? longestJoinedLine + 7 : PATH_MAX;
                const qsizetype pieceEnd = delimiters.find(text, end);
                if (pieceEnd > end && pieceEnd - end + hitText.size() <= longest) {
                    const QString piece = text.mid(end, pieceEnd - end);
                    candidate = resolveCandidate(hitText + piece, files);
                    if (candidate)
                        end += piece.size();
                }
            }
            if (!candidate) {
                // A path that named a FIFO, a socket or a device is what the text meant: no part of it is another.
                if (files.special().size() > specialBefore)
                    consumedEnd = end;
                continue;
            }
            consumedEnd = end;
            scan.foundCandidate = true;
            const QString key = candidate->deduplicationKey();
            if (key.isEmpty() || scan.seen.contains(key))
                continue;
            scan.seen.insert(key);
            if (files.shouldLogCandidate())
                Logger::info(QStringLiteral("PathDetector: matched '") + Logger::redact(hitText) +
                             QStringLiteral("' -> '") + Logger::redact(key) + QStringLiteral("'"));
            scan.keepCandidate(*candidate);
            if (scan.isFull())
                break;
        }
    }

    // Folders count only when no piece gave a candidate; until one does, each piece's are kept. Whether there is
    // one at all is learnt even when none is asked for: a folder found means no words without extension.
    if (!scan.foundCandidate && (scan.folders.size() < scan.limits.located || !scan.foundFolder)) {
        forEachFolderPath(text, [&](qsizetype location, qsizetype length) {
            if (length > longestJoinedLine + 7)
                return true; // longer than any folder's path
            const std::optional<DetectedPath> folder = resolveFolderCandidate(text.mid(location, length), files);
            if (!folder)
                return true;
            const QString key = folder->deduplicationKey();
            if (key.isEmpty() || scan.seenFolders.contains(key))
                return true;
            scan.seenFolders.insert(key);
            scan.foundFolder = true;
            if (scan.folders.size() >= scan.limits.located)
                return false;
            if (files.shouldLogCandidate())
                Logger::info(QStringLiteral("PathDetector: folder match '") +
                             Logger::redact(text.mid(location, length)) + QStringLiteral("' -> '") +
                             Logger::redact(key) + QStringLiteral("'"));
            scan.folders.append(*folder);
            return scan.folders.size() < scan.limits.located;
        });
    }

    // A bare name never contains "/" and so never equals the key of a candidate or folder: only names are
    // compared with names. Whether there is one is learnt even when none is asked for, as for folders.
    // Past the names kept, the pass goes on only to count them, as far as the caller asks.
    if (!scan.wantsBareNames() && !scan.countsNames(scan.pieceStart) && (scan.foundBareName || scan.foundCandidate)) {
        scan.namesCountStopped = true;
        return;
    }
    scanner.forEachMatch(PathScanner::Pattern::bareFilename, [&](const PathScanner::Match &match) {
        const qsizetype at = scan.pieceStart + match.start + match.length; // where the match (and its name) ends
        // Repeats too end the counting where it ends.
        if (scan.foundBareName && !scan.wantsBareNames() && !scan.countsNames(at)) {
            scan.namesCountStopped = true;
            return false;
        }
        QString name = text.mid(match.start, match.length);
        // A sentence run of prose ("… ends here. See notes.txt") matches too; past a file name's length the run is
        // not one name, but the name it ends with may be.
        if (!FileNameResolver::isSearchable(name))
            name = nameEndingProse(name);
        if (name.isEmpty() || scan.seenNames.contains(name) || !FileNameResolver::isSearchable(name))
            return true;
        scan.foundBareName = true;
        const bool kept = scan.wantsBareNames();
        if (!kept && !scan.countsNames(at)) {
            scan.namesCountStopped = true;
            return false;
        }
        scan.seenNames.insert(name);
        ++scan.bareNamesSeen;
        if (kept) {
            if (files.shouldLogCandidate())
                Logger::info(QStringLiteral("PathDetector: bare filename candidate '") + Logger::redact(name) +
                             QStringLiteral("'"));
            scan.bareNames.append(DetectedPath::unresolvedFilename(name));
        }
        if (scan.wantsBareNames() || scan.countsNames(at))
            return true;
        scan.namesCountStopped = true;
        return false;
    });
}

void PathDetector::collectNamesWithoutExtension(QStringView text, Scan &scan) const
{
    // At least one word is looked for even when none is asked for: a word found means no retry.
    const qsizetype wanted = std::min<qsizetype>(Scan::maxWords, scan.limits.unresolved);
    const auto wantsMore = [&] { return scan.words.size() < wanted || !scan.foundWord; };
    for (qsizetype from = 0; from < text.size() && wantsMore();) {
        const qsizetype to = pieceEnd(text, from, pieceLength);
        QRegularExpressionMatchIterator noExt = m_bareFilenameNoExtRegex.globalMatch(text.mid(from, to - from));
        while (wantsMore() && noExt.hasNext()) {
            const QString word = noExt.next().captured();
            const qsizetype characters = word.toUcs4().size();
            if (characters < 3 || characters > 30 || scan.seenNames.contains(word))
                continue;
            scan.foundWord = true;
            if (scan.words.size() >= wanted)
                break;
            scan.seenNames.insert(word);
            Logger::info(QStringLiteral("PathDetector: no-ext candidate '") + Logger::redact(word) +
                         QStringLiteral("'"));
            scan.words.append(DetectedPath::unresolvedFilename(word));
        }
        from = to;
    }
}

std::optional<DetectedPath> PathDetector::resolveCandidate(const QString &candidate, FileProbe &files) const
{
    const QString text = trimmedOfTrailing(candidate, isTrailingPunctuation);
    if (text.isEmpty())
        return std::nullopt;
    const auto startsWith = [&text](QLatin1String prefix) { return text.startsWith(prefix, Qt::CaseInsensitive); };

    std::optional<QString> address;
    if (startsWith(QLatin1String("http://")) || startsWith(QLatin1String("https://"))) {
        address = text;
    } else if (startsWith(QLatin1String("https//"))) {
        address = QStringLiteral("https://") + text.mid(7);
    } else if (startsWith(QLatin1String("http//"))) {
        address = QStringLiteral("http://") + text.mid(6);
    } else if (text.startsWith(u'/') || text.startsWith(u'~') || text.startsWith(QLatin1String("./")) ||
               text.startsWith(QLatin1String("../")) || startsWith(QLatin1String("file://")) ||
               text.contains(QLatin1String("://"))) {
        // A local path or another scheme: not an address.
    } else {
        const qsizetype slash = text.indexOf(u'/');
        if (QStringView(text).left(slash < 0 ? text.size() : slash).contains(u'.'))
            address = QStringLiteral("https://") + text;
    }
    if (address) {
        const std::optional<QUrl> url = parseLenientURL(*address);
        if (!url)
            return std::nullopt;
        return DetectedPath(remoteKind(mediaExtension(text)), *url);
    }

    if (startsWith(QLatin1String("file://"))) {
        const std::optional<QUrl> url = parseLenientURL(text);
        if (!url)
            return std::nullopt;
        const QString path = url->path(QUrl::FullyDecoded);
        if (!isValidLocalMedia(path, files))
            return std::nullopt;
        return classifyLocal(path, files.entry(path) == FileProbe::Entry::directory);
    }
    if (text.startsWith(QLatin1String("~/"))) {
        const QString path = files.home() + text.mid(1);
        if (!isValidLocalMedia(path, files))
            return std::nullopt;
        return classifyLocal(path, files.entry(path) == FileProbe::Entry::directory);
    }
    if (text.startsWith(u'/')) {
        if (!isValidLocalMedia(text, files))
            return std::nullopt;
        return classifyLocal(text, files.entry(text) == FileProbe::Entry::directory);
    }
    if (text.contains(u'/')) {
        const QString path = files.home() + u'/' + text;
        // Checked before cleaning, so that ".." can never walk out of the home folder.
        if (isValidLocalMedia(path, files))
            return classifyLocal(QDir::cleanPath(path), files.entry(path) == FileProbe::Entry::directory);
        if (!FileNameResolver::isSearchable(text))
            return std::nullopt;
        return DetectedPath::unresolvedRelativePath(text);
    }
    return std::nullopt;
}

std::optional<QUrl> PathDetector::parseLenientURL(const QString &text)
{
    QUrl url(text, QUrl::StrictMode);
    if (url.isValid())
        return url;
    // Percent-encode what a URL may not hold as it stands (spaces, non-ASCII letters, "|" and the like), keeping
    // the characters of a URL's path, host, query and fragment and the separators.
    static const QByteArray kept = QByteArrayLiteral("!$&'()*+,;=:@/?#%-._~[]");
    const QByteArray encoded = text.toUtf8().toPercentEncoding(kept);
    url = QUrl(QString::fromLatin1(encoded), QUrl::StrictMode);
    if (url.isValid())
        return url;
    return std::nullopt;
}

bool PathDetector::isValidLocalMedia(const QString &path, FileProbe &files) const
{
    if (path.contains(QLatin1String("..")) || !RegularFile::isValidPath(path))
        return false;
    const FileProbe::Entry entry = files.entry(path);
    if (entry == FileProbe::Entry::missing) {
        files.logMissing(path);
        return false;
    }
    if (entry == FileProbe::Entry::other) {
        if (isLocalSupportedExtension(pathExtension(path).toLower()))
            files.noteSpecial(QDir::cleanPath(path));
        return false;
    }
    // Linux has no packages (bundles shown as one file), so a directory is judged by its extension like a file.
    return isLocalSupportedExtension(pathExtension(path).toLower());
}

std::optional<DetectedPath> PathDetector::resolveFolderCandidate(const QString &candidate, FileProbe &files) const
{
    const QString text = trimmedOfTrailing(candidate, isFolderTrailingPunctuation);
    if (text.isEmpty())
        return std::nullopt;
    QString path;
    if (text.startsWith(QLatin1String("file://"))) {
        const std::optional<QUrl> url = parseLenientURL(text);
        if (!url)
            return std::nullopt;
        path = url->path(QUrl::FullyDecoded);
    } else if (text.startsWith(QLatin1String("~/"))) {
        path = files.home() + text.mid(1);
    } else if (text.startsWith(u'/')) {
        path = text;
    } else {
        return std::nullopt;
    }
    if (files.entry(path) != FileProbe::Entry::directory)
        return std::nullopt;
    // A folder named like a file ("photos.png") is left to the candidate pass, which already had its turn.
    const QString extension = pathExtension(path).toLower();
    if (!extension.isEmpty() && isLocalSupportedExtension(extension))
        return std::nullopt;
    return classifyLocal(path, true);
}

DetectedPath PathDetector::localKind(const QString &path) const
{
    FileProbe files;
    return classifyLocal(path, files.entry(path) == FileProbe::Entry::directory);
}

DetectedPath PathDetector::classifyLocal(const QString &path, bool isDirectory) const
{
    const QString extension = pathExtension(path).toLower();
    QString cleaned = path;
    // One folder gives one URL whether or not it was written with a trailing slash.
    while (cleaned.size() > 1 && cleaned.endsWith(u'/'))
        cleaned.chop(1);
    if (!cleaned.isEmpty() && !cleaned.startsWith(u'/'))
        cleaned = QDir::current().absoluteFilePath(cleaned);
    const QUrl url = QUrl::fromLocalFile(cleaned);

    using Kind = DetectedPath::Kind;
    if (isDirectory)
        return DetectedPath(Kind::localFolder, url);
    if (m_videoExtensions.contains(extension))
        return DetectedPath(Kind::localVideo, url);
    if (ImageFormatSupport::supports(extension))
        return DetectedPath(Kind::localImage, url);
    if (m_markdownExtensions.contains(extension))
        return DetectedPath(Kind::localMarkdown, url);
    if (m_textExtensions.contains(extension))
        return DetectedPath(Kind::localText, url);
    if (m_pdfExtensions.contains(extension))
        return DetectedPath(Kind::localPDF, url);
    return DetectedPath(Kind::localOther, url);
}

DetectedPath::Kind PathDetector::remoteKind(const QString &extension) const
{
    using Kind = DetectedPath::Kind;
    if (m_imageExtensions.contains(extension))
        return Kind::remoteImage;
    if (m_videoExtensions.contains(extension))
        return Kind::remoteVideo;
    if (m_markdownExtensions.contains(extension))
        return Kind::remoteMarkdown;
    if (m_textExtensions.contains(extension))
        return Kind::remoteText;
    if (m_pdfExtensions.contains(extension))
        return Kind::remotePDF;
    if (m_otherExtensions.contains(extension))
        return Kind::remoteOther;
    return Kind::webPage;
}

bool PathDetector::isLocalSupportedExtension(const QString &extension) const
{
    return m_imageExtensions.contains(extension) || m_videoExtensions.contains(extension) ||
           m_markdownExtensions.contains(extension) || m_textExtensions.contains(extension) ||
           m_pdfExtensions.contains(extension) || m_otherExtensions.contains(extension);
}

QString PathDetector::mediaExtension(const QString &text)
{
    QStringView rest(text);
    while (rest.startsWith(u'?'))
        rest = rest.mid(1);
    const qsizetype question = rest.indexOf(u'?');
    QString base = (question < 0 ? rest : rest.left(question)).toString();
    if (base.isEmpty())
        base = text;
    while (base.endsWith(u'\\'))
        base.chop(1);

    const QString extension = pathExtension(base).toLower();
    if (!extension.isEmpty())
        return extension;

    const qsizetype firstQuestion = text.indexOf(u'?');
    if (firstQuestion >= 0) {
        static const QRegularExpression queryExtensionPatterns(
            QStringLiteral("(?:^|[&/])(?:format|fm|ext)[=/]([a-z0-9]+)"));
        const QRegularExpressionMatch match = queryExtensionPatterns.match(text.mid(firstQuestion + 1).toLower());
        if (match.hasMatch())
            return match.captured(1);
    }
    return extensionFromBangSuffix(base);
}

QString PathDetector::extensionFromBangSuffix(const QString &text)
{
    const qsizetype bang = text.lastIndexOf(u'!');
    if (bang < 0)
        return QString();
    const QString suffix = text.mid(bang + 1).toLower();
    for (const char *word : bangSuffixExtensions) {
        if (suffix.contains(QLatin1String(word)))
            return QString::fromLatin1(word);
    }
    return QString();
}

bool PathDetector::endsInExtension(QStringView line) const
{
    const qsizetype dot = line.lastIndexOf(u'.');
    if (dot < 0 || dot + 1 >= line.size())
        return false;
    return m_extensionWords->matchAt(line, dot + 1, true) == line.size() - dot - 1;
}

// The lines of `text` that look wrapped, each joined with the lines it continues, one joined line per line of the
// result; empty when no line looks wrapped. A line looks wrapped when it is as long as the longest line (the
// column where the source application wrapped it) and ends inside a name: on a letter, digit or name character,
// not on a separator, and not on a known extension, which ends a name that is whole (a listing of paths, one
// per line, is never joined into one word). Spaces and tabs around the joined lines are dropped.
QString PathDetector::wrappedLinesJoined(QStringView text) const
{
    struct Line {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    const auto forEachLine = [&text](auto visit) {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !isNewline(text.at(i)))
                continue;
            visit(Line{start, i - start});
            // A carriage return and line feed end one line.
            if (i + 1 < text.size() && text.at(i) == u'\r' && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    };
    qsizetype wrapColumn = 0;
    qsizetype lines = 0;
    forEachLine([&](const Line &line) {
        wrapColumn = std::max(wrapColumn, line.length);
        ++lines;
    });
    if (lines < 2)
        return QString();

    const auto endsMidName = [this](QStringView line) {
        const QChar last = line.back();
        const bool nameCharacter = last.isLetterOrNumber() || last.isMark() || last == u'.' || last == u'_' ||
                                   last == u'-' || last == u'~' || last == u'%' || last.isSurrogate();
        return nameCharacter && !endsInExtension(line);
    };
    const auto trimmed = [](QStringView line) {
        while (!line.isEmpty() && isSpaceOrTab(line.front()))
            line = line.mid(1);
        while (!line.isEmpty() && isSpaceOrTab(line.back()))
            line.chop(1);
        return line;
    };

    QString joined;
    QString group;
    int parts = 0;
    const auto closeGroup = [&] {
        // A lone line is no join: it was searched as it is.
        if (parts > 1) {
            joined += group;
            joined += u'\n';
        }
        group.clear();
        parts = 0;
    };
    forEachLine([&](const Line &line) {
        const QStringView part = trimmed(text.mid(line.start, line.length));
        const bool wraps = line.length == wrapColumn && !part.isEmpty() && endsMidName(part);
        if (parts > 0 && group.size() + part.size() > longestJoinedLine)
            closeGroup(); // longer than any path: this line may start the next group
        if (parts == 0 && !wraps)
            return;
        group += part;
        ++parts;
        if (!wraps)
            closeGroup();
    });
    closeGroup();
    return joined;
}
