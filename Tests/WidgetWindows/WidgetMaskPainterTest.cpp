#include "WidgetWindows/WidgetMaskCanvas.h"
#include "WidgetWindows/WidgetMaskEditorPanel.h"
#include "WidgetWindows/WidgetMaskFile.h"

#include "UI/PanelButton.h"
#include "WidgetWindowsFixtures.h"

#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using Stroke = WidgetMaskCanvas::Stroke;
using TestEnvironment::waitFor;

namespace {

QImage source(int width, int height, qreal devicePixelRatio = 1)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

// A painter whose canvas is laid out at design scale 1.
struct Painter {
    WidgetMaskEditorPanel panel;
    explicit Painter(const QImage &image)
        : panel(image)
    {
        panel.resize(1210, 760);
        panel.fitDesignRoot();
    }
    WidgetMaskCanvas *canvas() { return panel.canvas(); }
    QPoint at(qreal nx, qreal ny) // normalised, y from the bottom
    {
        const QRectF r = canvas()->imageRect();
        return QPointF(r.left() + nx * r.width(), r.bottom() - ny * r.height()).toPoint();
    }
};

QStringList maskFiles()
{
    return QDir(WidgetMaskFile::folder()).entryList({QStringLiteral("*.png")}, QDir::Files);
}

QRgb pixel(const QImage &image, int x, int y)
{
    return image.pixel(x, y);
}

} // namespace

TEST(WidgetMaskCanvas, RecordsNormalisedClampedStrokesOnlyFromPressesInsideTheImage)
{
    Painter p(source(400, 200, 2)); // 200 points wide
    WidgetMaskCanvas *canvas = p.canvas();
    const QRectF r = canvas->imageRect();
    EXPECT_NEAR(r.width() / r.height(), 2.0, 0.01);

    QTest::mousePress(canvas, Qt::LeftButton, {}, p.at(0.25, 0.75));
    QTest::mouseMove(canvas, (r.topRight() + QPointF(40, -40)).toPoint()); // beyond the top-right corner
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, p.at(0.5, 0.5));
    ASSERT_EQ(canvas->strokes().size(), 1);
    const Stroke &stroke = canvas->strokes()[0];
    EXPECT_NEAR(stroke.points[0].x(), 0.25, 0.01);
    EXPECT_NEAR(stroke.points[0].y(), 0.75, 0.01);
    EXPECT_NEAR(stroke.points.last().x(), 1.0, 0.01);
    EXPECT_NEAR(stroke.points.last().y(), 1.0, 0.01);
    EXPECT_DOUBLE_EQ(stroke.widthFraction, 32.0 / 200.0); // brush points over the source's width in points

    // A press in the margin starts nothing, and its drag must not extend the stroke before it.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(canvas, p.at(0.5, 0.5));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, p.at(0.5, 0.5));
    ASSERT_EQ(canvas->strokes().size(), 1);
    EXPECT_EQ(canvas->strokes()[0].points.size(), 2);

    // A new brush size and the eraser apply to later strokes only.
    p.panel.slider()->setValue(64);
    EXPECT_EQ(p.panel.sizeText(), QStringLiteral("64 px"));
    p.panel.eraseTapped();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, p.at(0.5, 0.5));
    ASSERT_EQ(canvas->strokes().size(), 2);
    EXPECT_TRUE(canvas->strokes()[1].erases);
    EXPECT_DOUBLE_EQ(canvas->strokes()[1].widthFraction, 64.0 / 200.0);
    EXPECT_FALSE(canvas->strokes()[0].erases);

    p.panel.undoTapped();
    EXPECT_EQ(canvas->strokes().size(), 1);
    p.panel.clearTapped();
    p.panel.undoTapped();
    EXPECT_TRUE(canvas->strokes().isEmpty());
}

