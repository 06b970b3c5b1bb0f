#include "Preview/LoadedText.h"

#include <QHashFunctions>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const char byteOrderMark[] = "\xEF\xBB\xBF";

// One line of a text and the break that ends it (empty for the last line).
struct Line {
    QByteArrayView text;
    QByteArrayView lineBreak;
};

bool operator==(const Line &a, const Line &b)
{
    return a.text == b.text;
}

// The length of the break starting at `at`, 0 when none does: what a text view takes for the end of a block.
qsizetype breakAt(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : 0; };
    switch (byte(at)) {
    case '\n':
        return 1;
    case '\r':
        return byte(at + 1) == '\n' ? 2 : 1;
    case 0xE2: // U+2029 PARAGRAPH SEPARATOR
        return byte(at + 1) == 0x80 && byte(at + 2) == 0xA9 ? 3 : 0;
    case 0xEF: // U+FDD0 and U+FDD1, the text document's frame marks
        return byte(at + 1) == 0xB7 && (byte(at + 2) == 0x90 || byte(at + 2) == 0x91) ? 3 : 0;
    default:
        return 0;
    }
}

// The file's lines, parted at every break a text view starts a block at.
std::vector<Line> fileLines(QByteArrayView bytes)
{
    std::vector<Line> lines;
    lines.reserve(size_t(bytes.size() / 32 + 1));
    qsizetype start = 0;
    const uchar *data = reinterpret_cast<const uchar *>(bytes.data());
    for (qsizetype at = 0; at < bytes.size();) {
        // Most bytes start no break: skip them without a closer look.
        const uchar byte = data[at];
        if (byte != '\n' && byte != '\r' && byte != 0xE2 && byte != 0xEF) {
            ++at;
            continue;
        }
        const qsizetype length = breakAt(bytes, at);
        if (length == 0) {
            ++at;
            continue;
        }
        lines.push_back({bytes.sliced(start, at - start), bytes.sliced(at, length)});
        at += length;
        start = at;
    }
    lines.push_back({bytes.sliced(start), {}});
    return lines;
}

// The view's lines: its raw text as UTF-8 parted at U+2029, the one block separator there.
std::vector<Line> viewLines(QByteArrayView utf8)
{
    static const QByteArray separator("\xE2\x80\xA9");
    std::vector<Line> lines;
    lines.reserve(size_t(utf8.size() / 32 + 1));
    qsizetype start = 0;
    for (qsizetype at; (at = utf8.indexOf(separator, start)) >= 0; start = at + separator.size())
        lines.push_back({utf8.sliced(start, at - start), {}});
    lines.push_back({utf8.sliced(start), {}});
    return lines;
}

