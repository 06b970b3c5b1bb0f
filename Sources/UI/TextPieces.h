#pragma once

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

// A text too large for the text layout to hold line by line within bounds, as a code view shows it read-only.
//
// A text view keeps one block per line and lays a block out whole: a block of millions of characters takes
// seconds and a gigabyte to lay out, for every letter typed into it, and every block costs the document
// microseconds and hundreds of bytes, so millions of line breaks take many seconds to set and again at every
// change of width. fitsEditing() says whether a text stays within what an edit can afford; a text that does not
// is shown from its pieces: each line longer than pieceChars is cut after every pieceChars characters (never
// inside a surrogate pair) and, when there are more than groupedBlocks lines, that many lines share one block
// (parted inside it by U+2028, which the layout breaks at). So the view holds a few thousand blocks of at most a
// few pieces' worth of characters, whatever the text. copied() gives a selection of the shown text back as the
// text it stands for. Pure; any thread.
class TextPieces {
public:
    // The longest line, in UTF-16 units, a text view lays out again for each letter typed into it: a tenth of a
    // second or so on a busy machine. As long as the longest text the highlighter colours (in bytes of UTF-8, never
    // fewer than its UTF-16 units), so that a minified script it can colour is shown line by line, coloured.
    static constexpr qsizetype editableLineChars = 256 * 1024;
    // The most lines (blocks) a text view is given to hold.
    static constexpr qsizetype editableLines = 100'000;
    // What a long line is cut into, in UTF-16 units, and about how many blocks lines are grouped into.
    static constexpr qsizetype pieceChars = 8192;
    static constexpr qsizetype groupedBlocks = 4096;

    // Whether a text view can hold the text as it is (one block for each line, as QTextDocument parts it: at LF,
    // CR, CRLF, U+2029 and the frame marks U+FDD0 and U+FDD1) and keep an edit to it within bounds.
    static bool fitsEditing(QStringView text);

    // The pieces of a text (any text; one that fits editing too).
    static TextPieces of(QStringView text);

    // What the view is given: blocks parted by LF, lines inside a block by U+2028.
    const QString &shown() const { return m_shown; }
    // The same, handed over: shown() is empty after it.
    QString takeShown() { return std::exchange(m_shown, QString()); }
    // Whether more than one line shares a block (the blocks are no longer the text's lines).
    bool groupsLines() const { return m_groupsLines; }
    // Whether block `block` of the shown text ends inside a line of the text (where a long line was cut).
    bool endsInsideALine(int block) const;
    // The blocks that end inside a line, ascending.
    const std::vector<int> &cutBlocks() const { return m_cuts; }
    // Where those cuts stand in the text as the view holds it without them (each line break one character),
    // ascending: a cut's line break stands before that position.
    const std::vector<qsizetype> &cutPositions() const { return m_cutPositions; }
    // The text a part of the shown text stands for, as a copy gives it: `part` as QTextCursor::selectedText() has
    // it (U+2029 between blocks), starting in block `firstBlock`. Each line break is an LF (as a text view's copy
    // gives it, U+2028 included), a cut inside a line is left out, a no-break space is a space.
    QString copied(QStringView part, int firstBlock) const;

private:
    QString m_shown;
    // The blocks that end inside a line, in order.
    std::vector<int> m_cuts;
    std::vector<qsizetype> m_cutPositions;
    bool m_groupsLines = false;
};