TEST(WidgetMaskCanvas, RendersPaintedPixelsWhiteAndTheRestClearWithYFromTheBottom)
{
    const std::optional<QImage> image =
        WidgetMaskCanvas::renderMask({{{QPointF(0.25, 0.25)}, false, 0.1}}, 200, 100, Qt::white);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(image->size(), QSize(200, 100));
    EXPECT_EQ(pixel(*image, 50, 75), qRgba(255, 255, 255, 255)); // lower-left quarter
    EXPECT_EQ(pixel(*image, 50, 25), qRgba(0, 0, 0, 0));
    EXPECT_EQ(pixel(*image, 150, 75), qRgba(0, 0, 0, 0));

    // A stroke thinner than a pixel still paints a dot of radius 1.
    const std::optional<QImage> dot = WidgetMaskCanvas::renderMask({{{QPointF(0.5, 0.5)}, false, 0}}, 10, 10, Qt::white);
    ASSERT_TRUE(dot);
    EXPECT_GT(qAlpha(pixel(*dot, 5, 5)), 0);
    EXPECT_EQ(qAlpha(pixel(*dot, 8, 8)), 0);

    // The eraser clears only what was painted before it; a later brush paints again.
    const QList<Stroke> ordered = {{{QPointF(0.1, 0.5), QPointF(0.9, 0.5)}, false, 0.2},
                                   {{QPointF(0.5, 0.5)}, true, 0.2},
                                   {{QPointF(0.5, 0.5)}, false, 0.05}};
    const std::optional<QImage> erased = WidgetMaskCanvas::renderMask(ordered, 100, 100, Qt::white);
    ASSERT_TRUE(erased);
    EXPECT_EQ(pixel(*erased, 20, 50), qRgba(255, 255, 255, 255));
    EXPECT_EQ(pixel(*erased, 56, 50), qRgba(0, 0, 0, 0));
    EXPECT_EQ(pixel(*erased, 50, 50), qRgba(255, 255, 255, 255));

    // A render too large to allocate is refused, not attempted.
    EXPECT_FALSE(WidgetMaskCanvas::renderMask(ordered, 100000, 100000, Qt::white));
}

TEST(WidgetMaskEditorPanel, WritesOneNewMaskOfTheSourceSizePerUse)
{
    Painter p(source(300, 200));
    QList<QUrl> used;
    p.panel.onUse = [&](const QUrl &url) { used.append(url); };
    p.panel.show();

    p.panel.useTapped();
    EXPECT_EQ(p.panel.errorText(), QStringLiteral("Draw a mask before using it."));
    p.panel.eraseTapped();
    QTest::mouseClick(p.canvas(), Qt::LeftButton, {}, p.at(0.5, 0.5));
    p.panel.useTapped();
    EXPECT_EQ(p.panel.errorText(), QStringLiteral("Draw a mask before using it."));
    EXPECT_TRUE(maskFiles().isEmpty());

    p.panel.brushTapped();
    QTest::mouseClick(p.canvas(), Qt::LeftButton, {}, p.at(0.25, 0.25));
    p.panel.useTapped();
    EXPECT_FALSE(p.panel.useButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return used.size() == 1; }));
    EXPECT_FALSE(p.panel.isVisible());
    const QImage written(used[0].toLocalFile());
    EXPECT_EQ(written.size(), QSize(300, 200));
    EXPECT_EQ(written.pixel(75, 150), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(written.pixel(225, 50)), 0);
    EXPECT_TRUE(QFileInfo(used[0].toLocalFile()).fileName().startsWith(QStringLiteral("mask-")));

    Painter second(source(300, 200));
    second.panel.onUse = [&](const QUrl &url) { used.append(url); };
    QTest::mouseClick(second.canvas(), Qt::LeftButton, {}, second.at(0.5, 0.5));
    second.panel.useTapped();
    ASSERT_TRUE(waitFor([&] { return used.size() == 2; }));
    EXPECT_NE(used[0], used[1]);
    EXPECT_EQ(maskFiles().size(), 2);
}

TEST(WidgetMaskEditorPanel, AnUnwritableFolderShowsItsErrorAndAllowsAnotherTry)
{
    // A file where the masks folder should be.
    const QString folder = WidgetMaskFile::folder();
    QDir(folder).removeRecursively();
    TestEnvironment::writeFile(folder, "in the way");
    Painter p(source(64, 64));
    bool used = false;
    p.panel.onUse = [&](const QUrl &) { used = true; };
    QTest::mouseClick(p.canvas(), Qt::LeftButton, {}, p.at(0.5, 0.5));
    p.panel.useTapped();
    ASSERT_TRUE(waitFor([&] { return p.panel.useButton()->isEnabled(); }));
    EXPECT_FALSE(used);
    EXPECT_EQ(p.panel.errorText(), QStringLiteral("The folder for widget masks could not be created."));
    EXPECT_EQ(p.canvas()->strokes().size(), 1);
    QFile::remove(folder);
}