// The pairs of equal lines of a shortest edit from `before` to `after` (Myers' greedy walk), in order; nothing when
// more than `limit` lines differ or the walk grows too long, so that a heavily changed text costs bounded time.
std::optional<std::vector<std::pair<qsizetype, qsizetype>>> equalLines(const Line *before, qsizetype n,
                                                                        const Line *after, qsizetype m, int limit)
{
    constexpr qint64 workLimit = 50'000'000;
    qint64 work = 0;
    // Lines compare by their hash first.
    std::vector<size_t> beforeHashes(static_cast<size_t>(n)), afterHashes(static_cast<size_t>(m));
    for (qsizetype i = 0; i < n; ++i)
        beforeHashes[size_t(i)] = qHash(before[i].text);
    for (qsizetype i = 0; i < m; ++i)
        afterHashes[size_t(i)] = qHash(after[i].text);
    const auto same = [&](qsizetype x, qsizetype y) {
        return beforeHashes[size_t(x)] == afterHashes[size_t(y)] && before[x] == after[y];
    };
    const int most = int(std::min<qint64>(limit, n + m));
    std::vector<qsizetype> ends(size_t(2 * most + 3), 0);
    const qsizetype centre = most + 1;
    // The furthest reach on each diagonal after every round, kept for the walk back.
    std::vector<std::vector<qsizetype>> rounds;
    for (int d = 0; d <= most; ++d) {
        for (int k = -d; k <= d; k += 2) {
            qsizetype x = (k == -d || (k != d && ends[centre + k - 1] < ends[centre + k + 1]))
                ? ends[centre + k + 1]
                : ends[centre + k - 1] + 1;
            qsizetype y = x - k;
            ++work;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
                ++work;
            }
            ends[centre + k] = x;
            if (x < n || y < m)
                continue;
            // Walk back from the end, collecting the diagonal runs.
            std::vector<std::pair<qsizetype, qsizetype>> pairs;
            for (int round = d; round > 0; --round) {
                const std::vector<qsizetype> &previous = rounds[size_t(round - 1)];
                const auto at = [&](int diagonal) { return previous[size_t(diagonal + round - 1)]; };
                const int diagonal = int(x - y);
                const int from = (diagonal == -round || (diagonal != round && at(diagonal - 1) < at(diagonal + 1)))
                    ? diagonal + 1
                    : diagonal - 1;
                const qsizetype fromX = at(from);
                const qsizetype fromY = fromX - from;
                // The step itself moved one line; what lies beyond it on the diagonal is equal.
                const qsizetype stepX = from == diagonal + 1 ? fromX : fromX + 1;
                const qsizetype stepY = stepX - diagonal;
                while (x > stepX && y > stepY)
                    pairs.emplace_back(--x, --y);
                x = fromX;
                y = fromY;
            }
            while (x > 0 && y > 0)
                pairs.emplace_back(--x, --y);
            std::reverse(pairs.begin(), pairs.end());
            return pairs;
        }
        if (work > workLimit)
            return std::nullopt;
        rounds.emplace_back(ends.begin() + (centre - d), ends.begin() + (centre + d + 1));
    }
    return std::nullopt;
}

// One line or one break of a changed stretch; `index` counts lines or breaks of its own text.
struct Piece {
    bool isBreak = false;
    qsizetype index = 0;
};

// The pieces between the equal lines `from` and `to` (-1 and `count` standing for the text's ends): each break
// and each line in between, in order.
std::vector<Piece> piecesBetween(qsizetype from, qsizetype to, qsizetype count)
{
    std::vector<Piece> pieces;
    for (qsizetype j = from; j < to; ++j) {
        if (j > from)
            pieces.push_back({false, j});
        if (j >= 0 && j < count - 1)
            pieces.push_back({true, j});
    }
    return pieces;
}

} // namespace

LoadedText::LoadedText(QByteArray bytes, std::optional<FileStamp> stamp)
    : m_bytes(std::move(bytes))
    , m_stamp(std::move(stamp))
{
}

QString LoadedText::shownText(const QString &text)
{
    return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
}

QByteArray LoadedText::lineBreak() const
{
    qsizetype crlf = 0, cr = 0, lf = 0;
    for (qsizetype at = 0; at < m_bytes.size(); ++at) {
        if (m_bytes[at] == '\r' && at + 1 < m_bytes.size() && m_bytes[at + 1] == '\n') {
            ++crlf;
            ++at;
        } else if (m_bytes[at] == '\r') {
            ++cr;
        } else if (m_bytes[at] == '\n') {
            ++lf;
        }
    }
    if (crlf > lf && crlf >= cr)
        return QByteArrayLiteral("\r\n");
    if (cr > lf && cr > crlf)
        return QByteArrayLiteral("\r");
    return QByteArrayLiteral("\n");
}

