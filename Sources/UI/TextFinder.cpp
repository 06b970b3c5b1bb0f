#include "UI/TextFinder.h"

#include <algorithm>
#include <mutex>

// The text a view was shown from, read in the document's positions. Where its CRLF line breaks stand is found the
// first time a search needs it, by whichever thread that is, and kept.
struct TextFinder::Text::Base {
    QString text;
    // Ascending: the positions of the text with each line break one, before which the view put a cut.
    std::vector<qsizetype> cuts;

    // The positions in `text` of each LF that ends a CRLF: the second half of a line break the document counts once.
    const std::vector<qsizetype> &crlfs() const
    {
        std::call_once(m_crlfsFound, [this] {
            for (qsizetype at = text.indexOf(u'\r'); at >= 0; at = text.indexOf(u'\r', at + 1)) {
                if (at + 1 < text.size() && text[at + 1] == u'\n')
                    m_crlfs.push_back(at + 1);
            }
        });
        return m_crlfs;
    }
    // The document position of text position `at` (a CRLF's two halves share one), and back (to the first text
    // position of that document position).
    qsizetype documentPosition(qsizetype at) const
    {
        const std::vector<qsizetype> &pairs = crlfs();
        const qsizetype collapsed = at - qsizetype(std::upper_bound(pairs.begin(), pairs.end(), at) - pairs.begin());
        return collapsed + qsizetype(std::upper_bound(cuts.begin(), cuts.end(), collapsed) - cuts.begin());
    }
    qsizetype textPosition(qsizetype documentPosition) const
    {
        // The k-th cut stands before document position cuts[k] + k.
        qsizetype low = 0, high = qsizetype(cuts.size());
        while (low < high) {
            const qsizetype middle = (low + high) / 2;
            if (cuts[size_t(middle)] + middle < documentPosition)
                low = middle + 1;
            else
                high = middle;
        }
        const qsizetype collapsed = documentPosition - low;
        // The i-th CRLF's LF stands at collapsed position crlfs[i] - (i + 1), the same as its CR.
        const std::vector<qsizetype> &pairs = crlfs();
        low = 0;
        high = qsizetype(pairs.size());
        while (low < high) {
            const qsizetype middle = (low + high) / 2;
            if (pairs[size_t(middle)] - (middle + 1) < collapsed)
                low = middle + 1;
            else
                high = middle;
        }
        return std::min(collapsed + low, text.size());
    }

private:
    mutable std::once_flag m_crlfsFound;
    mutable std::vector<qsizetype> m_crlfs;
};

// A stretch of the document as a search reads it: a part of the text the view was shown from (`fromBase`) or of an
// edit's inserted text.
struct TextFinder::Segment {
    QStringView view;
    qsizetype documentStart = 0;
    qsizetype documentLength = 0;
    bool fromBase = false;
    // Where a part of the shown text starts in it, and at which of its document positions before any edit.
    qsizetype textStart = 0;
    qsizetype baseStart = 0;
};

// The reading of a text: its segments in document order, the edits laid over the text it was made from.
class TextFinder::Reader {
public:
    explicit Reader(const Text &text)
        : m_base(*text.m_base)
    {
        const qsizetype length = m_base.documentPosition(m_base.text.size());
        if (length > 0)
            m_segments.push_back({QStringView(m_base.text), 0, length, true, 0, 0});
        for (const Text::Edit &edit : *text.m_edits)
            apply(edit.position, edit.removed, edit.inserted);
    }

    const std::vector<Segment> &segments() const { return m_segments; }

    qsizetype length() const
    {
        return m_segments.empty() ? 0 : m_segments.back().documentStart + m_segments.back().documentLength;
    }

    // The document position of character `offset` of `segment`.
    qsizetype documentPosition(const Segment &segment, qsizetype offset) const
    {
        if (!segment.fromBase)
            return segment.documentStart + offset;
        return segment.documentStart + m_base.documentPosition(segment.textStart + offset) - segment.baseStart;
    }
    // The character of `segment` at document position `position` (the first or past the last outside it).
    qsizetype offsetOf(const Segment &segment, qsizetype position) const
    {
        if (position <= segment.documentStart)
            return 0;
        if (!segment.fromBase)
            return std::min(position - segment.documentStart, segment.view.size());
        return std::clamp<qsizetype>(
            m_base.textPosition(position - segment.documentStart + segment.baseStart) - segment.textStart, 0,
            segment.view.size());
    }

private:
    // Splits the segment holding `position` so that one starts there; the index of that one (the count at the end).
    size_t splitAt(qsizetype position)
    {
        for (size_t index = 0; index < m_segments.size(); ++index) {
            Segment &segment = m_segments[index];
            if (segment.documentStart == position)
                return index;
            if (segment.documentStart + segment.documentLength <= position)
                continue;
            const qsizetype offset = offsetOf(segment, position);
            Segment after = segment;
            after.view = segment.view.sliced(offset);
            after.textStart = segment.textStart + offset;
            after.baseStart = segment.baseStart + (position - segment.documentStart);
            after.documentStart = position;
            after.documentLength = segment.documentStart + segment.documentLength - position;
            segment.view = segment.view.first(offset);
            segment.documentLength = position - segment.documentStart;
            m_segments.insert(m_segments.begin() + qsizetype(index) + 1, after);
            return index + 1;
        }
        return m_segments.size();
    }

