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

QString trimmedOfTrailing(QString text, bool (*isStripped)(QChar))
{
    text = text.trimmed();
    while (!text.isEmpty() && isStripped(text.back()))
        text.chop(1);
    return text;
}

bool isPlainLatin(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; });
}

// The logged form of a scanned text: the whole text up to 200 characters, else its first 200 characters and
// how many follow. Only its length reaches the log, through Logger::redact(). Characters are grapheme clusters;
// a cluster never spans a line feed, so the text is counted line by line, and a line of plain Latin text (no
// combining marks, surrogates or carriage returns) has one cluster per code unit, which keeps a long text cheap.
QString preview(const QString &text)
{
    if (text.size() <= 200)
        return text;
    qsizetype count = 0;
    qsizetype cut = -1;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype feed = text.indexOf(u'\n', start);
        const qsizetype end = feed < 0 ? text.size() : feed + 1;
        const QStringView line = QStringView(text).mid(start, end - start);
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
        return text;
    return text.left(cut) + QStringLiteral("…(") + QString::number(count - 200) + QStringLiteral(" more chars)");
}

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
    QRegularExpression folderAbsolutePath;
    QRegularExpression folderHomePath;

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
    // The usual top-level folders of a desktop system, the Linux mount and service roots among them.
    folderAbsolutePath = compile(QStringLiteral(
        R"((?<![\p{L}\p{N}_.~\-])/(?:Users|System|Library|Applications|Volumes|private|tmp|var|usr|bin|sbin|opt|dev)"
        R"(|etc|home|media|mnt|srv|run)/[^"'<>()\[\]{},\n\r\t \\]+(?:/[^"'<>()\[\]{},\n\r\t \\]+)*)"));
    folderHomePath = compile(
        QStringLiteral(R"((?<![\p{L}\p{N}_.~\-])~/[^"'<>()\[\]{},\n\r\t \\]+(?:/[^"'<>()\[\]{},\n\r\t \\]+)*)"));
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
        const auto known = m_entries.constFind(path);
        if (known != m_entries.constEnd())
            return *known;
        Entry result = Entry::missing;
        // A name the system cannot take (ENAMETOOLONG) is missing; checking that first also bounds the walk up
        // the parents, so a pathological text cannot make it recurse deeply.
        if (RegularFile::isValidPath(path) && path.size() < PATH_MAX && parentIsDirectory(path)) {
            struct stat info;
            if (::stat(QFile::encodeName(path).constData(), &info) == 0)
                result = S_ISDIR(info.st_mode) ? Entry::directory : S_ISREG(info.st_mode) ? Entry::file : Entry::other;
        }
        m_entries.insert(path, result);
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
    m_folderAbsolutePathRegex = vocabulary.folderAbsolutePath;
    m_folderHomePathRegex = vocabulary.folderHomePath;
}

QList<DetectedPath> PathDetector::detectAll(const QString &text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    Logger::info(QStringLiteral("PathDetector: scanning text='") + Logger::redact(preview(trimmed)) +
                 QStringLiteral("'"));
    FileProbe files;
    QList<DetectedPath> results = collectAll(trimmed, files);
    if (results.isEmpty()) {
        const QString unwrapped = unwrapLines(trimmed);
        if (unwrapped != trimmed) {
            Logger::info(QStringLiteral("PathDetector: retrying unwrapped='") + Logger::redact(preview(unwrapped)) +
                         QStringLiteral("'"));
            results = collectAll(unwrapped, files);
        }
    }
    files.logMissingSummary();
    Logger::info(QStringLiteral("PathDetector: detected %1 image candidate(s)").arg(results.size()));
    return results;
}

