#include "UI/TextPieces.h"

#include <algorithm>

namespace {

// The length of the line break starting at `at` as QTextDocument takes it (the end of a block), 0 when none does.
qsizetype breakAt(QStringView text, qsizetype at)
{
    switch (text[at].unicode()) {
    case u'\n':
    case 0x2029: // PARAGRAPH SEPARATOR
    case 0xFDD0: // the text document's frame marks
    case 0xFDD1:
        return 1;
    case u'\r':
        return at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
    default:
        return 0;
    }
}

bool mayBreakAt(char16_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == 0x2029 || unit == 0xFDD0 || unit == 0xFDD1;
}

// Calls `line(start, end)` for each line of the text, the last one (after the last break) included.
template<typename Line>
void forEachLine(QStringView text, const Line &line)
{
    const char16_t *data = text.utf16();
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size();) {
        if (!mayBreakAt(data[at])) {
            ++at;
            continue;
        }
        const qsizetype length = breakAt(text, at);
        if (!line(start, at))
            return;
        at += length;
        start = at;
    }
    line(start, text.size());
}

} // namespace

bool TextPieces::fitsEditing(QStringView text)
{
    qsizetype lines = 0;
    bool fits = true;
    forEachLine(text, [&](qsizetype start, qsizetype end) {
        fits = ++lines <= editableLines && end - start <= editableLineChars;
        return fits;
    });
    return fits;
}

TextPieces TextPieces::of(QStringView text)
{
    qsizetype lines = 0;
    forEachLine(text, [&](qsizetype, qsizetype) {
        ++lines;
        return true;
    });
    const qsizetype perBlock = std::max<qsizetype>(1, (lines + groupedBlocks - 1) / groupedBlocks);

    TextPieces pieces;
    pieces.m_groupsLines = perBlock > 1;
    QString &shown = pieces.m_shown;
    shown.reserve(text.size() + text.size() / pieceChars + 1);
    int block = 0;
    qsizetype linesInBlock = 0;
    qsizetype charsInBlock = 0;
    forEachLine(text, [&](qsizetype start, qsizetype end) {
        // Cut the line where the block is full.
        for (qsizetype at = start; at < end;) {
            qsizetype take = std::min(end - at, pieceChars - charsInBlock);
            if (at + take < end) {
                // Never between the halves of a surrogate pair.
                if (take > 0 && text[at + take - 1].isHighSurrogate())
                    --take;
                shown.append(text.sliced(at, take));
                pieces.m_cutPositions.push_back(shown.size() - qsizetype(pieces.m_cuts.size()));
                shown.append(u'\n');
                pieces.m_cuts.push_back(block++);
                linesInBlock = 0;
                charsInBlock = 0;
                at += take;
                continue;
            }
            shown.append(text.sliced(at, take));
            charsInBlock += take;
            at += take;
        }
        if (end == text.size())
            return true;
        if (++linesInBlock >= perBlock || charsInBlock >= pieceChars) {
            shown.append(u'\n');
            ++block;
            linesInBlock = 0;
            charsInBlock = 0;
        } else {
            shown.append(QChar::LineSeparator);
            ++charsInBlock;
        }
        return true;
    });
    return pieces;
}

bool TextPieces::endsInsideALine(int block) const
{
    return std::binary_search(m_cuts.begin(), m_cuts.end(), block);
}

QString TextPieces::copied(QStringView part, int firstBlock) const
{
    QString text;
    text.reserve(part.size());
    int block = firstBlock;
    auto cut = std::lower_bound(m_cuts.begin(), m_cuts.end(), firstBlock);
    for (const QChar c : part) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
            while (cut != m_cuts.end() && *cut < block)
                ++cut;
            if (cut == m_cuts.end() || *cut != block)
                text.append(u'\n');
            ++block;
            break;
        case QChar::LineSeparator:
            text.append(u'\n');
            break;
        case QChar::Nbsp:
            text.append(u' ');
            break;
        default:
            text.append(c);
        }
    }
    return text;
}
