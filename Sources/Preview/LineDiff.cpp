#include "Preview/LineDiff.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Each line as a small number, equal exactly for lines equal in normalization form C: the table then compares
// integers, not strings.
std::pair<std::vector<int>, std::vector<int>> lineIds(const QStringList &before, const QStringList &after)
{
    QHash<QString, int> ids;
    auto idsOf = [&ids](const QStringList &lines) {
        std::vector<int> result;
        result.reserve(size_t(lines.size()));
        for (const QString &line : lines) {
            const QString key = line.normalized(QString::NormalizationForm_C);
            auto it = ids.constFind(key);
            if (it == ids.constEnd())
                it = ids.insert(key, int(ids.size()));
            result.push_back(*it);
        }
        return result;
    };
    auto left = idsOf(before);
    auto right = idsOf(after);
    return {std::move(left), std::move(right)};
}

DiffCell placeholder()
{
    return {};
}

} // namespace

QStringList LineDiff::splitLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = unified.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QList<LineDiff::Step> LineDiff::operations(const QStringList &before, const QStringList &after)
{
    const qsizetype n = before.size();
    const qsizetype m = after.size();
    const auto [left, right] = lineIds(before, after);
    // table[i][j]: the longest common subsequence of before[i…] and after[j…]. Within tableLimit cells it fits an
    // int; the caller keeps larger inputs away.
    const qsizetype width = m + 1;
    std::vector<int> table(size_t((n + 1) * width), 0);
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j) {
            int &cell = table[size_t(i * width + j)];
            if (left[size_t(i)] == right[size_t(j)])
                cell = table[size_t((i + 1) * width + j + 1)] + 1;
            else
                cell = std::max(table[size_t((i + 1) * width + j)], table[size_t(i * width + j + 1)]);
        }
    }
    QList<Step> steps;
    steps.reserve(n + m);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && left[size_t(i)] == right[size_t(j)]) {
            steps.append({Operation::equal, before[i]});
            ++i;
            ++j;
        } else if (j == m) {
            steps.append({Operation::remove, before[i++]});
        } else if (i == n) {
            steps.append({Operation::insert, after[j++]});
        } else if (table[size_t(i * width + j + 1)] >= table[size_t((i + 1) * width + j)]) {
            // On a tie the insertion comes first.
            steps.append({Operation::insert, after[j++]});
        } else {
            steps.append({Operation::remove, before[i++]});
        }
    }
    return steps;
}

QList<DiffRow> LineDiff::fallbackRows(const QStringList &before, const QStringList &after)
{
    const qsizetype count = std::max(before.size(), after.size());
    QList<DiffRow> rows;
    rows.reserve(count);
    for (qsizetype k = 0; k < count; ++k) {
        const int number = int(k + 1);
        const bool hasLeft = k < before.size();
        const bool hasRight = k < after.size();
        if (hasLeft && hasRight
            && before[k].normalized(QString::NormalizationForm_C) == after[k].normalized(QString::NormalizationForm_C)) {
            rows.append(DiffRow {{number, before[k], DiffKind::unchanged}, {number, after[k], DiffKind::unchanged}});
            continue;
        }
        rows.append(DiffRow {hasLeft ? DiffCell {number, before[k], DiffKind::deleted} : placeholder(),
                     hasRight ? DiffCell {number, after[k], DiffKind::inserted} : placeholder()});
    }
    return rows;
}

QList<DiffRow> LineDiff::diffRows(const QStringList &before, const QStringList &after)
{
    const qint64 n = before.size();
    const qint64 m = after.size();
    // Checked by division, so the product cannot overflow.
    if (n != 0 && m > tableLimit / n)
        return fallbackRows(before, after);
    const QList<Step> steps = operations(before, after);
    QList<DiffRow> rows;
    int leftNumber = 1;
    int rightNumber = 1;
    qsizetype index = 0;
    while (index < steps.size()) {
        const Step &step = steps[index];
        if (step.operation == Operation::equal) {
            rows.append(DiffRow {{leftNumber++, step.line, DiffKind::unchanged}, {rightNumber++, step.line, DiffKind::unchanged}});
            ++index;
            continue;
        }
        QStringList deleted;
        QStringList inserted;
        while (index < steps.size() && steps[index].operation != Operation::equal) {
            (steps[index].operation == Operation::remove ? deleted : inserted).append(steps[index].line);
            ++index;
        }
        const qsizetype count = std::max(deleted.size(), inserted.size());
        for (qsizetype k = 0; k < count; ++k) {
            rows.append(DiffRow {k < deleted.size() ? DiffCell {leftNumber++, deleted[k], DiffKind::deleted} : placeholder(),
                         k < inserted.size() ? DiffCell {rightNumber++, inserted[k], DiffKind::inserted}
                                             : placeholder()});
        }
    }
    if (rows.isEmpty())
        rows.append(DiffRow {placeholder(), placeholder()});
    return rows;
}

QString LineDiff::cellLine(const DiffCell &cell)
{
    const QString number = cell.number ? QStringLiteral("%1").arg(*cell.number, 5) : QStringLiteral("     ");
    const QChar marker = cell.kind == DiffKind::deleted ? QLatin1Char('-')
        : cell.kind == DiffKind::inserted              ? QLatin1Char('+')
                                                       : QLatin1Char(' ');
    return number + QLatin1Char(' ') + marker + QLatin1Char(' ') + cell.text + QLatin1Char('\n');
}

QString LineDiff::columnText(const QList<DiffCell> &cells)
{
    QString text;
    for (const DiffCell &cell : cells)
        text += cellLine(cell);
    return text;
}
