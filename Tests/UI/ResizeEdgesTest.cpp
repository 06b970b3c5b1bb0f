#include "UI/ResizeEdges.h"

#include <gtest/gtest.h>

TEST(ResizeEdges, TheBandInsideEachEdgeAndItsPointer)
{
    // A 100 × 80 window with a 5-pixel band: the last pixel inside is 99 (or 79), the band's first 95 (or 75).
    const struct {
        const char *name;
        QPointF point;
        Qt::Edges edges;
        Qt::CursorShape cursor;
    } rows[] = {
        {"middle", {50, 40}, {}, Qt::ArrowCursor},
        {"just past the left band", {5, 40}, {}, Qt::ArrowCursor},
        {"left", {4.9, 40}, Qt::LeftEdge, Qt::SizeHorCursor},
        {"just short of the right band", {94.9, 40}, {}, Qt::ArrowCursor},
        {"right", {95, 40}, Qt::RightEdge, Qt::SizeHorCursor},
        {"top", {50, 0}, Qt::TopEdge, Qt::SizeVerCursor},
        {"bottom", {50, 79}, Qt::BottomEdge, Qt::SizeVerCursor},
        {"top left", {1, 1}, Qt::LeftEdge | Qt::TopEdge, Qt::SizeFDiagCursor},
        {"bottom right", {99, 79}, Qt::RightEdge | Qt::BottomEdge, Qt::SizeFDiagCursor},
        {"top right", {99, 1}, Qt::RightEdge | Qt::TopEdge, Qt::SizeBDiagCursor},
        {"bottom left", {1, 79}, Qt::LeftEdge | Qt::BottomEdge, Qt::SizeBDiagCursor},
    };
    for (const auto &row : rows) {
        const Qt::Edges edges = ResizeEdges::at(QSize(100, 80), row.point, 5);
        EXPECT_EQ(edges, row.edges) << row.name;
        EXPECT_EQ(ResizeEdges::cursor(edges), row.cursor) << row.name;
    }
}
