#include "Capture/CaptureEditorView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The window under the editor: counts the presses that would reach its drag-to-move.
class Host : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, Qt::red);
    g.setColorAt(1, Qt::blue);
    p.fillRect(image.rect(), g);
    return image;
}

struct Editor {
    explicit Editor(const QImage &image, std::optional<QRectF> displayRect = std::nullopt)
    {
        host.resize(800, 600);
        view = new CaptureEditorView(image, displayRect, &host);
        view->setGeometry(host.rect());
        view->onCancel = [this] { ++cancels; };
        view->onCapture = [this](const QImage &cut) { captures.append(cut); };
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    QWidget *child(const char *name) const { return view->findChild<QWidget *>(QString::fromLatin1(name)); }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    }
    Host host;
    CaptureEditorView *view = nullptr;
    int cancels = 0;
    QList<QImage> captures;
};

} // namespace

TEST(CaptureEditorView, StartsWithACentredSquareOf70PercentAndLaysOutItsBar)
{
    Editor e(gradient(4000, 3000));
    EXPECT_EQ(e.view->imageRect(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(e.view->pixelCrop(), QRect(950, 450, 2100, 2100));
    EXPECT_EQ(e.child("captureBar")->geometry(), QRect(227, 524, 346, 52));
    EXPECT_EQ(e.child("captureRatioList")->geometry(), QRect(235, 324, 132, 192));
    EXPECT_TRUE(e.child("captureRatioList")->isHidden());

    // The selection stays on the same part of the image when the editor resizes.
    const QRectF unit = e.view->unitSelection();
    e.view->resize(400, 600);
    EXPECT_EQ(e.view->unitSelection(), unit);
    EXPECT_EQ(e.view->pixelCrop(), QRect(950, 450, 2100, 2100));
    EXPECT_EQ(e.child("captureBar")->geometry(), QRect(27, 524, 346, 52));
}

TEST(CaptureEditorView, DrawsTheImageInItsDisplayRectangle)
{
    Editor e(gradient(400, 200), QRectF(100, 50, 300, 300));
    EXPECT_EQ(e.view->imageRect(), QRectF(100, 125, 300, 150));

    // An image rectangle of fractional points still gives the start square's exact pixels.
    Editor odd(gradient(4000, 3000), QRectF(12, 12, 876, 616));
    EXPECT_EQ(odd.view->pixelCrop(), QRect(950, 450, 2100, 2100));
}

TEST(CaptureEditorView, ClicksDrawsAndMovesTheSelection)
{
    Editor e(gradient(4000, 3000));
    const QRectF start = e.view->selection();

    QTest::mouseClick(e.view, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(e.view->selection(), start) << "a click without a drag keeps the selection";

    e.drag({60, 60}, {65, 62});
    EXPECT_EQ(e.view->selection(), QRectF(60, 60, 24, 24)) << "a fresh drag is at least 24 × 24";
    e.drag({700, 100}, {650, 40});
    EXPECT_EQ(e.view->selection(), QRectF(650, 40, 50, 60)) << "a drag up and left grows from its origin";

    e.view->setSelection(QRectF(300, 200, 200, 100));
    e.drag({400, 250}, {2000, 2000});
    EXPECT_EQ(e.view->selection(), QRectF(600, 500, 200, 100)) << "a move stops at the edge unshrunk";

    e.drag({799, 599}, {700, 550});
    EXPECT_EQ(e.view->selection(), QRectF(600, 500, 100, 50)) << "a corner handle resizes";
    EXPECT_EQ(e.host.presses, 0);
}

TEST(CaptureEditorView, RatiosLockTheSelectionUntilFreeIsPicked)
{
    Editor e(gradient(3000, 4000)); // portrait: the image covers (175, 0, 450, 600)
    e.view->pickRatio(CaptureRatio::sixteenNine);
    const QRectF wide = e.view->selection();
    EXPECT_NEAR(wide.width(), 0.7 * 450, 1e-9);
    EXPECT_NEAR(wide.width() / wide.height(), 16.0 / 9.0, 1e-9);
    EXPECT_NEAR(wide.center().x(), 400, 1e-9);
    EXPECT_NEAR(wide.center().y(), 300, 1e-9);

    const QPoint corner = wide.bottomRight().toPoint();
    e.drag(corner, corner + QPoint(-60, 40));
    EXPECT_NEAR(e.view->selection().width() / e.view->selection().height(), 16.0 / 9.0, 1e-9);

    e.view->pickRatio(CaptureRatio::free);
    const QRectF kept = e.view->selection();
    EXPECT_EQ(e.view->ratio(), CaptureRatio::free);
    e.drag(kept.bottomRight().toPoint(), kept.bottomRight().toPoint() + QPoint(0, 80));
    EXPECT_NEAR(e.view->selection().width(), kept.width(), 1);
    EXPECT_NEAR(e.view->selection().height(), kept.height() + 80, 1) << "free drags are no longer locked";
}

TEST(CaptureEditorView, RatioListPicksRowsByHeightAndClosesOnEscapeFirst)
{
    Editor e(gradient(800, 600));
    QWidget *dropdown = e.child("captureDropdown");
    QWidget *list = e.child("captureRatioList");
    struct Row {
        const char *name;
        int y;
        std::optional<CaptureRatio> picked;
    } rows[] = {
        {"above the rows", 5, std::nullopt},
        {"top of the first row", 6, CaptureRatio::free},
        {"bottom of the first row", 35, CaptureRatio::free},
        {"second row", 36, CaptureRatio::square},
        {"last row", 185, CaptureRatio::sixteenNine},
        {"below the rows", 186, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        e.view->pickRatio(CaptureRatio::threeFour);
        QTest::mouseClick(dropdown, Qt::LeftButton, {}, QPoint(20, 18));
        ASSERT_TRUE(e.view->isListOpen());
        ASSERT_TRUE(list->isVisible());
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(60, row.y));
        EXPECT_EQ(e.view->ratio(), row.picked.value_or(CaptureRatio::threeFour));
        EXPECT_EQ(e.view->isListOpen(), !row.picked.has_value());
        if (e.view->isListOpen())
            QTest::mouseClick(dropdown, Qt::LeftButton, {}, QPoint(20, 18));
    }

    QTest::mouseClick(dropdown, Qt::LeftButton, {}, QPoint(20, 18));
    QTest::keyClick(e.view, Qt::Key_Escape);
    EXPECT_FALSE(e.view->isListOpen());
    EXPECT_EQ(e.cancels, 0) << "the first Escape only closes the list";
    QTest::keyClick(e.view, Qt::Key_Escape);
    EXPECT_EQ(e.cancels, 1);

    QTest::mouseClick(dropdown, Qt::LeftButton, {}, QPoint(20, 18));
    QTest::mouseClick(e.view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(e.view->isListOpen()) << "a press on the editor closes the list";
    EXPECT_EQ(e.host.presses, 0);
}

TEST(CaptureEditorView, ButtonsActOnAReleaseInsideAndReturnCutsThePixelCrop)
{
    const QImage image = gradient(4000, 3000);
    Editor e(image);
    QWidget *capture = e.child("captureCapture");
    QWidget *cancel = e.child("captureCancel");

    QTest::mousePress(capture, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(capture, Qt::LeftButton, {}, QPoint(-20, 10));
    EXPECT_TRUE(e.captures.isEmpty()) << "a release outside the button does nothing";
    QTest::mouseClick(cancel, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(e.cancels, 1);

    // A press on the bar's background is the editor's, never the window's.
    QTest::mouseClick(e.child("captureBar"), Qt::LeftButton, {}, QPoint(148, 4));
    EXPECT_EQ(e.host.presses, 0);

    e.view->setSelection(QRectF(100.3, 50.7, 200.2, 100.2));
    const QRect crop = e.view->pixelCrop();
    EXPECT_EQ(crop, QRect(501, 253, 1002, 502));
    QTest::keyClick(e.view, Qt::Key_Return);
    ASSERT_EQ(e.captures.size(), 1);
    EXPECT_EQ(e.captures.first(), image.copy(crop));
    QTest::keyClick(e.view, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::mouseClick(capture, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(e.captures.size(), 3);
}
