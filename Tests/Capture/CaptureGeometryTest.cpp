#include "Capture/CaptureGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectRect(const QRectF &actual, const QRectF &expected, const char *name)
{
    SCOPED_TRACE(name);
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

} // namespace

TEST(CaptureGeometry, VisibleRectCutsWhatAZoomedPaneShows)
{
    struct Row {
        const char *name;
        QSize pixels;
        QSizeF pane;
        double zoom;
        QPointF center; // y from the top
        QRect expected;
    } rows[] = {
        {"fitted shows the whole image", {4000, 3000}, {800, 600}, 1, {0.5, 0.5}, {0, 0, 4000, 3000}},
        {"zoom 2 at the centre", {4000, 3000}, {800, 600}, 2, {0.5, 0.5}, {1000, 750, 2000, 1500}},
        {"zoom 4 at the top-right corner", {4000, 3000}, {800, 600}, 4, {0.9, 0.1}, {3000, 0, 1000, 750}},
        {"centre past the edge is held inside", {4000, 3000}, {800, 600}, 4, {-3, 7}, {0, 2250, 1000, 750}},
        {"zoom 0 behaves as the smallest zoom", {4000, 3000}, {800, 600}, 0, {0.5, 0.5}, {0, 0, 4000, 3000}},
        {"negative zoom too", {4000, 3000}, {800, 600}, -2, {0.5, 0.5}, {0, 0, 4000, 3000}},
        {"an empty pane shows the whole image", {4000, 3000}, {0, 600}, 4, {0.5, 0.5}, {0, 0, 4000, 3000}},
        {"odd fractions round outwards", {1001, 1001}, {100, 100}, 3, {0.5, 0.5}, {333, 333, 335, 335}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CaptureGeometry::visibleRect(row.pixels, row.pane, row.zoom, row.center), row.expected);
    }
}

TEST(CaptureGeometry, DisplayedRectIsTheCentredPartThePaneShows)
{
    expectRect(CaptureGeometry::displayedRect({4000, 2000}, {800, 600}, 1), {0, 100, 800, 400}, "fitted");
    expectRect(CaptureGeometry::displayedRect({4000, 2000}, {800, 600}, 3), {0, 0, 800, 600}, "zoomed past the pane");
    expectRect(CaptureGeometry::displayedRect({0, 2000}, {800, 600}, 1), {0, 0, 800, 600}, "empty image");
    expectRect(CaptureGeometry::displayedRect({4000, 2000}, {800, 600}, 0), {399.96, 299.98, 0.08, 0.04}, "zoom 0");
}

TEST(CaptureGeometry, CropRectRoundsOutwardsAndStaysInTheImage)
{
    const QRectF image(0, 0, 200, 100);
    EXPECT_EQ(CaptureGeometry::cropRect({10.4, 20.6, 100.2, 50.1}, image, {400, 200}), QRect(20, 41, 202, 101));
    EXPECT_EQ(CaptureGeometry::cropRect({-20, -10, 50, 40}, image, {400, 200}), QRect(0, 0, 60, 60));
    EXPECT_EQ(CaptureGeometry::cropRect({190, 90, 50, 50}, image, {400, 200}), QRect(380, 180, 20, 20));
    EXPECT_EQ(CaptureGeometry::cropRect({10, 10, 50, 50}, {0, 0, 0, 100}, {400, 200}), QRect(0, 0, 0, 0));
    // A selection wholly outside still yields one pixel at the edge, never an empty or inverted cut.
    const QRect outside = CaptureGeometry::cropRect({300, 10, 20, 20}, image, {400, 200});
    EXPECT_GE(outside.width(), 1);
    EXPECT_GE(outside.height(), 1);
}

TEST(CaptureGeometry, FitKeepsTheRatioInsideTheRectangle)
{
    const std::optional<QRectF> wide = CaptureGeometry::fit(CaptureRatio::sixteenNine, {500, 300}, {100, 100, 800, 400});
    ASSERT_TRUE(wide);
    expectRect(*wide, {100 + 400 - 711.111111 / 2, 100, 711.1111111, 400}, "16:9 around the centre");
    EXPECT_FALSE(CaptureGeometry::fit(CaptureRatio::free, {0, 0}, {0, 0, 100, 100}));
    EXPECT_FALSE(CaptureGeometry::fit(CaptureRatio::square, {0, 0}, {0, 0, 0, 100}));
    for (CaptureRatio ratio : CaptureGeometry::allRatios) {
        const std::optional<QRectF> r = CaptureGeometry::fit(ratio, {-500, 5000}, {10, 20, 300, 200});
        if (!CaptureGeometry::aspect(ratio))
            continue;
        ASSERT_TRUE(r);
        EXPECT_NEAR(r->width() / r->height(), *CaptureGeometry::aspect(ratio), 1e-9);
        EXPECT_TRUE(QRectF(10, 20, 300, 200).adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(*r));
    }
}

