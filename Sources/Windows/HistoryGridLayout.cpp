#include "Windows/HistoryGridLayout.h"

#include <algorithm>
#include <cmath>

HistoryGridLayout HistoryGridLayout::compute(const QList<qsizetype> &groupSizes, qreal availableWidth)
{
    HistoryGridLayout layout;
    if (availableWidth <= 0)
        return layout;
    const qreal inner = availableWidth - 80;
    layout.columns = std::max(1, int(std::floor((inner + 21) / 261)));
    const int columns = layout.columns;
    layout.cardWidth = std::floor((inner - 21.0 * (columns - 1)) / columns);
    layout.cardHeight = std::round(layout.cardWidth * 188 / 278) + 52;
    const qreal w = layout.cardWidth;
    const qreal h = layout.cardHeight;

    qreal y = 23;
    for (const qsizetype count : groupSizes) {
        layout.headers.append(QRectF(40, y, inner, 20));
        y += 36;
        QList<QRectF> cards;
        cards.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            cards.append(QRectF(40 + (w + 21) * (i % columns), y + (h + 24) * (i / columns), w, h));
        layout.cards.append(cards);
        const qsizetype rows = (count + columns - 1) / columns;
        y += h * rows + 24 * std::max<qsizetype>(rows - 1, 0) + 28;
    }
    layout.documentHeight = groupSizes.isEmpty() ? 83 : y + 60;
    return layout;
}
