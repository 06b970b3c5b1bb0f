#include "UI/TextFinder.h"

#include <algorithm>

qsizetype TextFinder::Snapshot::documentPosition(qsizetype at) const
{
    return at + qsizetype(std::upper_bound(removed.begin(), removed.end(), at) - removed.begin());
}

qsizetype TextFinder::Snapshot::textPosition(qsizetype documentPosition) const
{
    // The k-th removed place stands before document position removed[k] + k.
    qsizetype low = 0, high = qsizetype(removed.size());
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (removed[size_t(middle)] + middle < documentPosition)
            low = middle + 1;
        else
            high = middle;
    }
    return documentPosition - low;
}

TextFinder::Snapshot TextFinder::snapshot(QString raw, QStringView rest, const std::vector<int> &cutBlocks)
{
    Snapshot snapshot;
    const qsizetype restAt = raw.size();
    if (!rest.isEmpty()) {
        raw.reserve(raw.size() + rest.size());
        // The rest as the document will take it: a CRLF is one break there.
        qsizetype start = 0;
        for (qsizetype at = rest.indexOf(u'\r'); at >= 0; at = rest.indexOf(u'\r', at + 1)) {
            if (at + 1 < rest.size() && rest[at + 1] == u'\n') {
                raw.append(rest.sliced(start, at - start));
                start = at + 1;
            }
        }
        raw.append(rest.sliced(start));
    }
    if (!cutBlocks.empty()) {
        // Taken out in place: the text is ours alone, so nothing is copied.
        QChar *data = raw.data();
        const qsizetype size = restAt;
        qsizetype write = 0;
        int block = 0;
        auto cut = cutBlocks.begin();
        for (qsizetype read = 0; read < size; ++read) {
            const QChar c = data[read];
            if (c == QChar::ParagraphSeparator) {
                while (cut != cutBlocks.end() && *cut < block)
                    ++cut;
                const bool isCut = cut != cutBlocks.end() && *cut == block;
                ++block;
                if (isCut) {
                    snapshot.removed.push_back(write);
                    continue;
                }
            }
            data[write++] = c;
        }
        if (write < size) {
            std::copy(data + size, data + raw.size(), data + write);
            raw.truncate(raw.size() - (size - write));
        }
    }
    snapshot.text = std::move(raw);
    return snapshot;
}

TextFinder::Snapshot TextFinder::snapshotOfShownText(QStringView text, std::vector<qsizetype> cutPositions)
{
    Snapshot snapshot = TextFinder::snapshot(QString(), text, {});
    snapshot.removed = std::move(cutPositions);
    return snapshot;
}

TextFinder::Matches TextFinder::findAll(QStringView text, QStringView query, const std::atomic<int> *current,
                                        int generation)
{
    Matches matches;
    if (query.isEmpty())
        return matches;
    for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive)) {
        if (current && current->load(std::memory_order_relaxed) != generation) {
            matches.cancelled = true;
            return matches;
        }
        if (qsizetype(matches.starts.size()) == matchLimit) {
            matches.capped = true;
            break;
        }
        matches.starts.push_back(at);
    }
    return matches;
}

qsizetype TextFinder::findFrom(QStringView text, QStringView query, qsizetype from, bool backwards)
{
    if (query.isEmpty() || query.size() > text.size())
        return -1;
    from = std::clamp<qsizetype>(from, 0, text.size());
    if (!backwards) {
        const qsizetype at = text.indexOf(query, from, Qt::CaseInsensitive);
        return at >= 0 ? at : text.indexOf(query, 0, Qt::CaseInsensitive);
    }
    // A match that starts before `from`; else the last one of all.
    if (from > 0) {
        const qsizetype at = text.lastIndexOf(query, from - 1, Qt::CaseInsensitive);
        if (at >= 0)
            return at;
    }
    return text.lastIndexOf(query, -1, Qt::CaseInsensitive);
}
