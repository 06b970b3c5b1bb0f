#include "Inspect/ImageRevealView.h"
#include "Inspect/InspectImageViewport.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

QImage halves(const QSize &size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, x < size.width() / 2 ? left : right);
    return image;
}

QImage filled(const QSize &size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

void wheel(QWidget *target, QPointF position, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           QPoint pixels = QPoint())
{
    QWheelEvent event(position, target->mapToGlobal(position), pixels, angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void pinch(QWidget *target, qreal value)
{
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(10, 10),
                              QPointF(10, 10), QPointF(10, 10), value, QPointF());
    QApplication::sendEvent(target, &event);
}

void mouse(QWidget *target, QEvent::Type type, QPointF position, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(type, position, target->mapTo(target->window(), position), target->mapToGlobal(position),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QColor pixel(QWidget *widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point);
}

// A 400 × 300 pane holding an 800 × 600 image: fit 0.5.
struct Pane {
    Pane()
    {
        view.resize(400, 300);
        view.setImage(filled(QSize(800, 600), Qt::gray));
        view.onViewportChange = [this](const InspectViewportState &state) { reports.append(state); };
    }
    InspectImageViewport view;
    QList<InspectViewportState> reports;
};

} // namespace

TEST(InspectImageViewport, WheelZoomsAboutThePointerAtFitAndPansOnceZoomed)
{
    Pane pane;
    wheel(&pane.view, QPointF(300, 150), QPoint(0, 120));
    EXPECT_NEAR(pane.view.zoom(), 1.08, 1e-9);
    // The image point under the pointer stays there: x 300 was 0.75 of the image's width.
    const QRectF shown = pane.view.renderedRect();
    EXPECT_NEAR((300 - shown.left()) / shown.width(), 0.75, 1e-6);
    ASSERT_FALSE(pane.reports.isEmpty());

    // Zoomed in, the wheel pans instead.
    const qreal zoom = pane.view.zoom();
    const QPointF pan = pane.view.panOffset();
    wheel(&pane.view, QPointF(300, 150), QPoint(0, 120));
    EXPECT_DOUBLE_EQ(pane.view.zoom(), zoom);
    EXPECT_NE(pane.view.panOffset(), pan);

    // At fit a mostly sideways scroll changes nothing, yet still reports.
    Pane flat;
    wheel(&flat.view, QPointF(200, 150), QPoint(120, 30));
    EXPECT_DOUBLE_EQ(flat.view.zoom(), 1);
    EXPECT_EQ(flat.reports.size(), 1);
    wheel(&flat.view, QPointF(200, 150), QPoint(0, -120));
    EXPECT_DOUBLE_EQ(flat.view.zoom(), 1);
    // With Ctrl a sideways scroll zooms too (by its vertical part).
    wheel(&flat.view, QPointF(200, 150), QPoint(120, 60), Qt::ControlModifier);
    EXPECT_NEAR(flat.view.zoom(), std::pow(1.08, 0.5), 1e-9);
}

// A mouse wheel reports notches (120 each), a touchpad pixels: zoomed in, a notch moves the picture as far as the
// desktop scrolls a page for it, a touchpad pixel one point.
TEST(InspectImageViewport, AZoomedImagePansByTheScrollStepPerNotchAndByPixelsOnATouchpad)
{
    struct Case {
        const char *name;
        QPoint angle;
        QPoint pixels;
        QPointF moved;
    };
    const qreal notch = QApplication::wheelScrollLines() * InspectImageViewport::wheelLineStep;
    const Case cases[] = {
        {"one notch down", QPoint(0, -120), QPoint(), QPointF(0, -notch)},
        {"two notches up", QPoint(0, 240), QPoint(), QPointF(0, 2 * notch)},
        {"one notch sideways", QPoint(120, 0), QPoint(), QPointF(-notch, 0)},
        {"touchpad pixels", QPoint(0, -120), QPoint(3, -7), QPointF(-3, -7)},
    };
    for (const Case &c : cases) {
        Pane pane;
        pane.view.apply({10, {0.5, 0.5}}, false); // far larger than the pane: every move stays inside the limits
        const QPointF before = pane.view.panOffset();
        wheel(&pane.view, QPointF(200, 150), c.angle, Qt::NoModifier, c.pixels);
        EXPECT_EQ(pane.view.panOffset() - before, c.moved) << c.name;
        EXPECT_DOUBLE_EQ(pane.view.zoom(), 10) << c.name;
    }
}

TEST(InspectImageViewport, PinchDragAndDoubleClick)
{
    Pane pane;
    pinch(&pane.view, 1.0);
    EXPECT_DOUBLE_EQ(pane.view.zoom(), 2);
    pinch(&pane.view, 30);
    EXPECT_DOUBLE_EQ(pane.view.zoom(), 20);
    pinch(&pane.view, -0.99);
    EXPECT_DOUBLE_EQ(pane.view.zoom(), 1);

    pinch(&pane.view, 1.0);
    mouse(&pane.view, QEvent::MouseButtonPress, QPointF(200, 150));
    mouse(&pane.view, QEvent::MouseMove, QPointF(260, 100));
    EXPECT_EQ(pane.view.panOffset(), QPointF(60, -50)); // the image follows the pointer
    mouse(&pane.view, QEvent::MouseMove, QPointF(1000, 100));
    EXPECT_EQ(pane.view.panOffset(), QPointF(200, -50)); // kept inside: (800 − 400) ÷ 2
    EXPECT_NEAR(pane.view.normalizedCenter().x(), 0.25, 1e-9);
    mouse(&pane.view, QEvent::MouseButtonRelease, QPointF(1000, 100), Qt::NoButton);

    mouse(&pane.view, QEvent::MouseButtonDblClick, QPointF(200, 150));
    EXPECT_DOUBLE_EQ(pane.view.zoom(), 1);
    EXPECT_EQ(pane.view.panOffset(), QPointF());
    // Just above fit (under 1.01) a double click goes to actual size: 1 ÷ 0.5.
    pane.view.apply({1.005, {0.5, 0.5}}, false);
    mouse(&pane.view, QEvent::MouseButtonDblClick, QPointF(200, 150));
    EXPECT_DOUBLE_EQ(pane.view.zoom(), 2);
}

TEST(InspectImageViewport, AStateIsClampedWhenApplied)
{
    Pane pane;
    pane.view.apply({30, {5, 0.5}}, false);
    EXPECT_DOUBLE_EQ(pane.view.zoom(), 20);
    EXPECT_TRUE(pane.reports.isEmpty());
    // The centre beyond the image's right edge comes back to the farthest place the image allows.
    const qreal width = 800 * 0.5 * 20;
    EXPECT_NEAR(pane.view.normalizedCenter().x(), 0.5 + (width - 400) / 2 / width, 1e-9);
    pane.view.rotate(-1);
    EXPECT_EQ(pane.view.rotationQuarters(), 3);
    EXPECT_DOUBLE_EQ(pane.view.zoom(), 20);
}

TEST(InspectImageViewport, TheSameImageKeepsTheViewAndANewOneFits)
{
    Pane pane;
    const QImage image = *pane.view.image();
    pane.view.apply({4, {0.3, 0.4}}, false);
    pane.view.rotate(1);
    pane.view.flip(true);
    pane.view.setImage(image); // again, as a render after a file-size result does
    EXPECT_DOUBLE_EQ(pane.view.zoom(), 4);
    EXPECT_EQ(pane.view.rotationQuarters(), 1);

    pane.view.setImage(filled(QSize(800, 600), Qt::gray));
    EXPECT_DOUBLE_EQ(pane.view.zoom(), 1);
    EXPECT_EQ(pane.view.rotationQuarters(), 0);
    EXPECT_DOUBLE_EQ(pane.view.flipX(), -1); // a mirror stays for the next image
}

TEST(InspectImageViewport, LoadMarksFollowTheImageAndTheFailure)
{
    InspectImageViewport view;
    view.resize(400, 300);
    EXPECT_TRUE(view.isLoadingIndicatorShown());
    view.setLoadFailed(true);
    EXPECT_FALSE(view.isLoadingIndicatorShown());
    EXPECT_TRUE(view.isFailureMarkShown());
    view.setImage(filled(QSize(10, 10), Qt::red));
    EXPECT_FALSE(view.isFailureMarkShown());
    view.setImage(std::nullopt);
    view.setLoadFailed(false);
    view.setLoadingIndicatorEnabled(false);
    EXPECT_FALSE(view.isLoadingIndicatorShown());

    // Without an image the commands change nothing, but a pinch still moves the stored zoom.
    view.zoomIn();
    EXPECT_DOUBLE_EQ(view.zoom(), 1);
    pinch(&view, 1.0);
    EXPECT_DOUBLE_EQ(view.zoom(), 2);
    view.setImage(filled(QSize(10, 10), Qt::red));
    EXPECT_DOUBLE_EQ(view.zoom(), 1);
}

TEST(InspectImageViewport, TheMirrorActsBeforeTheTurn)
{
    InspectImageViewport view;
    view.resize(300, 300);
    view.setImage(halves(QSize(200, 100), Qt::red, Qt::blue));
    view.rotate(1);
    // Turned clockwise, the image's left half is at the top.
    EXPECT_EQ(pixel(&view, QPoint(150, 60)), QColor(Qt::red));
    EXPECT_EQ(pixel(&view, QPoint(150, 240)), QColor(Qt::blue));
    view.flip(true);
    // Mirrored in its own axes first, then turned: the right half (blue) now leads.
    EXPECT_EQ(pixel(&view, QPoint(150, 60)), QColor(Qt::blue));
    EXPECT_EQ(pixel(&view, QPoint(150, 240)), QColor(Qt::red));
}

TEST(InspectImageViewport, LargeImagesPaintFromTheirPyramid)
{
    InspectImageViewport view;
    view.resize(300, 200);
    view.setImage(halves(QSize(3000, 2000), Qt::red, Qt::blue));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.pyramidLevels() > 1; }));
    EXPECT_EQ(pixel(&view, QPoint(20, 100)), QColor(Qt::red));
    EXPECT_EQ(pixel(&view, QPoint(280, 100)), QColor(Qt::blue));
}

