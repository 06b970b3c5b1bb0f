#include "Video/PassthroughVideoOverlay.h"

#include <gtest/gtest.h>

#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

using Gravity = PassthroughVideoOverlay::Gravity;

TEST(PassthroughVideoOverlayTest, PlacesFramesFittedOrFilledAndTurned)
{
    struct Row {
        const char *name;
        QSizeF frame;
        int rotation;
        Gravity gravity;
        QRectF expected;
    };
    const QRectF bounds(0, 0, 400, 300);
    const Row rows[] = {
        {"wide frame letter-boxed", QSizeF(1600, 900), 0, Gravity::fit, QRectF(0, 37.5, 400, 225)},
        {"wide frame cropped to fill", QSizeF(1600, 900), 0, Gravity::fill, QRectF(-66.67, 0, 533.33, 300)},
        {"quarter turn stands portrait", QSizeF(1600, 900), 90, Gravity::fit, QRectF(115.625, 0, 168.75, 300)},
        {"half turn keeps the shape", QSizeF(1600, 900), 180, Gravity::fit, QRectF(0, 37.5, 400, 225)},
        {"no frame size", QSizeF(), 0, Gravity::fit, QRectF()},
    };
    for (const Row &row : rows) {
        const QRectF rect = PassthroughVideoOverlay::targetRect(row.frame, row.rotation, bounds, row.gravity);
        EXPECT_NEAR(rect.x(), row.expected.x(), 0.01) << row.name;
        EXPECT_NEAR(rect.y(), row.expected.y(), 0.01) << row.name;
        EXPECT_NEAR(rect.width(), row.expected.width(), 0.01) << row.name;
        EXPECT_NEAR(rect.height(), row.expected.height(), 0.01) << row.name;
    }
}

TEST(PassthroughVideoOverlayTest, NeverTakesClicksAndShowsFramesUpright)
{
    QWidget pane;
    pane.resize(200, 100);
    auto *overlay = new PassthroughVideoOverlay(&pane);
    overlay->setGeometry(pane.rect());
    EXPECT_EQ(pane.childAt(50, 50), nullptr) << "clicks reach the pane underneath";

    QImage picture(40, 20, QImage::Format_RGBA8888);
    picture.fill(Qt::red);
    int arrived = 0;
    QObject::connect(overlay, &PassthroughVideoOverlay::frameArrived, [&arrived] { ++arrived; });
    overlay->videoSink()->setVideoFrame(QVideoFrame());
    EXPECT_EQ(arrived, 0) << "an empty frame is no frame";
    QVideoFrame frame(QVideoFrameFormat(picture.size(), QVideoFrameFormat::Format_RGBA8888));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < picture.height(); ++y)
        memcpy(frame.bits(0) + y * frame.bytesPerLine(0), picture.constScanLine(y), picture.bytesPerLine());
    frame.unmap();
    overlay->videoSink()->setVideoFrame(frame);
    EXPECT_EQ(arrived, 1);
    overlay->setRotation(-90);
    EXPECT_EQ(overlay->rotation(), 270);
    EXPECT_EQ(overlay->currentImage().size(), QSize(20, 40));
}
