#include "Preview/LineDiff.h"

#include <gtest/gtest.h>

namespace {

DiffCell none()
{
    return {};
}
DiffCell same(int number, const QString &text)
{
    return {number, text, DiffKind::unchanged};
}
DiffCell gone(int number, const QString &text)
{
    return {number, text, DiffKind::deleted};
}
DiffCell added(int number, const QString &text)
{
    return {number, text, DiffKind::inserted};
}

QStringList numbered(int count, const QString &prefix = QStringLiteral("line "))
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(prefix + QString::number(i));
    return lines;
}

} // namespace

TEST(LineDiffTest, SplitLines)
{
    struct Row {
        const char *name;
        QString text;
        QStringList lines;
    };
    const Row rows[] = {
        {"empty text has no lines", QString(), {}},
        {"a lone line break is one empty line", QStringLiteral("\n"), {QString()}},
        {"final line break adds no line", QStringLiteral("a\nb\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"CRLF and CR count as LF", QStringLiteral("a\r\nb\rc"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"inner empty lines stay", QStringLiteral("a\n\n\nb\n\n"), {QStringLiteral("a"), QString(), QString(), QStringLiteral("b"), QString()}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(LineDiff::splitLines(row.text), row.lines) << row.name;
}

TEST(LineDiffTest, RowsPairChangeRuns)
{
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    const QString x = QStringLiteral("x");
    struct Row {
        const char *name;
        QStringList before, after;
        QList<DiffRow> rows;
    };
    const Row rows[] = {
        {"two empty texts give one placeholder row", {}, {}, {{none(), none()}}},
        {"identical texts are unchanged throughout", {a, b}, {a, b}, {{same(1, a), same(1, a)}, {same(2, b), same(2, b)}}},
        {"swapped lines keep the first as common, insertion first",
         {a, b},
         {b, a},
         {{none(), added(1, b)}, {same(1, a), same(2, a)}, {gone(2, b), none()}}},
        {"two deletions beside three insertions",
         {x, QStringLiteral("d1"), QStringLiteral("d2"), x},
         {x, QStringLiteral("i1"), QStringLiteral("i2"), QStringLiteral("i3"), x},
         {{same(1, x), same(1, x)},
          {gone(2, QStringLiteral("d1")), added(2, QStringLiteral("i1"))},
          {gone(3, QStringLiteral("d2")), added(3, QStringLiteral("i2"))},
          {none(), added(4, QStringLiteral("i3"))},
          {same(4, x), same(5, x)}}},
        {"everything new", {}, {a}, {{none(), added(1, a)}}},
        {"canonically equivalent lines are equal",
         {QStringLiteral("caf\u00E9")},
         {QStringLiteral("cafe\u0301")},
         {{same(1, QStringLiteral("caf\u00E9")), same(1, QStringLiteral("caf\u00E9"))}}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(LineDiff::diffRows(row.before, row.after), row.rows) << row.name;
}

TEST(LineDiffTest, LineBreakStylesCompareEqual)
{
    const QString unix = QStringLiteral("one\ntwo\nthree\n");
    QString windows = unix;
    windows.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    for (const QString &other : {windows, QStringLiteral("one\ntwo\nthree")}) {
        for (const DiffRow &row : LineDiff::diffRows(LineDiff::splitLines(unix), LineDiff::splitLines(other))) {
            EXPECT_EQ(row.left.kind, DiffKind::unchanged);
            EXPECT_EQ(row.right.kind, DiffKind::unchanged);
        }
    }
}

TEST(LineDiffTest, LargeInputsPairIndexByIndexPastTheTableBound)
{
    // 2,000 × 2,000 is exactly the bound: the table finds the one inserted line.
    QStringList before = numbered(2000);
    QStringList after = before;
    after[0] = QStringLiteral("changed");
    const QList<DiffRow> table = LineDiff::diffRows(before, after);
    ASSERT_EQ(table.size(), 2000);
    EXPECT_EQ(table[0], (DiffRow {gone(1, QStringLiteral("line 0")), added(1, QStringLiteral("changed"))}));
    EXPECT_EQ(table[1999], (DiffRow {same(2000, QStringLiteral("line 1999")), same(2000, QStringLiteral("line 1999"))}));

    // One more line is past it: a line inserted at the top shifts every later pair.
    QStringList shifted = before;
    shifted.prepend(QStringLiteral("new"));
    const QList<DiffRow> pairs = LineDiff::diffRows(before, shifted);
    ASSERT_EQ(pairs.size(), 2001);
    EXPECT_EQ(pairs[0], (DiffRow {gone(1, QStringLiteral("line 0")), added(1, QStringLiteral("new"))}));
    EXPECT_EQ(pairs[1], (DiffRow {gone(2, QStringLiteral("line 1")), added(2, QStringLiteral("line 0"))}));
    EXPECT_EQ(pairs[2000], (DiffRow {none(), added(2001, QStringLiteral("line 1999"))}));
}

TEST(LineDiffTest, ColumnText)
{
    EXPECT_EQ(LineDiff::columnText({}), QString());
    EXPECT_EQ(LineDiff::columnText({gone(3, QStringLiteral("foo"))}), QStringLiteral("    3 - foo\n"));
    EXPECT_EQ(LineDiff::columnText({added(12345, QStringLiteral("x")), same(7, QStringLiteral("y")), none()}),
              QStringLiteral("12345 + x\n    7   y\n        \n"));
}