QByteArray LoadedText::bytesFor(const QString &rawText) const
{
    const QByteArray edited = rawText.toUtf8();
    const bool marked = m_bytes.startsWith(byteOrderMark);
    const std::vector<Line> before = fileLines(QByteArrayView(m_bytes).sliced(marked ? 3 : 0));
    const std::vector<Line> after = viewLines(edited);
    const qsizetype n = qsizetype(before.size());
    const qsizetype m = qsizetype(after.size());

    // Equal lines: the common start and end, then a line diff of what lies between.
    std::vector<std::pair<qsizetype, qsizetype>> equal;
    equal.reserve(size_t(std::min(n, m) + 1));
    qsizetype head = 0;
    while (head < n && head < m && before[size_t(head)] == after[size_t(head)]) {
        equal.emplace_back(head, head);
        ++head;
    }
    if (head == n && head == m)
        return m_bytes;
    qsizetype tail = 0;
    while (tail < n - head && tail < m - head && before[size_t(n - 1 - tail)] == after[size_t(m - 1 - tail)])
        ++tail;
    // The first and last changed lines hold what is left of the lines around an edit, so they stay in its stretch
    // (matching one of them elsewhere would hand a break of the edited stretch to the text beside it); the lines
    // between them are diffed.
    const qsizetype changedBefore = n - head - tail;
    const qsizetype changedAfter = m - head - tail;
    if (changedBefore > 2 && changedAfter > 2) {
        const auto middle = equalLines(before.data() + head + 1, changedBefore - 2, after.data() + head + 1,
                                       changedAfter - 2, lineDiffLimit);
        for (const auto &[i, k] : middle.value_or(std::vector<std::pair<qsizetype, qsizetype>>()))
            equal.emplace_back(head + 1 + i, head + 1 + k);
    }
    for (qsizetype t = tail; t > 0; --t)
        equal.emplace_back(n - t, m - t);

    // Each break of the edited text: one the file had where the text around it is unchanged, else a new one.
    std::vector<QByteArrayView> breaks(size_t(std::max<qsizetype>(m - 1, 0)));
    const QByteArray fresh = lineBreak();
    std::vector<bool> isFresh(breaks.size(), true);
    const auto keep = [&](qsizetype k, qsizetype j) {
        breaks[size_t(k)] = before[size_t(j)].lineBreak;
        isFresh[size_t(k)] = false;
    };
    std::pair<qsizetype, qsizetype> previous(-1, -1);
    equal.emplace_back(n, m);
    for (const auto &next : equal) {
        const auto [i0, k0] = previous;
        const auto [i1, k1] = next;
        previous = next;
        if (i1 == i0 + 1 && k1 == k0 + 1) {
            if (i0 >= 0 && i1 < n)
                keep(k0, i0);
            continue;
        }
        // A changed stretch: breaks before the first changed line and after the last one stay; so do those in
        // between while their number is unchanged.
        const std::vector<Piece> was = piecesBetween(i0, i1, n);
        const std::vector<Piece> is = piecesBetween(k0, k1, m);
        const size_t shorter = std::min(was.size(), is.size());
        size_t start = 0;
        while (start < shorter && (was[start].isBreak || before[size_t(was[start].index)] == after[size_t(is[start].index)])) {
            if (was[start].isBreak)
                keep(is[start].index, was[start].index);
            ++start;
        }
        size_t end = 0;
        while (start + end < shorter) {
            const Piece &old = was[was.size() - 1 - end];
            const Piece &now = is[is.size() - 1 - end];
            if (!old.isBreak && !(before[size_t(old.index)] == after[size_t(now.index)]))
                break;
            if (old.isBreak)
                keep(now.index, old.index);
            ++end;
        }
        std::vector<qsizetype> oldBreaks, newBreaks;
        for (size_t p = start; p < was.size() - end; ++p) {
            if (was[p].isBreak)
                oldBreaks.push_back(was[p].index);
        }
        for (size_t p = start; p < is.size() - end; ++p) {
            if (is[p].isBreak)
                newBreaks.push_back(is[p].index);
        }
        if (oldBreaks.size() == newBreaks.size()) {
            for (size_t b = 0; b < newBreaks.size(); ++b)
                keep(newBreaks[b], oldBreaks[b]);
        }
    }

    QByteArray bytes;
    bytes.reserve(edited.size() + qsizetype(breaks.size()) + 3);
    if (marked)
        bytes.append(byteOrderMark);
    for (qsizetype k = 0; k < m; ++k) {
        bytes.append(after[size_t(k)].text);
        if (k + 1 >= m)
            continue;
        const QByteArrayView lineBreak = isFresh[size_t(k)] ? QByteArrayView(fresh) : breaks[size_t(k)];
        // A lone CR followed by an LF would read back as one CRLF: a line fewer than the view shows. This break
        // becomes CRLF then (an edit took away what stood between the two).
        if (lineBreak.startsWith('\n') && bytes.endsWith('\r'))
            bytes.append('\r');
        bytes.append(lineBreak);
    }
    return bytes;
}
