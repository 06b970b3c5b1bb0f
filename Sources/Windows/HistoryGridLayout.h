#pragma once

#include <QList>
#include <QRectF>

// Where the history window puts its section headers and cards for a given width: as many columns of cards at
// least 240 wide as fit with 21 between them inside 40-point margins, thumbnails in the 278 : 188 shape with 52
// below for the caption, groups one after another. Pure.
struct HistoryGridLayout {
    int columns = 0;
    qreal cardWidth = 0;
    qreal cardHeight = 0;
    QList<QRectF> headers;
    QList<QList<QRectF>> cards; // per group
    qreal documentHeight = 83;

    static HistoryGridLayout compute(const QList<qsizetype> &groupSizes, qreal availableWidth);
};
