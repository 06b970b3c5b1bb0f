// The line diff of two texts (split at the first NUL): each side of the rows gives back its own text's lines (up to
// canonical equivalence), in order, numbered from 1.
#include "FuzzSupport.h"
#include "Preview/LineDiff.h"

TOBREL_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray input = FuzzSupport::bytes(data, size);
    const qsizetype split = input.indexOf('\0');
    const QString beforeText = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString afterText = QString::fromUtf8(split < 0 ? QByteArray() : input.mid(split + 1));
    const QStringList before = LineDiff::splitLines(beforeText);
    const QStringList after = LineDiff::splitLines(afterText);
    const QList<DiffRow> rows = LineDiff::diffRows(before, after);
    QStringList left, right;
    QList<DiffCell> leftCells;
    for (const DiffRow &row : rows) {
        if (row.left.kind != DiffKind::placeholder) {
            if (row.left.kind == DiffKind::inserted || row.left.number != int(left.size()) + 1)
                abort();
            left.append(row.left.text);
        }
        if (row.right.kind != DiffKind::placeholder) {
            if (row.right.kind == DiffKind::deleted || row.right.number != int(right.size()) + 1)
                abort();
            right.append(row.right.text);
        }
        leftCells.append(row.left);
    }
    // Lines compare in normalization form C, and an unchanged row shows one text on both sides: each side gives
    // back its own lines up to canonical equivalence.
    const auto normalized = [](QStringList lines) {
        for (QString &line : lines)
            line = line.normalized(QString::NormalizationForm_C);
        return lines;
    };
    if (normalized(left) != normalized(before) || normalized(right) != normalized(after))
        abort();
    LineDiff::columnText(leftCells);
    return 0;
}