TEST(CaptureGeometry, FreeResizeKeepsTheMinimumOverTheBounds)
{
    const QRectF bounds(0, 0, 800, 600);
    expectRect(CaptureGeometry::resize({100, 100, 200, 100}, CaptureHandle::bottomRight, {120, 110}, {}, bounds),
               {100, 100, 24, 24}, "shrunk to the minimum");
    expectRect(CaptureGeometry::resize({100, 100, 200, 100}, CaptureHandle::left, {700, 150}, {}, bounds),
               {276, 100, 24, 100}, "dragged across the opposite edge stops short of it");
    expectRect(CaptureGeometry::resize({790, 590, 0, 0}, CaptureHandle::bottomRight, {900, 900}, {}, bounds),
               {790, 590, 24, 24}, "anchored near the corner reaches past the bounds");
    expectRect(CaptureGeometry::resize({100, 100, 200, 100}, CaptureHandle::top, {-50, -50}, {}, bounds),
               {100, 0, 200, 200}, "the point is clamped into the bounds");
}

TEST(CaptureGeometry, ResizeWithAnAspectKeepsItExactlyAndStaysInside)
{
    const QRectF bounds(0, 0, 800, 600);
    const double wide = 16.0 / 9.0;
    expectRect(CaptureGeometry::resize({100, 100, 160, 90}, CaptureHandle::right, {500, 150}, wide, bounds),
               {100, 32.5, 400, 225}, "right keeps the vertical centre");
    expectRect(CaptureGeometry::resize({100, 100, 100, 100}, CaptureHandle::bottomRight, {900, 900}, 1.0, bounds),
               {100, 100, 500, 500}, "corner keeps the opposite corner, bounded");
    expectRect(CaptureGeometry::resize({100, 100, 100, 100}, CaptureHandle::top, {150, 90}, 1.0, bounds),
               {95, 90, 110, 110}, "top keeps the horizontal centre");

    struct Row {
        CaptureHandle handle;
        QPointF point;
    } rows[] = {{CaptureHandle::topLeft, {-400, 900}}, {CaptureHandle::left, {790, 10}},
                {CaptureHandle::bottom, {10, 2000}},   {CaptureHandle::topRight, {1000, -1000}},
                {CaptureHandle::right, {110, 110}},    {CaptureHandle::bottomLeft, {0, 0}}};
    for (const double aspect : {16.0 / 9.0, 0.5625, 0.75, 1.0}) {
        for (const Row &row : rows) {
            const QRectF r = CaptureGeometry::resize({300, 250, 160, 90}, row.handle, row.point, aspect, bounds);
            EXPECT_NEAR(r.width() / r.height(), aspect, 1e-9);
            EXPECT_TRUE(bounds.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(r)) << r.x() << "," << r.y();
            EXPECT_GE(std::min(r.width(), r.height()), 24 - 1e-9);
        }
    }
}

TEST(CaptureGeometry, AspectFitAndHandleHitTest)
{
    expectRect(CaptureGeometry::aspectFit({400, 200}, {0, 0, 100, 100}), {0, 25, 100, 50}, "fitted");
    expectRect(CaptureGeometry::aspectFit({0, 200}, {5, 5, 100, 100}), {5, 5, 100, 100}, "empty size");
    expectRect(CaptureGeometry::aspectFit({400, 200}, {5, 5, 0, 100}), {5, 5, 0, 100}, "empty rect");

    const QRectF selection(100, 100, 200, 100);
    EXPECT_EQ(CaptureGeometry::handleAt(selection, {108, 91}), CaptureHandle::topLeft);
    EXPECT_EQ(CaptureGeometry::handleAt(selection, {200, 200}), CaptureHandle::bottom);
    EXPECT_EQ(CaptureGeometry::handleAt(selection, {309, 150}), CaptureHandle::right);
    EXPECT_FALSE(CaptureGeometry::handleAt(selection, {310, 150}));
    // Corners win over edges of a selection too small to tell them apart, in handle order.
    EXPECT_EQ(CaptureGeometry::handleAt({0, 0, 10, 10}, {5, 0}), CaptureHandle::topLeft);
}