    void apply(qsizetype position, qsizetype removed, const QString &inserted)
    {
        const qsizetype length = this->length();
        position = std::clamp<qsizetype>(position, 0, length);
        removed = std::clamp<qsizetype>(removed, 0, length - position);
        const size_t first = splitAt(position);
        const size_t last = splitAt(position + removed);
        m_segments.erase(m_segments.begin() + qsizetype(first), m_segments.begin() + qsizetype(last));
        const qsizetype shift = inserted.size() - removed;
        for (size_t index = first; index < m_segments.size(); ++index)
            m_segments[index].documentStart += shift;
        if (!inserted.isEmpty())
            m_segments.insert(m_segments.begin() + qsizetype(first),
                              Segment {QStringView(inserted), position, inserted.size(), false, 0, 0});
    }

    const Text::Base &m_base;
    std::vector<Segment> m_segments;
};

// Calls `found` for every match of `query` from document position `from` on, in order and not overlapping, until it
// returns false. A match may run across segments: the last characters of one are read together with the first of
// those after it.
void TextFinder::scan(const Reader &reader, QStringView query, qsizetype from,
                      const std::function<bool(const Match &)> &found)
{
    const qsizetype size = query.size();
    if (size == 0)
        return;
    const std::vector<Segment> &segments = reader.segments();
    qsizetype next = from;
    QString joined;
    std::vector<std::pair<size_t, qsizetype>> joinedAt;
    for (size_t index = 0; index < segments.size(); ++index) {
        const Segment &segment = segments[index];
        if (segment.documentStart + segment.documentLength <= next)
            continue;
        const QStringView view = segment.view;
        qsizetype offset = reader.offsetOf(segment, next);
        for (qsizetype at = view.indexOf(query, offset, Qt::CaseInsensitive); at >= 0;
             at = view.indexOf(query, at + size, Qt::CaseInsensitive)) {
            const Match match {reader.documentPosition(segment, at),
                                           reader.documentPosition(segment, at + size - 1) + 1};
            if (!found(match))
                return;
            next = match.end;
            offset = at + size;
        }
        if (size == 1 || index + 1 == segments.size())
            continue;
        // Across the end of this segment: its last characters (from where the next match may start) and the first
        // ones after it, enough for a match that starts in the former.
        const qsizetype tailFrom = std::max(offset, view.size() - (size - 1));
        if (tailFrom >= view.size())
            continue;
        joined.clear();
        joinedAt.clear();
        for (qsizetype at = tailFrom; at < view.size(); ++at) {
            joined.append(view[at]);
            joinedAt.emplace_back(index, at);
        }
        const qsizetype tail = joined.size();
        for (size_t after = index + 1; after < segments.size() && joined.size() < tail + size - 1; ++after) {
            const QStringView head = segments[after].view.first(
                std::min(segments[after].view.size(), tail + size - 1 - joined.size()));
            for (qsizetype at = 0; at < head.size(); ++at) {
                joined.append(head[at]);
                joinedAt.emplace_back(after, at);
            }
        }
        const qsizetype at = QStringView(joined).indexOf(query, 0, Qt::CaseInsensitive);
        if (at < 0 || at >= tail)
            continue;
        const auto [startSegment, startOffset] = joinedAt[size_t(at)];
        const auto [endSegment, endOffset] = joinedAt[size_t(at + size - 1)];
        const Match match {reader.documentPosition(segments[startSegment], startOffset),
                                       reader.documentPosition(segments[endSegment], endOffset) + 1};
        if (!found(match))
            return;
        next = match.end;
    }
}

TextFinder::Text::Text()
    : Text(QString())
{
}

TextFinder::Text::Text(QString shown, std::vector<qsizetype> cutPositions)
    : m_edits(std::make_shared<const std::vector<Edit>>())
{
    auto base = std::make_shared<Base>();
    base->text = std::move(shown);
    base->cuts = std::move(cutPositions);
    m_base = std::move(base);
}

