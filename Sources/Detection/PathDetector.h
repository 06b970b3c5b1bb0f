#pragma once

#include "Detection/DetectedPath.h"
#include "Detection/PathScanner.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

// Finds the files, folders, remote files, web pages and bare file names that a piece of selected or pasted text
// mentions, and classifies local files by extension. Pure logic over patterns plus synchronous file-system queries
// (existence, directory) on the caller's thread; never touches the network. Cheap to make: the patterns are
// compiled once per process and shared. A detector holds no state between calls, so any number of calls, from any
// threads, never interfere.
class PathDetector {
public:
    PathDetector();

    // The longest text one detection searches: a longer one is cut at its last line break before this length and
    // only its beginning is searched (a terminal's scroll-back or a log selected whole).
    static constexpr qsizetype maxCharacters = 16'000'000;
    // Counting names past those kept reads the text again for them: a few dozen milliseconds a mebibyte, so only
    // in its first one.
    static constexpr qsizetype namesCountedWithin = 1 << 20;

    // How many values of each sort a caller takes: values carrying a URL (files, folders, addresses) and unresolved
    // names (bare names, relative paths, words). A detection stops once both are full; what it returns is the
    // beginning of what an unlimited detection returns, each sort cut at its limit.
    struct Limits {
        qsizetype located = std::numeric_limits<qsizetype>::max();
        qsizetype unresolved = std::numeric_limits<qsizetype>::max();
        // How many names (relative paths and bare names) to count, kept or not, for a caller that tells the user
        // how many it left out: past the bare names it keeps, the search goes on counting up to this many, in the
        // text's first `namesCountedWithin` characters.
        qsizetype countedNames = 0;
    };
    struct Detection {
        QList<DetectedPath> paths;
        bool cut = false; // the text was longer than maxCharacters: only its beginning was searched
        // How many distinct values carrying a URL the searched text gave, kept or beyond the limit. A detection
        // that stopped once both sorts were full (`stoppedAtLimits`) has not counted what the text holds after.
        qsizetype locatedFound = 0;
        bool stoppedAtLimits = false;
        // How many distinct names to be searched for on disk (relative paths and bare names) the searched text
        // gave, kept or beyond the limits; `namesCountStopped` when the count ended before the text did (at
        // `Limits::countedNames`, at the 16 bare names kept when nothing more is counted, or with the search).
        qsizetype namesFound = 0;
        bool namesCountStopped = false;
        // Paths the text names, with an extension a window opens, that are there but are no file: a FIFO, a socket
        // or a device (opening one for reading would wait for ever). They are never among `paths`; the first 16,
        // cleaned, for the caller to say why nothing opened for them.
        QStringList special;
    };

    // Every reference found in `text`, without duplicates: resolved candidates in text order (or existing folders
    // when there are none), then up to 16 bare file names; or, when nothing else was found, up to 3 words that may
    // be names without an extension. A text that yields nothing is tried once more with the lines that look
    // wrapped (cut mid-name at the longest line's length) joined to the next. Time and memory grow linearly with
    // the text's length whatever its shape: the text is searched in pieces cut at line breaks.
    Detection detect(const QString &text, const Limits &limits) const;
    QList<DetectedPath> detectAll(const QString &text) const { return detect(text, Limits()).paths; }

    // The kind of a local path by what is there and its extension: a directory is `localFolder`; otherwise video,
    // image, markdown, text, PDF, and `localOther` for everything else, a missing file included.
    DetectedPath localKind(const QString &path) const;

    // The first known media extension (jpeg, webp, … in a fixed order) inside the text after the last "!", such as
    // the "!webp" suffix some image hosts add; empty text when there is none.
    static QString extensionFromBangSuffix(const QString &text);

    const QSet<QString> &imageExtensions() const { return m_imageExtensions; }
    const QSet<QString> &videoExtensions() const { return m_videoExtensions; }
    const QSet<QString> &markdownExtensions() const { return m_markdownExtensions; }
    const QSet<QString> &textExtensions() const { return m_textExtensions; }
    const QSet<QString> &pdfExtensions() const { return m_pdfExtensions; }
    const QSet<QString> &otherExtensions() const { return m_otherExtensions; }

private:
    struct Vocabulary;
    class FileProbe;
    struct Hit {
        qsizetype location = 0;
        qsizetype length = 0;
        int priority = 0;
    };

    struct Scan;

    void collectAll(const QString &text, Scan &scan) const;
    void collectPiece(const QString &text, Scan &scan) const;
    void collectNamesWithoutExtension(QStringView text, Scan &scan) const;
    std::optional<DetectedPath> resolveCandidate(const QString &candidate, FileProbe &files) const;
    bool isValidLocalMedia(const QString &path, FileProbe &files) const;
    std::optional<DetectedPath> resolveFolderCandidate(const QString &candidate, FileProbe &files) const;
    DetectedPath classifyLocal(const QString &path, bool isDirectory) const;
    DetectedPath::Kind remoteKind(const QString &extension) const;
    bool isLocalSupportedExtension(const QString &extension) const;

    static std::optional<QUrl> parseLenientURL(const QString &text);
    static QString mediaExtension(const QString &text);
    QString wrappedLinesJoined(QStringView text) const;
    bool endsInExtension(QStringView line) const;

    QSet<QString> m_imageExtensions;
    QSet<QString> m_videoExtensions;
    QSet<QString> m_markdownExtensions;
    QSet<QString> m_textExtensions;
    QSet<QString> m_pdfExtensions;
    QSet<QString> m_otherExtensions;

    // The file-URL, absolute, home, relative and bare-name patterns run on PathScanner with these words.
    const PathScanner::Extensions *m_extensionWords = nullptr;
    QRegularExpression m_httpRegex;
    QRegularExpression m_bareDomainRegex;
    QRegularExpression m_bareFilenameNoExtRegex;
};