QList<DetectedPath> PathDetector::collectAll(const QString &text, FileProbe &files) const
{
    QList<DetectedPath> results;
    QSet<QString> seen;
    qsizetype consumedEnd = 0;

    // Candidate hits of every pattern; matches of different patterns may overlap. The path patterns run on the
    // linear scanner (see PathScanner), the others on regular expressions.
    const PathScanner scanner(text, *m_extensionWords);
    QList<Hit> hits;
    const auto addRegexHits = [&](const QRegularExpression &regex, int priority) {
        QRegularExpressionMatchIterator it = regex.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            hits.append(Hit{match.capturedStart(), match.capturedLength(), priority});
        }
    };
    const auto addScannerHits = [&](PathScanner::Pattern pattern, int priority) {
        for (const PathScanner::Match &match : scanner.matches(pattern))
            hits.append(Hit{match.start, match.length, priority});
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

    for (const Hit &hit : hits) {
        if (hit.location < consumedEnd)
            continue;
        qsizetype end = hit.location + hit.length;
        const QString hitText = text.mid(hit.location, hit.length);
        std::optional<DetectedPath> candidate = resolveCandidate(hitText, files);
        // The lazy path patterns stop at the first known extension ("/tmp/report.doc" of
        // "/tmp/report.document.pdf"); try once more with the rest of the word.
        if (!candidate &&
            (hitText.startsWith(u'/') || hitText.startsWith(QLatin1String("~/")) ||
             hitText.startsWith(QLatin1String("file://"))) &&
            end < text.size()) {
            qsizetype pieceEnd = end;
            while (pieceEnd < text.size() && !isCandidateDelimiter(text.at(pieceEnd)))
                ++pieceEnd;
            if (pieceEnd > end) {
                const QString piece = text.mid(end, pieceEnd - end);
                candidate = resolveCandidate(hitText + piece, files);
                if (candidate)
                    end += piece.size();
            }
        }
        if (!candidate)
            continue;
        consumedEnd = end;
        const QString key = candidate->deduplicationKey();
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        if (files.shouldLogCandidate())
            Logger::info(QStringLiteral("PathDetector: matched '") + Logger::redact(hitText) + QStringLiteral("' -> '") +
                         Logger::redact(key) + QStringLiteral("'"));
        results.append(*candidate);
    }

    if (results.isEmpty()) {
        for (const FolderHit &hit : collectFolderHits(text)) {
            if (hit.location < consumedEnd)
                continue;
            const std::optional<DetectedPath> folder = resolveFolderCandidate(hit.str, files);
            if (!folder)
                continue;
            const QString key = folder->deduplicationKey();
            if (key.isEmpty() || seen.contains(key))
                continue;
            seen.insert(key);
            if (files.shouldLogCandidate())
                Logger::info(QStringLiteral("PathDetector: folder match '") + Logger::redact(hit.str) +
                             QStringLiteral("' -> '") + Logger::redact(key) + QStringLiteral("'"));
            results.append(*folder);
            consumedEnd = hit.location + hit.length;
        }
    }

    int bareNames = 0;
    scanner.forEachMatch(PathScanner::Pattern::bareFilename, [&](const PathScanner::Match &match) {
        QString name = text.mid(match.start, match.length);
        // A sentence run of prose ("… ends here. See notes.txt") matches too; past a file name's length the run is
        // not one name, but the name it ends with may be.
        if (!FileNameResolver::isSearchable(name))
            name = nameEndingProse(name);
        if (name.isEmpty() || seen.contains(name) || !FileNameResolver::isSearchable(name))
            return true;
        seen.insert(name);
        if (files.shouldLogCandidate())
            Logger::info(QStringLiteral("PathDetector: bare filename candidate '") + Logger::redact(name) +
                         QStringLiteral("'"));
        results.append(DetectedPath::unresolvedFilename(name));
        return ++bareNames < 16;
    });

    if (results.isEmpty()) {
        int words = 0;
        QRegularExpressionMatchIterator noExt = m_bareFilenameNoExtRegex.globalMatch(text);
        while (words < 3 && noExt.hasNext()) {
            const QString word = noExt.next().captured();
            const qsizetype characters = word.toUcs4().size();
            if (characters < 3 || characters > 30 || seen.contains(word))
                continue;
            seen.insert(word);
            Logger::info(QStringLiteral("PathDetector: no-ext candidate '") + Logger::redact(word) + QStringLiteral("'"));
            results.append(DetectedPath::unresolvedFilename(word));
            ++words;
        }
    }
    return results;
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
    if (entry == FileProbe::Entry::other)
        return false;
    // Linux has no packages (bundles shown as one file), so a directory is judged by its extension like a file.
    return isLocalSupportedExtension(pathExtension(path).toLower());
}

QList<PathDetector::FolderHit> PathDetector::collectFolderHits(const QString &text) const
{
    QList<FolderHit> hits;
    for (const QRegularExpression *regex : {&m_folderAbsolutePathRegex, &m_folderHomePathRegex}) {
        QRegularExpressionMatchIterator it = regex->globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            hits.append(FolderHit{match.capturedStart(), match.capturedLength(), match.captured()});
        }
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const FolderHit &a, const FolderHit &b) { return a.location < b.location; });
    return hits;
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

QString PathDetector::unwrapLines(const QString &text)
{
    QString joined;
    joined.reserve(text.size());
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isNewline(text.at(i)))
            continue;
        qsizetype from = lineStart;
        qsizetype to = i;
        while (from < to && isSpaceOrTab(text.at(from)))
            ++from;
        while (to > from && isSpaceOrTab(text.at(to - 1)))
            --to;
        joined.append(QStringView(text).mid(from, to - from));
        lineStart = i + 1;
    }
    return joined;
}