// Typing makes one edit of a run of letters, up to this many: a run is copied as it grows.
constexpr qsizetype coalescedChars = 4096;

TextFinder::Text TextFinder::Text::edited(qsizetype position, qsizetype removed, QString inserted) const
{
    Text text = *this;
    auto edits = std::make_shared<std::vector<Edit>>();
    edits->reserve(m_edits->size() + 1);
    *edits = *m_edits;
    // So a text typed into stays a few edits over its base.
    if (!edits->empty() && removed == 0) {
        Edit &last = edits->back();
        if (position == last.position + last.inserted.size() && last.inserted.size() < coalescedChars) {
            last.inserted += inserted;
            text.m_edits = std::move(edits);
            return text;
        }
    }
    edits->push_back({position, removed, std::move(inserted)});
    text.m_edits = std::move(edits);
    return text;
}

TextFinder::Text TextFinder::Text::compacted() const
{
    if (m_edits->empty())
        return *this;
    const Reader reader(*this);
    QString text;
    text.reserve(reader.length());
    for (const Segment &segment : reader.segments())
        text.append(segment.view);
    return Text(std::move(text));
}

qsizetype TextFinder::Text::length() const
{
    return Reader(*this).length();
}

qsizetype TextFinder::Text::editCount() const
{
    return qsizetype(m_edits->size());
}

QString TextFinder::Text::slice(qsizetype from, qsizetype to) const
{
    const Reader reader(*this);
    QString text;
    for (const Segment &segment : reader.segments()) {
        if (segment.documentStart + segment.documentLength <= from || segment.documentStart >= to)
            continue;
        const qsizetype start = reader.offsetOf(segment, from);
        const qsizetype end = to >= segment.documentStart + segment.documentLength ? segment.view.size()
                                                                                     : reader.offsetOf(segment, to);
        text.append(segment.view.sliced(start, end - start));
    }
    return text;
}

TextFinder::Matches TextFinder::findAll(const Text &text, QStringView query, const std::atomic<int> *current,
                                        int generation)
{
    Matches matches;
    if (query.isEmpty())
        return matches;
    const Reader reader(text);
    qsizetype sinceCheck = 0;
    scan(reader, query, 0, [&](const Match &match) {
        if (current && ++sinceCheck % 64 == 0 && current->load(std::memory_order_relaxed) != generation) {
            matches.cancelled = true;
            return false;
        }
        if (qsizetype(matches.matches.size()) == matchLimit) {
            matches.capped = true;
            return false;
        }
        matches.matches.push_back(match);
        return true;
    });
    if (current && current->load(std::memory_order_relaxed) != generation)
        matches.cancelled = true;
    return matches;
}

TextFinder::Match TextFinder::findFrom(const Text &text, QStringView query, qsizetype from, bool backwards)
{
    Match none {-1, -1};
    if (query.isEmpty())
        return none;
    const Reader reader(text);
    from = std::clamp<qsizetype>(from, 0, reader.length());
    Match found = none;
    if (!backwards) {
        scan(reader, query, from, [&](const Match &match) {
            found = match;
            return false;
        });
        if (found.start < 0)
            scan(reader, query, 0, [&](const Match &match) {
                found = match;
                return false;
            });
        return found;
    }
    // The last match that starts before `from`; else the last of all.
    Match last = none;
    scan(reader, query, 0, [&](const Match &match) {
        if (match.start < from)
            found = match;
        last = match;
        return true;
    });
    return found.start >= 0 ? found : last;
}

std::vector<TextFinder::Match> TextFinder::findIn(const std::vector<QString> &parts,
                                                  const std::vector<qsizetype> &starts,
                                                  const std::vector<bool> &joined, QStringView query)
{
    std::vector<Match> matches;
    if (query.isEmpty() || parts.empty())
        return matches;
    // The parts read as one, a line break between those that do not run on; each character's document position.
    QString text;
    std::vector<qsizetype> positions;
    for (size_t index = 0; index < parts.size(); ++index) {
        const QString &part = parts[index];
        for (qsizetype at = 0; at < part.size(); ++at)
            positions.push_back(starts[index] + at);
        text.append(part);
        if (index + 1 < parts.size() && !joined[index]) {
            text.append(u'\n');
            positions.push_back(-1);
        }
    }
    for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive)) {
        const qsizetype start = positions[size_t(at)];
        const qsizetype end = positions[size_t(at + query.size() - 1)];
        if (start >= 0 && end >= 0)
            matches.push_back({start, end + 1});
    }
    return matches;
}
