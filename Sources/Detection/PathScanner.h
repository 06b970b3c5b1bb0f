#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

// Finds the path and file-name candidates that PathDetector looks for, in time linear in the text. Each of the five
// patterns is a regular expression in spirit (regularExpression() gives it), but those expressions end in a lazy
// run followed by "." and a known extension, and a regular-expression engine tries every start position and scans
// to the end of its run from each: one long line without a known extension (a base64 blob, a paragraph, a
// minified file) would take minutes. The scanner gives exactly the expressions' global matches (leftmost start,
// shortest run, longest extension, the next search from the end of the last match) with one forward pass.
//
// Make one per text and extension list; it keeps references to both.
class PathScanner {
public:
    enum class Pattern {
        fileURL,      // file://…<ext>
        absolutePath, // /…<ext>
        homePath,     // ~/…<ext>
        relativePath, // dir/…<ext>, ./dir/…<ext>, ../dir/…<ext>
        bareFilename, // name.<ext>, spaces allowed inside
    };
    struct Match {
        qsizetype start = 0; // UTF-16 offset
        qsizetype length = 0;
        friend bool operator==(const Match &a, const Match &b) { return a.start == b.start && a.length == b.length; }
    };

    // The extension words, ready for matching: case-folded, longest first. Build once and share.
    class Extensions {
    public:
        explicit Extensions(const QSet<QString> &words);
        // The longest word at `position` of `text`, ignoring case; when `wordBoundary` is set, only a word not
        // followed by a letter or digit counts. Returns its length in UTF-16 units, 0 for none.
        qsizetype matchAt(QStringView text, qsizetype position, bool wordBoundary) const;
        // The words joined with "|", longest first, each escaped: the alternation of the regular expressions.
        QString alternation() const;

    private:
        std::vector<QString> m_words; // folded, longest first
        std::vector<std::vector<qsizetype>> m_byFirstChar; // indexes into m_words, per folded first UTF-16 unit % 128
    };

    PathScanner(const QString &text, const Extensions &extensions);
    ~PathScanner();

    // Every match of `pattern` in text order, without overlaps.
    QList<Match> matches(Pattern pattern) const;
    // Calls `visit` with each match in text order until it returns false.
    void forEachMatch(Pattern pattern, const std::function<bool(const Match &)> &visit) const;

    // The regular expression (PCRE with Unicode properties) whose global matches the scanner finds.
    static QString regularExpression(Pattern pattern, const QString &alternation);

private:
    // A position of the text and what is known there: the extension's length after a dot, or where a run of ./
    // and ../ starting there ends. Kept only for the few positions that have one, in text order, so that the
    // scanner's memory grows with what the text holds rather than with its length (a 12 MB selection).
    struct Mark {
        qint32 position = 0;
        qint32 value = 0;
    };
    using Marks = std::vector<Mark>;
    const Marks &qualifyingDots(bool wordBoundary) const;
    const Marks &groupStarts() const;

    const QString &m_text;
    const Extensions &m_extensions;
    mutable std::unique_ptr<Marks> m_groupEnds; // relative paths: the end of each leading ./ and ../ run
    // The dots followed by a known extension, with and without the letter-or-digit boundary after it.
    mutable std::unique_ptr<Marks> m_dotsWithBoundary;
    mutable std::unique_ptr<Marks> m_dotsWithoutBoundary;
};
