#pragma once

#include <QString>
#include <QStringView>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// What a find bar searches, in the positions of the view's document, without a copy of its own: the text the view
// was shown from (shared with whoever holds it), read through its line breaks (a CRLF is one position of the
// document) and through the cuts of a view shown from its pieces (line breaks of the view's, not of the text: a
// match runs across them), with the edits the document took since laid over it. Matching ignores letter case, as a
// find bar does. Pure; any thread.
class TextFinder {
public:
    // The most matches a search keeps: past it the count says "more than".
    static constexpr qsizetype matchLimit = 1000;

    // A text as a search reads it. Made and edited where its view lives; a copy is two shared pointers, read on any
    // thread and never changed once made (an edit makes another). Whoever holds one holds what it reads.
    class Text {
    public:
        // An empty text.
        Text();
        // `shown` as a view's document takes it: each line break one position (CRLF too). `cutPositions`, ascending:
        // where a view shown from its pieces broke long lines, in the text's own positions with each line break one
        // (TextPieces::cutPositions); each stands for one position of the document that is no part of the text.
        explicit Text(QString shown, std::vector<qsizetype> cutPositions = {});

        // This text after its document took an edit: at document position `position`, `removed` positions gave way
        // to `inserted` (as QTextCursor::selectedText gives it: U+2029 for each line break). Costs the edits made
        // so far, never the text's length. Edits keep to the text (clamped).
        Text edited(qsizetype position, qsizetype removed, QString inserted) const;
        // The same text read from one string of its own, with no edit over it: one copy of the text. A text read
        // through many edits is searched faster once compacted.
        Text compacted() const;

        // Its length in document positions. Counting a long text's CRLF line breaks the first time is a pass over
        // it: ask off the main thread.
        qsizetype length() const;
        // How many edits lie over the text it was made from.
        qsizetype editCount() const;
        // The document's characters between `from` and `to` (line breaks as the text has them; a cut as nothing).
        QString slice(qsizetype from, qsizetype to) const;

    private:
        friend class TextFinder;
        struct Base;
        struct Edit {
            qsizetype position = 0;
            qsizetype removed = 0;
            QString inserted;
        };
        std::shared_ptr<const Base> m_base;
        std::shared_ptr<const std::vector<Edit>> m_edits;
    };

    struct Match {
        // Document positions: where it starts, and where it ends (past any cut inside it).
        qsizetype start = 0;
        qsizetype end = 0;
        bool operator==(const Match &other) const = default;
    };
    struct Matches {
        // Ascending, not overlapping, at most matchLimit.
        std::vector<Match> matches;
        // Whether there were more than matchLimit.
        bool capped = false;
        // Whether the search was given up because `current` moved on.
        bool cancelled = false;
    };
    // Every match of `query` (up to the limit). Gives up once `current` no longer holds `generation`.
    static Matches findAll(const Text &text, QStringView query, const std::atomic<int> *current = nullptr,
                           int generation = 0);
    // The first match starting at or after `from` (the last one starting before `from` when going backwards),
    // wrapping around the end; nothing (start -1) without a match.
    static Match findFrom(const Text &text, QStringView query, qsizetype from, bool backwards);
    // Every match of `query` in the visible part of a document, given as the pieces it is read in: `parts` the texts
    // (a block's, say), `starts` where each stands in the document, `joined` whether a part runs on into the next
    // without a line break between them (a cut). Ascending; for the marks a view draws over what it shows.
    static std::vector<Match> findIn(const std::vector<QString> &parts, const std::vector<qsizetype> &starts,
                                     const std::vector<bool> &joined, QStringView query);

private:
    struct Segment;
    class Reader;
    static void scan(const Reader &reader, QStringView query, qsizetype from,
                     const std::function<bool(const Match &)> &found);
};
