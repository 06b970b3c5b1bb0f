#include "Detection/LocateSearch.h"

#include "Core/Logger.h"
#include "Detection/FileNameSearch.h"
#include "Platform/RegularFile.h"
#include "Platform/SpawnedCommand.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>


namespace {

QString fromCodePoint(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

bool isMark(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// For each ASCII letter, every Latin letter that is it with accents, in both cases; and the combining accents
// those letters decompose into, which may follow a plain letter in a name written decomposed.
struct AccentTable {
    QHash<char16_t, QStringList> letters;
    QStringList marks;

    AccentTable()
    {
        QSet<char32_t> seenMarks;
        const std::pair<char32_t, char32_t> ranges[] = {{0x00C0, 0x024F}, {0x1E00, 0x1EFF}};
        for (const auto &[first, last] : ranges) {
            for (char32_t codePoint = first; codePoint <= last; ++codePoint) {
                const QString letter = fromCodePoint(codePoint);
                const QList<uint> parts = letter.normalized(QString::NormalizationForm_D).toUcs4();
                if (parts.size() < 2 || parts.first() >= 0x80 || !QChar::isLetter(parts.first()))
                    continue;
                bool accentsOnly = true;
                for (qsizetype i = 1; i < parts.size(); ++i)
                    accentsOnly = accentsOnly && isMark(parts[i]);
                if (!accentsOnly)
                    continue;
                letters[char16_t(QChar::toLower(parts.first()))].append(letter);
                for (qsizetype i = 1; i < parts.size(); ++i)
                    if (!seenMarks.contains(parts[i])) {
                        seenMarks.insert(parts[i]);
                        marks.append(fromCodePoint(parts[i]));
                    }
            }
        }
    }
};

// Never destroyed: a query on the pool may still be building its pattern while the process exits.
const AccentTable &accentTable()
{
    static const AccentTable *table = new AccentTable;
    return *table;
}

QString homePrefix(const QString &home)
{
    const QString prefix = home.endsWith(QLatin1Char('/')) ? home : home + QLatin1Char('/');
    return QLatin1Char('^') + LocateSearch::escapeRegex(prefix) + QStringLiteral("(.*/)?");
}

QString basenameOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

LocateSearch::LocateSearch(Settings settings)
    : m_settings(std::move(settings))
{
}

QString LocateSearch::defaultProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("plocate"));
}

QString LocateSearch::escapeRegex(const QString &text)
{
    static const QString special = QStringLiteral("\\.[]()*+?{}|^$");
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (QChar c : text) {
        if (special.contains(c))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

QString LocateSearch::foldName(const QString &name)
{
    QString bare;
    const QList<uint> codePoints = name.normalized(QString::NormalizationForm_D).toUcs4();
    for (uint codePoint : codePoints)
        if (!isMark(codePoint))
            bare.append(fromCodePoint(codePoint));
    return bare.toCaseFolded();
}

QString LocateSearch::exactPattern(const QString &home, const QString &name)
{
    return homePrefix(home) + escapeRegex(name) + QLatin1Char('$');
}

QString LocateSearch::fuzzyPattern(const QString &home, const QString &name)
{
    // plocate runs in the C locale, where its own case folding covers ASCII only: every letter is spelled out
    // as the alternatives it may appear as, each followed by any decomposed accents.
    const AccentTable &table = accentTable();
    const QString accents = QLatin1Char('(') + table.marks.join(QLatin1Char('|')) + QStringLiteral(")*");
    QString pattern = homePrefix(home);
    for (const char32_t codePoint : foldName(name).toUcs4()) {
        if (!QChar::isLetter(codePoint)) {
            pattern += escapeRegex(fromCodePoint(codePoint));
            continue;
        }
        QStringList forms;
        for (const char32_t form :
            {codePoint, QChar::toLower(codePoint), QChar::toUpper(codePoint), QChar::toTitleCase(codePoint)}) {
            const QString text = fromCodePoint(form);
            if (!forms.contains(text))
                forms.append(text);
        }
        if (codePoint < 0x80)
            forms += table.letters.value(char16_t(codePoint));
        pattern += QLatin1Char('(') + forms.join(QLatin1Char('|')) + QLatin1Char(')') + accents;
    }
    return pattern + QLatin1Char('$');
}

QStringList LocateSearch::arguments(const QString &pattern, int limit, bool ignoreCase) const
{
    QStringList arguments;
    if (!m_settings.database.isEmpty())
        arguments << QStringLiteral("-d") << m_settings.database;
    arguments << QStringLiteral("-0") << QStringLiteral("-l") << QString::number(limit);
    if (ignoreCase)
        arguments << QStringLiteral("-i");
    arguments << QStringLiteral("--regex") << QStringLiteral("--") << pattern;
    return arguments;
}

std::optional<QByteArray> LocateSearch::run(const QStringList &arguments, const SearchLimit &stop) const
{
    if (m_settings.program.isEmpty()) {
        Logger::info(QStringLiteral("FileNameResolver: plocate failed to start: not installed"));
        return std::nullopt;
    }
    // The query's limit counts the processor time it has used, so that on a machine busy with other work it gets as
    // far as on a quiet one; one that hangs without computing is stopped after loadAllowance times as long, or at
    // its resolution's deadline.
    // The resolution's deadline is looked at through `stop`, not folded into the limit here: it may still move back
    // while the query runs.
    const int processorLimitMs = qMax(0, int(m_settings.timeout * 1000.0));
    const int limitMs = stop.reached() ? 0 : int(processorLimitMs * WorkTimer::loadAllowance);
    if (limitMs <= 0 || processorLimitMs <= 0)
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    // The patterns spell out accented letters byte for byte, which only the C locale's regular expressions take.
    // Looked at in short steps, so that a query whose resolution has already answered stops at once. The query
    // runs at the program's own priority: a lower one would leave it a sliver of a processor whenever the machine
    // is busy, and a loose query compiles a pattern of two thousand characters before it reads the index.
    const SpawnedCommand::Result ran = SpawnedCommand::run(m_settings.program, arguments, {QStringLiteral("LC_ALL=C")},
                                                           limitMs, [&stop] { return stop.reached(); }, 0,
                                                           processorLimitMs,
                                                           [&stop](qint64 waitedMs) { stop.reportWait(waitedMs / 1000.0); });
    if (!ran.started) {
        Logger::info(QStringLiteral("FileNameResolver: plocate failed to start: ") + ran.failure);
        return std::nullopt;
    }
    if (!ran.finished) {
        Logger::info(QStringLiteral("FileNameResolver: plocate stopped after %1 ms").arg(clock.elapsed()));
        return std::nullopt;
    }
    if (ran.signalled) {
        Logger::info(QStringLiteral("FileNameResolver: plocate ended abnormally"));
        return std::nullopt;
    }
    if (ran.exitCode == 1 && ran.errors.trimmed().isEmpty())
        return QByteArray(); // nothing matched
    if (ran.exitCode != 0) {
        Logger::info(QStringLiteral("FileNameResolver: plocate exited with status %1").arg(ran.exitCode));
        return std::nullopt;
    }
    return ran.output;
}

QList<LocateSearch::Match> LocateSearch::parseOutput(
    const std::optional<QByteArray> &output, int limit, const std::function<bool(const QString &)> &accept) const
{
    QList<Match> matches;
    if (!output || output->isEmpty() || limit <= 0)
        return matches;
    QStringList lines;
    for (const QByteArray &bytes : output->split('\0')) {
        if (bytes.isEmpty())
            continue;
        const std::optional<QString> line = strictUtf8(bytes);
        if (!line || !accept(*line))
            continue;
        lines.append(*line);
        if (lines.size() >= limit)
            break;
    }
    const QString homeFolder
        = m_settings.home.endsWith(QLatin1Char('/')) ? m_settings.home : m_settings.home + QLatin1Char('/');
    for (const QString &line : lines) {
        // A FIFO, device or socket in the index is never a match: opening it for reading would hang.
        if (FileNameSearch::isBlocked(line) || !(RegularFile::isRegular(line) || RegularFile::isFolder(line)))
            continue;
        const QFileInfo info(line);
        const QString resolved = info.canonicalFilePath();
        const QFileInfo target(resolved);
        matches.append(Match {QUrl::fromLocalFile(resolved), target.lastModified(),
            line.startsWith(homeFolder) || line == m_settings.home});
    }
    return matches;
}

QList<LocateSearch::Match> LocateSearch::exact(const QString &name, int limit, const SearchLimit &stop) const
{
    if (name.isEmpty() || limit <= 0 || stop.reached())
        return {};
    const auto output = run(arguments(exactPattern(m_settings.home, name), limit, false), stop);
    return parseOutput(output, limit, [&](const QString &path) { return basenameOf(path) == name; });
}

QList<LocateSearch::Match> LocateSearch::fuzzy(const QString &name, int limit, const SearchLimit &stop) const
{
    if (name.isEmpty() || limit <= 0 || stop.reached())
        return {};
    const QString folded = foldName(name);
    const QString pattern = fuzzyPattern(m_settings.home, name);
    const auto output = run(arguments(pattern, limit, true), stop);
    return parseOutput(output, limit, [&](const QString &path) { return foldName(basenameOf(path)) == folded; });
}
