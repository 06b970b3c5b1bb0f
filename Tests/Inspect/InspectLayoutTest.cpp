#include "Inspect/InspectLayout.h"

#include <gtest/gtest.h>

namespace {

InspectLayoutInput input(qreal w, qreal h)
{
    InspectLayoutInput in;
    in.content = QSizeF(w, h);
    in.hasSession = true;
    in.itemCount = 1;
    return in;
}

void expectRect(const QRectF &actual, const QRectF &expected, const char *what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6) << what;
}

} // namespace

TEST(InspectLayout, TheDesignSizePlacesTheChromeAsDrawn)
{
    const InspectLayoutFrames f = InspectLayout::compute(input(1554, 1012));
    EXPECT_DOUBLE_EQ(f.contentScale, 1);
    EXPECT_DOUBLE_EQ(f.toolbarScale, 1);
    expectRect(f.titlebar, QRectF(0, 0, 1554, 44), "title bar");
    expectRect(f.trafficLights[0], QRectF(20, 21, 12, 12), "close light");
    expectRect(f.trafficLights[2], QRectF(60, 21, 12, 12), "zoom light");
    expectRect(f.toolbar, QRectF(614, 23, 326, 54), "toolbar");
    expectRect(f.toolbarButtons[0], QRectF(14, 8, 38, 38), "first button");
    expectRect(f.toolbarButtons[5], QRectF(274, 8, 38, 38), "last button");
    expectRect(f.canvas, QRectF(8, 12, 1538, 988), "canvas");
    expectRect(f.primary, f.canvas, "single pane");
    expectRect(f.indicator, QRectF(1496, 33, 34, 34), "indicator");
    EXPECT_FALSE(f.secondary);
    EXPECT_FALSE(f.band);
}

TEST(InspectLayout, ScalesAreKeptWithinTheirLimits)
{
    const InspectLayoutFrames small = InspectLayout::compute(input(800, 500));
    EXPECT_DOUBLE_EQ(small.contentScale, 0.62);
    EXPECT_NEAR(small.titlebar.height(), 27.28, 1e-9);
    EXPECT_DOUBLE_EQ(small.toolbarScale, 1);

    InspectLayoutInput narrow = input(250, 900);
    narrow.runningIndicatorShown = true;
    const InspectLayoutFrames f = InspectLayout::compute(narrow);
    EXPECT_NEAR(f.toolbarScale, 172.0 / 326, 1e-9);
    EXPECT_NEAR(f.toolbar.width(), 172, 1e-9);
    EXPECT_NEAR(f.toolbar.x(), 8, 1e-9); // kept 12 clear of the indicator at 192
    EXPECT_NEAR(f.indicator.x(), 192, 1e-9);
}

// A document's view (with its find bar at its top) starts below the window's three buttons at every scale, and
// keeps the canvas's sides and bottom.
TEST(InspectLayout, ADocumentStartsBelowTheWindowButtons)
{
    for (const QSizeF size : {QSizeF(1554, 1012), QSizeF(800, 500), QSizeF(2400, 1600), QSizeF(600, 90)}) {
        const InspectLayoutFrames f = InspectLayout::compute(input(size.width(), size.height()));
        for (const QRectF &light : f.trafficLights) {
            const QRectF onCanvas = light.translated(f.titlebar.topLeft());
            EXPECT_FALSE(onCanvas.intersects(f.document)) << size.width() << "x" << size.height();
            EXPECT_LE(onCanvas.bottom(), f.document.top()) << size.width() << "x" << size.height();
        }
        EXPECT_DOUBLE_EQ(f.document.left(), f.canvas.left());
        EXPECT_DOUBLE_EQ(f.document.right(), f.canvas.right());
        EXPECT_DOUBLE_EQ(f.document.bottom(), f.canvas.bottom());
    }
    expectRect(InspectLayout::compute(input(1554, 1012)).document, QRectF(8, 44, 1538, 956), "document");
}

TEST(InspectLayout, SideBySidePanesShareTheCanvasAroundATwoPointDivider)
{
    InspectLayoutInput in = input(1554, 1012);
    in.sideBySide = true;
    const InspectLayoutFrames f = InspectLayout::compute(in);
    expectRect(f.primary, QRectF(8, 12, 768, 988), "left pane");
    expectRect(*f.secondary, QRectF(778, 12, 768, 988), "right pane");
    expectRect(*f.divider, QRectF(776, 12, 2, 988), "divider");
}

TEST(InspectLayout, TheStripShowsUpToEightAndAHalfTiles)
{
    struct Case {
        int items;
        qreal width;
    };
    for (const Case &c : {Case{2, 130.88}, Case{12, 586.24}}) {
        InspectLayoutInput in = input(1554, 1012);
        in.stripShown = true;
        in.itemCount = c.items;
        const InspectLayoutFrames f = InspectLayout::compute(in);
        ASSERT_TRUE(f.filmstrip);
        EXPECT_NEAR(f.filmstrip->width(), c.width, 1e-6) << c.items;
        EXPECT_NEAR(f.filmstrip->center().x(), 777, 1e-6) << c.items;
        expectRect(*f.band, QRectF(8, 1000 - 93.6, 1538, 93.6), "band");
        EXPECT_NEAR(f.filmstrip->height(), 61.44, 1e-9);
        EXPECT_NEAR(f.filmstrip->center().y(), f.band->center().y(), 1e-9);
    }
}

TEST(InspectLayout, FittingAWindowNeverEnlargesAndStaysOnScreen)
{
    const QRectF visible(0, 25, 1440, 875);
    const auto large = InspectLayout::fittedWindowFrame(QSizeF(4000, 3000), QPointF(720, 462.5), visible);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), QSizeF(1120, 840));
    EXPECT_EQ(large->center(), QPointF(720, 462.5));
    const auto small = InspectLayout::fittedWindowFrame(QSizeF(300, 200), QPointF(1400, 100), visible);
    EXPECT_EQ(*small, QRectF(1140, 25, 300, 200)); // pushed back inside the right and top edges
    EXPECT_FALSE(InspectLayout::fittedWindowFrame(QSizeF(0, 200), QPointF(), visible));
    EXPECT_FALSE(InspectLayout::fittedWindowFrame(QSizeF(300, -1), QPointF(), visible));
}