TEST(ImageRevealView, TheDividerRevealsTheSecondImageOnItsLeft)
{
    ImageRevealView view;
    view.resize(200, 100);
    view.setImages(filled(QSize(200, 100), Qt::red), filled(QSize(200, 100), Qt::blue), false);
    EXPECT_EQ(pixel(&view, QPoint(50, 50)), QColor(Qt::blue));
    EXPECT_EQ(pixel(&view, QPoint(150, 50)), QColor(Qt::red));

    mouse(&view, QEvent::MouseButtonPress, QPointF(150, 50));
    EXPECT_DOUBLE_EQ(view.fraction(), 0.75);
    EXPECT_EQ(pixel(&view, QPoint(140, 50)), QColor(Qt::blue));
    mouse(&view, QEvent::MouseMove, QPointF(-30, 50));
    EXPECT_DOUBLE_EQ(view.fraction(), 0);
    EXPECT_EQ(view.dividerFrame().x(), -1);
    EXPECT_EQ(pixel(&view, QPoint(10, 50)), QColor(Qt::red));
}

TEST(ImageRevealView, SidewaysTouchpadScrollsMoveTheDividerOnlyAtFit)
{
    ImageRevealView view;
    view.resize(200, 100);
    view.setImages(filled(QSize(200, 100), Qt::red), filled(QSize(200, 100), Qt::blue), false);
    wheel(&view, QPointF(100, 50), QPoint(), Qt::NoModifier, QPoint(20, 2));
    EXPECT_DOUBLE_EQ(view.fraction(), 0.6);
    // A plain mouse wheel never moves it.
    wheel(&view, QPointF(100, 50), QPoint(-120, 0));
    EXPECT_DOUBLE_EQ(view.fraction(), 0.6);
    // Zoomed in, the same touchpad movement pans both images together.
    view.viewport()->apply({1.5, {0.5, 0.5}}, true);
    wheel(&view, QPointF(100, 50), QPoint(), Qt::NoModifier, QPoint(-20, 2));
    EXPECT_DOUBLE_EQ(view.fraction(), 0.6);
    EXPECT_EQ(view.overlayViewport()->panOffset(), view.viewport()->panOffset());
    EXPECT_NE(view.viewport()->panOffset(), QPointF());
    EXPECT_DOUBLE_EQ(view.overlayViewport()->zoom(), 1.5);
}

TEST(ImageRevealView, AMissingSideShowsLoadingOrFailure)
{
    ImageRevealView view;
    view.resize(200, 100);
    view.setImages(filled(QSize(20, 10), Qt::red), std::nullopt, false);
    EXPECT_TRUE(view.isLoadingShown());
    EXPECT_TRUE(view.viewport()->isHidden());
    view.setImages(filled(QSize(20, 10), Qt::red), std::nullopt, true);
    EXPECT_FALSE(view.isLoadingShown());
    EXPECT_TRUE(view.isFailureShown());
}
