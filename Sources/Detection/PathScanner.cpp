#include "Detection/PathScanner.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

char32_t codePointAt(QStringView text, qsizetype index, qsizetype *width)
{
    const QChar c = text[index];
    if (c.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(c, text[index + 1]);
    }
    *width = 1;
    return c.unicode();
}

char32_t codePointBefore(QStringView text, qsizetype index)
{
    const QChar c = text[index - 1];
    if (c.isLowSurrogate() && index >= 2 && text[index - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[index - 2], c);
    return c.unicode();
}

// ASCII letters and digits, looked up rather than compared: the scan asks this of nearly every character.
constexpr std::array<bool, 128> asciiLetterOrNumber = [] {
    std::array<bool, 128> table{};
    for (int c = 0; c < 128; ++c)
        table[size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return table;
}();

// A character ignoring case, as QChar::toCaseFolded() gives it; ASCII, nearly every character an extension is
// compared with, without the library call.
inline QChar folded(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return QChar(u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u);
    return c.toCaseFolded();
}

// \p{L} or \p{N}
inline bool isLetterOrNumber(char32_t c)
{
    if (c < 0x80)
        return asciiLetterOrNumber[c];
    return QChar::isLetter(c) || QChar::isNumber(c);
}

// [^"'<>()\[\]{},\n\r\t\\]: the run of the file-URL, absolute and home patterns.
bool inPathRun(char32_t c)
{
    switch (c) {
    case '"': case '\'': case '<': case '>': case '(': case ')': case '[': case ']':
    case '{': case '}': case ',': case '\n': case '\r': case '\t': case '\\':
        return false;
    default:
        return true;
    }
}

// [\p{L}\p{N}_.\-]: the first component of a relative path.
bool inFirstComponent(char32_t c)
{
    return isLetterOrNumber(c) || c == '_' || c == '.' || c == '-';
}

// [\p{L}\p{N}_./\- \t]: the rest of a relative path.
bool inRelativeRun(char32_t c)
{
    return isLetterOrNumber(c) || c == '_' || c == '.' || c == '/' || c == '-' || c == ' ' || c == '\t';
}

// [\p{L}\p{N}_.\- ]: a bare name after its first character.
bool inNameRun(char32_t c)
{
    return isLetterOrNumber(c) || c == '_' || c == '.' || c == '-' || c == ' ';
}

// (?<![\p{L}\p{N}_/~]) fails after these.
bool blocksRelativeStart(char32_t c)
{
    return isLetterOrNumber(c) || c == '_' || c == '/' || c == '~';
}

// (?<![\p{L}\p{N}_]\.): a run right after a name's dot continues that name. In "a.png/b/c.png", a line of paths
// glued together, "png/b/c.png" is no relative path.
bool continuesName(QStringView text, qsizetype index)
{
    if (index < 2 || text[index - 1] != u'.')
        return false;
    const char32_t c = codePointBefore(text, index - 1);
    return isLetterOrNumber(c) || c == '_';
}

// (?<![\p{L}\p{N}_./~\-]) fails after these.
bool blocksNameStart(char32_t c)
{
    return isLetterOrNumber(c) || c == '_' || c == '.' || c == '/' || c == '~' || c == '-';
}

// The smallest code-point index at or after `from` whose code point `accept`s, else the text's size. It remembers
// its last answer, so that a series of rising questions reads each code unit once.
class Seeker {
public:
    template <typename Accept>
    qsizetype find(QStringView text, qsizetype from, Accept accept)
    {
        if (from >= m_from && from <= m_found)
            return m_found;
        qsizetype index = from;
        while (index < text.size()) {
            qsizetype width = 1;
            const char32_t c = codePointAt(text, index, &width);
            if (accept(c, index))
                break;
            index += width;
        }
        m_from = from;
        m_found = index;
        return index;
    }

private:
    qsizetype m_from = 1;
    qsizetype m_found = 0;
};

} // namespace

PathScanner::Extensions::Extensions(const QSet<QString> &words)
{
    for (const QString &word : words) {
        // Only words of letters and digits take part: the fixed lists hold nothing else and a reader's format name
        // never does, and it keeps a "." or "/" after a dot from ever counting as an extension.
        if (word.isEmpty() || !std::all_of(word.begin(), word.end(), [](QChar c) {
                return !c.isSurrogate() && c.isLetterOrNumber();
            }))
            continue;
        m_words.push_back(word.toCaseFolded());
    }
    std::sort(m_words.begin(), m_words.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    m_words.erase(std::unique(m_words.begin(), m_words.end()), m_words.end());
    m_byFirstChar.resize(128);
    for (size_t i = 0; i < m_words.size(); ++i)
        m_byFirstChar[m_words[i].front().unicode() % 128].push_back(qsizetype(i));
}

qsizetype PathScanner::Extensions::matchAt(QStringView text, qsizetype position, bool wordBoundary) const
{
    if (position >= text.size() || text[position].isSurrogate())
        return 0;
    const QChar first = folded(text[position]);
    for (const qsizetype index : m_byFirstChar[first.unicode() % 128]) {
        const QString &word = m_words[size_t(index)];
        if (word.front() != first || position + word.size() > text.size())
            continue;
        bool equal = true;
        for (qsizetype i = 1; i < word.size() && equal; ++i)
            equal = !text[position + i].isSurrogate() && folded(text[position + i]) == word[i];
        if (!equal)
            continue;
        const qsizetype end = position + word.size();
        if (wordBoundary && end < text.size()) {
            qsizetype width = 1;
            if (isLetterOrNumber(codePointAt(text, end, &width)))
                continue;
        }
        return word.size();
    }
    return 0;
}

QString PathScanner::Extensions::alternation() const
{
    QStringList escaped;
    for (const QString &word : m_words)
        escaped.append(QRegularExpression::escape(word));
    return escaped.join(u'|');
}

PathScanner::PathScanner(const QString &text, const Extensions &extensions)
    : m_text(text)
    , m_extensions(extensions)
{
}

PathScanner::~PathScanner() = default;

const PathScanner::Marks &PathScanner::qualifyingDots(bool wordBoundary) const
{
    std::unique_ptr<Marks> &dots = wordBoundary ? m_dotsWithBoundary : m_dotsWithoutBoundary;
    if (!dots) {
        dots = std::make_unique<Marks>();
        const QStringView text(m_text);
        for (qsizetype dot = text.indexOf(u'.'); dot >= 0; dot = text.indexOf(u'.', dot + 1)) {
            const qsizetype length = std::min<qsizetype>(m_extensions.matchAt(text, dot + 1, wordBoundary), 127);
            if (length > 0)
                dots->push_back(Mark{qint32(dot), qint32(length)});
        }
    }
    return *dots;
}

const PathScanner::Marks &PathScanner::groupStarts() const
{
    if (!m_groupEnds) {
        // Each "./" or "../" with where the run of them from there ends, worked out from the right.
        m_groupEnds = std::make_unique<Marks>();
        Marks &starts = *m_groupEnds;
        const QStringView text(m_text);
        const qsizetype size = text.size();
        for (qsizetype dot = text.indexOf(u'.'); dot >= 0; dot = text.indexOf(u'.', dot + 1)) {
            if (dot + 1 < size && text[dot + 1] == u'/')
                starts.push_back(Mark{qint32(dot), qint32(dot + 2)});
            else if (dot + 2 < size && text[dot + 1] == u'.' && text[dot + 2] == u'/')
                starts.push_back(Mark{qint32(dot), qint32(dot + 3)});
        }
        for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
            // The next group, if any, starts right where this one ends; it lies to the right, already resolved.
            const auto next = std::lower_bound(starts.begin(), starts.end(), it->value,
                                               [](const Mark &mark, qint32 position) { return mark.position < position; });
            if (next != starts.end() && next->position == it->value)
                it->value = next->value;
        }
    }
    return *m_groupEnds;
}

QList<PathScanner::Match> PathScanner::matches(Pattern pattern) const
{
    QList<Match> found;
    forEachMatch(pattern, [&found](const Match &match) {
        found.append(match);
        return true;
    });
    return found;
}

void PathScanner::forEachMatch(Pattern pattern, const std::function<bool(const Match &)> &visit) const
{
    const QStringView text(m_text);
    const qsizetype size = text.size();
    // A dot followed by a known extension; the relative and bare patterns also want no letter or digit after it.
    const bool wordBoundary = pattern == Pattern::relativePath || pattern == Pattern::bareFilename;
    // Every pattern asks about the same dots; they are found once per scanner.
    const Marks &dots = qualifyingDots(wordBoundary);
    const auto firstAtOrAfter = [](const Marks &marks, qsizetype position) {
        return std::lower_bound(marks.begin(), marks.end(), position,
                                [](const Mark &mark, qsizetype at) { return mark.position < at; });
    };
    const auto extensionAfter = [&](qsizetype dot) -> qsizetype {
        const auto found = firstAtOrAfter(dots, dot);
        return found != dots.end() && found->position == dot ? found->value : 0;
    };
    // The first qualifying dot at or after `from`, else the text's size.
    const auto nextDot = [&](qsizetype from) -> qsizetype {
        const auto found = firstAtOrAfter(dots, from);
        return found != dots.end() ? found->position : size;
    };
    const auto matchEndingAt = [&](qsizetype start, qsizetype dot) {
        return Match{start, dot + 1 + extensionAfter(dot) - start};
    };

    switch (pattern) {
    case Pattern::fileURL:
    case Pattern::absolutePath:
    case Pattern::homePath: {
        // literal, then a lazy run of path characters (at least one), then the first qualifying dot in that run
        const QLatin1String literal = pattern == Pattern::fileURL      ? QLatin1String("file://")
                                      : pattern == Pattern::homePath ? QLatin1String("~/")
                                                                     : QLatin1String("/");
        Seeker runEnd;
        qsizetype from = 0;
        while (from < size) {
            // Find the literal's first character, then compare the rest: a character search is much cheaper.
            qsizetype start = from;
            while ((start = text.indexOf(QChar(literal.front()), start)) >= 0 &&
                   !text.mid(start).startsWith(literal))
                ++start;
            if (start < 0)
                return;
            const qsizetype runStart = start + literal.size();
            qsizetype width = 1;
            if (runStart < size && inPathRun(codePointAt(text, runStart, &width))) {
                const qsizetype end = runEnd.find(text, runStart, [](char32_t c, qsizetype) { return !inPathRun(c); });
                const qsizetype dot = nextDot(runStart + 1);
                if (dot < end) {
                    const Match match = matchEndingAt(start, dot);
                    if (!visit(match))
                        return;
                    from = match.start + match.length;
                    continue;
                }
            }
            from = start + 1;
        }
        return;
    }
    case Pattern::relativePath: {
        // (?:\./|\.\./)* then a first component of [\p{L}\p{N}_.\-]+ and "/", then a lazy run and a qualifying dot.
        // The engine takes as many ./ and ../ as it can and gives them back one at a time when the rest fails.
        const Marks &groups = groupStarts();
        const auto groupEndFrom = [&](qsizetype start) -> qsizetype {
            const auto found = firstAtOrAfter(groups, start);
            return found != groups.end() && found->position == start ? found->value : start;
        };
        Seeker componentEnd;
        Seeker afterComponentRunEnd;
        Seeker afterGroupRunEnd;
        const auto notInRun = [](char32_t c, qsizetype) { return !inRelativeRun(c); };
        qsizetype start = 0;
        while (start < size) {
            qsizetype width = 1;
            const char32_t c = codePointAt(text, start, &width);
            if (!inFirstComponent(c) || (start > 0 && blocksRelativeStart(codePointBefore(text, start))) ||
                continuesName(text, start)) {
                start += width;
                continue;
            }
            const qsizetype groupEnd = groupEndFrom(start);
            std::optional<Match> match;
            // All the ./ and ../ taken: the first component follows them.
            const qsizetype slash = componentEnd.find(text, groupEnd, [](char32_t c, qsizetype) {
                return !inFirstComponent(c);
            });
            if (slash > groupEnd && slash < size && text[slash] == u'/') {
                const qsizetype runStart = slash + 1;
                qsizetype runWidth = 1;
                if (runStart < size && inRelativeRun(codePointAt(text, runStart, &runWidth))) {
                    const qsizetype end = afterComponentRunEnd.find(text, runStart, notInRun);
                    const qsizetype dot = nextDot(runStart + 1);
                    if (dot < end)
                        match = matchEndingAt(start, dot);
                }
            }
            // One ./ or ../ given back: it becomes the first component, and the lazy run starts after it.
            if (!match && groupEnd > start && groupEnd < size) {
                qsizetype runWidth = 1;
                if (inRelativeRun(codePointAt(text, groupEnd, &runWidth))) {
                    const qsizetype end = afterGroupRunEnd.find(text, groupEnd, notInRun);
                    const qsizetype dot = nextDot(groupEnd + 1);
                    if (dot < end)
                        match = matchEndingAt(start, dot);
                }
            }
            // Two or more given back: the lazy run covers the last ./ or ../ and may end at a dot right after it.
            // The dots inside the run of ./ and ../ are followed by "." or "/", so none of them qualifies.
            if (!match && groupEnd > start && groupEnd < size) {
                const bool lastWasParent = groupEnd - 3 >= start && text[groupEnd - 3] == u'.';
                const qsizetype lastGroupStart = groupEnd - (lastWasParent ? 3 : 2);
                if (lastGroupStart > start && extensionAfter(groupEnd) > 0)
                    match = matchEndingAt(start, groupEnd);
            }
            if (match) {
                if (!visit(*match))
                    return;
                start = match->start + match->length;
                continue;
            }
            start += width;
        }
        return;
    }
    case Pattern::bareFilename: {
        // a letter, digit or "_" not preceded by a name character, then a lazy run and a qualifying dot
        Seeker runEnd;
        qsizetype start = 0;
        while (start < size) {
            qsizetype width = 1;
            const char32_t c = codePointAt(text, start, &width);
            if ((isLetterOrNumber(c) || c == '_') &&
                (start == 0 || !blocksNameStart(codePointBefore(text, start)))) {
                const qsizetype runStart = start + width;
                qsizetype runWidth = 1;
                if (runStart < size && inNameRun(codePointAt(text, runStart, &runWidth))) {
                    const qsizetype end =
                        runEnd.find(text, runStart, [](char32_t c, qsizetype) { return !inNameRun(c); });
                    const qsizetype dot = nextDot(runStart + 1);
                    if (dot < end) {
                        const Match match = matchEndingAt(start, dot);
                        if (!visit(match))
                            return;
                        start = match.start + match.length;
                        continue;
                    }
                }
            }
            start += width;
        }
        return;
    }
    }
}

QString PathScanner::regularExpression(Pattern pattern, const QString &alternation)
{
    const QString extension = QStringLiteral("(?i:") + alternation + QStringLiteral(")");
    switch (pattern) {
    case Pattern::fileURL:
        return QStringLiteral(R"(file://[^"'<>()\[\]{},\n\r\t\\]+?\.)") + extension;
    case Pattern::absolutePath:
        return QStringLiteral(R"(/[^"'<>()\[\]{},\n\r\t\\]+?\.)") + extension;
    case Pattern::homePath:
        return QStringLiteral(R"(~/[^"'<>()\[\]{},\n\r\t\\]+?\.)") + extension;
    case Pattern::relativePath:
        return QStringLiteral(R"((?<![\p{L}\p{N}_/~])(?<![\p{L}\p{N}_]\.)(?:\./|\.\./)*[\p{L}\p{N}_.\-]+/[\p{L}\p{N}_./\- \t]+?\.)") +
               extension + QStringLiteral(R"((?![\p{L}\p{N}]))");
    case Pattern::bareFilename:
        return QStringLiteral(R"((?<![\p{L}\p{N}_./~\-])[\p{L}\p{N}_][\p{L}\p{N}_.\- ]+?\.)") + extension +
               QStringLiteral(R"((?![\p{L}\p{N}]))");
    }
    return QString();
}
