#include "Capture/CaptureFreeze.h"
#include "UI/PanelStyle.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QRgb red = qRgb(255, 0, 0);
const QRgb green = qRgb(0, 255, 0);
const QRgb blue = qRgb(0, 0, 255);
const QRgb yellow = qRgb(255, 255, 0);

// Four quadrants: red top-left, green top-right, blue bottom-left, yellow bottom-right.
QImage quadrants(int side = 2)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const int h = side / 2;
    p.fillRect(0, 0, h, h, QColor(red));
    p.fillRect(h, 0, h, h, QColor(green));
    p.fillRect(0, h, h, h, QColor(blue));
    p.fillRect(h, h, h, h, QColor(yellow));
    return image;
}

QImage solid(int w, int h, QRgb color)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

CapturePane pane(const QImage &image, QSizeF size = {100, 100})
{
    CapturePane p;
    p.image = image;
    p.paneSize = size;
    return p;
}

// Corners clockwise from the top-left.
std::array<QRgb, 4> corners(const QImage &image)
{
    const int r = image.width() - 1, b = image.height() - 1;
    return {image.pixel(0, 0) | 0xff000000, image.pixel(r, 0) | 0xff000000, image.pixel(r, b) | 0xff000000,
            image.pixel(0, b) | 0xff000000};
}

} // namespace

TEST(CaptureFreeze, OrientedMirrorsBeforeTurning)
{
    struct Row {
        const char *name;
        int quarters;
        bool flipX, flipY;
        std::array<QRgb, 4> expected;
    } rows[] = {
        {"as is", 0, false, false, {red, green, yellow, blue}},
        {"four quarters are none", 4, false, false, {red, green, yellow, blue}},
        {"one clockwise quarter", 1, false, false, {blue, red, green, yellow}},
        {"minus one is three clockwise", -1, false, false, {green, yellow, blue, red}},
        {"mirrored then turned", 1, true, false, {yellow, green, red, blue}},
        {"mirrored top to bottom", 0, false, true, {blue, yellow, green, red}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CapturePane p = pane(quadrants());
        p.quarters = row.quarters;
        p.flipX = row.flipX;
        p.flipY = row.flipY;
        const std::optional<QImage> image = CaptureFreeze::oriented(p);
        ASSERT_TRUE(image);
        EXPECT_EQ(corners(*image), row.expected);
    }
    const QImage source = quadrants();
    EXPECT_EQ(CaptureFreeze::oriented(pane(source))->cacheKey(), source.cacheKey()) << "upright is not copied";
    EXPECT_FALSE(CaptureFreeze::oriented(pane(QImage())));
}

TEST(CaptureFreeze, ZoomedPaneFreezesItsMiddleAtFullResolution)
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, qRgb(x * 30, y * 40, 7));
    CapturePane p = pane(image, {80, 80});
    p.zoom = 2;
    const std::optional<QImage> crop = CaptureFreeze::visibleCrop(p);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), QSize(4, 4));
    EXPECT_EQ(crop->pixel(0, 0), image.pixel(2, 2));
    EXPECT_EQ(crop->pixel(3, 3), image.pixel(5, 5));

    // The cut reads the picture in place, outlives it, and a write to it never reaches the picture.
    EXPECT_EQ(crop->constBits(), image.constBits() + 2 * image.bytesPerLine() + 2 * 4);
    const QRgb original = image.pixel(2, 2);
    p.image = QImage();
    image = QImage();
    QImage cut = *crop;
    cut.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(crop->pixel(0, 0), original);
    EXPECT_EQ(cut.pixel(0, 0), qRgb(1, 2, 3));
}

TEST(CaptureFreeze, SideBySideBringsBothToTheTallerHeightWithAGap)
{
    const std::optional<QImage> pair =
        CaptureFreeze::sideBySide(pane(solid(1000, 500, red)), pane(solid(400, 1000, green)));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->size(), QSize(2402, 1000));
    EXPECT_EQ(pair->pixel(1999, 500), red);
    EXPECT_EQ(pair->pixel(2000, 500), PanelStyle::imageCanvas().rgb());
    EXPECT_EQ(pair->pixel(2001, 500), PanelStyle::imageCanvas().rgb());
    EXPECT_EQ(pair->pixel(2002, 500), green);
    EXPECT_EQ(pair->pixel(2401, 999), green);
}

TEST(CaptureFreeze, CompositesAreBoundedBeforeAnythingIsAllocated)
{
    const CaptureFreeze::SideBySideLayout wide = CaptureFreeze::sideBySideLayout({20000, 1000}, {400, 1000});
    EXPECT_EQ(wide.canvas.width(), 12000);
    EXPECT_EQ(wide.canvas.height(), 589);
    EXPECT_NEAR(wide.right.right(), 12000, 1e-6);
    EXPECT_NEAR(wide.right.left() - wide.left.right(), 2 * 12000.0 / 20402, 1e-9) << "the gap scales too";
    EXPECT_EQ(CaptureFreeze::sideBySideLayout({300, 30000}, {100, 300}).canvas.height(), 12000);

    EXPECT_EQ(CaptureFreeze::sliderCanvasSize({30000, 15000}), QSize(12000, 6000));
    EXPECT_EQ(CaptureFreeze::sliderCanvasSize({640, 480}), QSize(640, 480));
    EXPECT_EQ(CaptureFreeze::frameSize({24000, 12000}), QSize(12000, 6000));
    EXPECT_EQ(CaptureFreeze::frameSize({12000, 7}), QSize(12000, 7));

    const QImage small = solid(30, 20, red);
    EXPECT_EQ(CaptureFreeze::frame(small)->cacheKey(), small.cacheKey());
    EXPECT_FALSE(CaptureFreeze::frame(QImage()));
}

TEST(CaptureFreeze, SliderSplitsOverlayLeftAndBaseRight)
{
    struct Row {
        const char *name;
        QSizeF pane;
        double fraction;
        QRgb left, right;
    } rows[] = {
        {"at 0 only the base shows", {100, 100}, 0, red, red},
        {"at 1 only the overlay shows", {100, 100}, 1, green, green},
        {"half and half", {100, 100}, 0.5, green, red},
        {"split in the margin left of a small image", {400, 100}, 0.25, red, red},
        {"split in the margin right of a small image", {400, 100}, 0.75, green, green},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<QImage> image =
            CaptureFreeze::slider(pane(solid(100, 100, red), row.pane), pane(solid(100, 100, green), row.pane),
                                  row.fraction);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(100, 100));
        EXPECT_EQ(image->pixel(10, 50), row.left);
        EXPECT_EQ(image->pixel(90, 50), row.right);
    }
    // The divider is two pixels wide on the split.
    const QImage half = *CaptureFreeze::slider(pane(solid(100, 100, red)), pane(solid(100, 100, green)), 0.5);
    EXPECT_NE(half.pixel(49, 50), green);
    EXPECT_NE(half.pixel(50, 50), red);
    EXPECT_EQ(half.pixel(48, 50), green);
    EXPECT_EQ(half.pixel(51, 50), red);
    const QImage start = *CaptureFreeze::slider(pane(solid(100, 100, red)), pane(solid(100, 100, green)), 0);
    EXPECT_NE(start.pixel(0, 50), red);
}
