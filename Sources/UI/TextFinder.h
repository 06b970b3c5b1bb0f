#pragma once

#include <QString>
#include <QStringView>

#include <atomic>
#include <vector>

// What a find bar searches: a copy of a text view's text taken at once on the main thread (the document's raw
// text and, for a long text still being shown, the part yet to come), made searchable and searched off it. A view
// shown from its pieces has line breaks of its own where it cut long lines: those are taken out, so that a match
// runs across them, and the places are kept to give each match back as document positions. Matching ignores
// letter case, as a find bar does. Pure; any thread.
class TextFinder {
public:
    // The most matches a search keeps: past it the count says "more than".
    static constexpr qsizetype matchLimit = 1000;

    struct Snapshot {
        // The text as searched: U+2029 between the document's blocks, its cuts taken out.
        QString text;
        // Ascending: the positions in `text` before which one document position was taken out.
        std::vector<qsizetype> removed;

        // The document position of text position `at`, and back.
        qsizetype documentPosition(qsizetype at) const;
        qsizetype textPosition(qsizetype documentPosition) const;
    };

    // The snapshot of a document whose raw text (QTextDocument::toRawText) is `raw`, with `rest` (a text still to
    // be appended to it, as a document would take it: CRLF as one break) after it. `cutBlocks` (ascending) are the
    // blocks whose end is no line break of the text but a cut; their breaks are taken out.
    static Snapshot snapshot(QString raw, QStringView rest, const std::vector<int> &cutBlocks);

    // The snapshot of a document made from the very text it was shown from (`text`, CRLF one break as the
    // document takes it), whose cuts stand before `cutPositions` (TextPieces::cutPositions).
    static Snapshot snapshotOfShownText(QStringView text, std::vector<qsizetype> cutPositions);

    struct Matches {
        // Ascending text positions of the matches, at most matchLimit.
        std::vector<qsizetype> starts;
        // Whether there were more than matchLimit.
        bool capped = false;
        // Whether the search was given up because `current` moved on.
        bool cancelled = false;
    };
    // Every match of `query` (up to the limit). Gives up once `current` no longer holds `generation`.
    static Matches findAll(QStringView text, QStringView query, const std::atomic<int> *current = nullptr,
                           int generation = 0);
    // The first match at or after `from` (the last one before `from` when going backwards), wrapping around the
    // end; -1 without a match.
    static qsizetype findFrom(QStringView text, QStringView query, qsizetype from, bool backwards);
};
