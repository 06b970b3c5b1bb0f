#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class DiffKind { unchanged, deleted, inserted, placeholder };

// One side of one row of a side-by-side comparison: the line's 1-based number in its own text (none for a
// placeholder), its text without the line break, and how it is drawn.
struct DiffCell {
    std::optional<int> number;
    QString text;
    DiffKind kind = DiffKind::placeholder;
    bool operator==(const DiffCell &) const = default;
};

// Left cells are unchanged, deleted or placeholders; right cells unchanged, inserted or placeholders.
struct DiffRow {
    DiffCell left, right;
    bool operator==(const DiffRow &) const = default;
};

// The line diff of the git comparison: a longest-common-subsequence table while before × after lines stay within
// tableLimit, an index-by-index pairing beyond. Lines compare in Unicode normalization form C, so canonically
// equivalent lines are equal. Pure; any thread.
class LineDiff {
public:
    LineDiff() = delete;

    enum class Operation { equal, remove, insert };
    struct Step {
        Operation operation;
        QString line;
    };

    // "\r\n" and "\r" count as "\n"; a final line break ends the last line and adds none. "" has no lines.
    static QStringList splitLines(const QString &text);
    static QList<Step> operations(const QStringList &before, const QStringList &after);
    static QList<DiffRow> fallbackRows(const QStringList &before, const QStringList &after);
    // Every change run lists its deleted lines beside its inserted ones; two empty texts give one placeholder row.
    static QList<DiffRow> diffRows(const QStringList &before, const QStringList &after);
    // One line per cell: the number right-aligned in five columns (or five spaces), a space, "-", "+" or a space,
    // a space, the text and "\n".
    static QString columnText(const QList<DiffCell> &cells);
    static QString cellLine(const DiffCell &cell);

    static constexpr qint64 tableLimit = 4000000;
};
