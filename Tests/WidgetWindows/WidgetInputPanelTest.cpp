#include "WidgetWindows/WidgetInputPanel.h"

#include "Core/ScreenManager.h"
#include "UI/DesignCanvas.h"
#include "UI/PanelButton.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/WidgetMaskCanvas.h"
#include "WidgetWindows/WidgetMaskEditorPanel.h"
#include "WidgetWindows/WidgetPanelParts.h"
#include "WidgetWindowsFixtures.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>

#include <gtest/gtest.h>

using namespace WidgetWindowsFixtures;
using TestEnvironment::waitFor;
using Layout = WidgetInputPanel::Layout;

namespace {

WidgetInputCapabilities caps(bool prompt, bool mask, qint64 minImages, qint64 maxImages)
{
    WidgetInputCapabilities c;
    c.acceptsPrompt = prompt;
    c.acceptsMask = mask;
    c.minImages = minImages;
    c.maxImages = maxImages;
    return c;
}

const QUrl kSource = QUrl::fromLocalFile(QStringLiteral("/media/source.png"));

QImage sourceImage()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

} // namespace

TEST(WidgetInputPanel, ChoosesItsLayoutAndSizeFromTheCapabilities)
{
    struct Row {
        const char *name;
        WidgetInputCapabilities capabilities;
        Layout layout;
        QSizeF size;
    } rows[] = {
        {"one image, no mask", caps(true, false, 1, 1), Layout::imageText, {854, 788}},
        {"one image with mask", caps(true, true, 1, 1), Layout::imageMask, {1054, 788}},
        {"two images", caps(true, false, 2, 2), Layout::multipleImages, {1066, 788}},
        {"four images with mask", caps(false, true, 1, 4), Layout::multipleImages, {1066, 788}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(WidgetInputPanel::layoutFor(row.capabilities), row.layout) << row.name;
        EXPECT_EQ(WidgetInputPanel::designSize(row.layout), row.size) << row.name;
    }
}

TEST(WidgetInputPanel, RunNeedsAnAllowedImageCountAndAMaskOnlyWhereOneCanBeChosen)
{
    struct Row {
        const char *name;
        WidgetInputCapabilities capabilities;
        qsizetype count;
        bool hasMask;
        bool runs;
    } rows[] = {
        {"below the minimum", caps(true, false, 2, 4), 1, false, false},
        {"at the minimum", caps(true, false, 2, 4), 2, false, true},
        {"above the maximum", caps(true, false, 1, 2), 3, false, false},
        {"mask layout without mask", caps(true, true, 1, 1), 1, false, false},
        {"mask layout with mask", caps(true, true, 1, 1), 1, true, true},
        // The several-images layout has no mask controls: a mask cannot be asked for there.
        {"mask and several images", caps(true, true, 1, 4), 2, false, true},
    };
    for (const Row &row : rows)
        EXPECT_EQ(WidgetInputPanel::canRun(row.capabilities, row.count, row.hasMask), row.runs) << row.name;

    WidgetInputPanel panel(QStringLiteral("Blend"), kSource, sourceImage(), caps(true, true, 1, 4));
    EXPECT_TRUE(panel.runButton()->isEnabled());
}

TEST(WidgetInputPanel, BuildsTheInputWithATrimmedPromptOrNone)
{
    const QList<QUrl> media = urls({"a.png", "b.png"});
    const QUrl mask = QUrl::fromLocalFile(QStringLiteral("/masks/m.png"));
    WidgetTaskInput spaces = WidgetInputPanel::makeInput(caps(true, false, 1, 4), media, QStringLiteral("  \n "), {});
    EXPECT_EQ(spaces.prompt, QString());
    EXPECT_EQ(spaces.mediaURLs, media);
    EXPECT_EQ(spaces.usesMultipleImages, true);
    EXPECT_FALSE(spaces.usesMultipleVideos.has_value());

    WidgetTaskInput masked =
        WidgetInputPanel::makeInput(caps(false, true, 1, 1), media.mid(0, 1), QStringLiteral("ignored"), mask);
    EXPECT_FALSE(masked.prompt.has_value());
    EXPECT_EQ(masked.maskURL, mask);
    EXPECT_EQ(masked.usesMultipleImages, false);

    WidgetTaskInput trimmed =
        WidgetInputPanel::makeInput(caps(true, false, 1, 1), media.mid(0, 1), QStringLiteral("  make it blue\n"), {});
    EXPECT_EQ(trimmed.prompt, QStringLiteral("make it blue"));
}

TEST(WidgetInputPanel, AddsUpToTheRoomAndSaysWhenFilesWereLeftOut)
{
    FakePicker picker;
    WidgetInputPanel panel(QStringLiteral("Blend"), kSource, sourceImage(), caps(true, false, 2, 4));
    EXPECT_FALSE(panel.runButton()->isEnabled());
    EXPECT_EQ(panel.subtitleText(), QStringLiteral("Use up to four images. The first image is the base."));
    EXPECT_EQ(panel.hintText(), QStringLiteral("Images are sent from left to right · up to 4"));

    // The listed source counts as no new file.
    picker.answers = {{kSource}};
    panel.addImagesTapped();
    EXPECT_EQ(panel.mediaURLs().size(), 1);
    EXPECT_EQ(panel.errorText(), QString());

    picker.answers = {{kSource, urls({"b.png"})[0], urls({"c.png"})[0], urls({"d.png"})[0], urls({"e.png"})[0],
                       urls({"f.png"})[0]}};
    panel.addImagesTapped();
    ASSERT_EQ(picker.requests.size(), 2);
    EXPECT_TRUE(picker.requests[1].multiple);
    EXPECT_EQ(picker.requests[1].kind, WidgetFilePicker::Kind::images);
    EXPECT_EQ(panel.mediaURLs(), QList<QUrl>({kSource}) + urls({"b.png", "c.png", "d.png"}));
    EXPECT_EQ(panel.errorText(), QStringLiteral("A Widget accepts at most four images."));
    EXPECT_EQ(panel.countText(), QStringLiteral("4 / 4"));
    EXPECT_EQ(panel.addSlot(), nullptr);
    EXPECT_EQ(panel.hintText(), QStringLiteral("4 images maximum · remove one to add another"));
    EXPECT_TRUE(panel.runButton()->isEnabled());

    // Removing the base makes the next image the base.
    panel.removeImageTapped(0);
    EXPECT_EQ(panel.mediaURLs(), urls({"b.png", "c.png", "d.png"}));
    ASSERT_EQ(panel.badges().size(), 1);
    EXPECT_NE(panel.addSlot(), nullptr);
    // The error stays until an add that fits.
    EXPECT_EQ(panel.errorText(), QStringLiteral("A Widget accepts at most four images."));
    picker.answers = {{urls({"g.png"})[0]}};
    panel.addImagesTapped();
    EXPECT_EQ(panel.errorText(), QString());
}

TEST(WidgetInputPanel, TwoImageCommandsSpeakOfTwoImages)
{
    FakePicker picker;
    WidgetInputPanel exact(QStringLiteral("Swap"), kSource, sourceImage(), caps(false, false, 2, 2));
    EXPECT_EQ(exact.headingText(), QStringLiteral("Images"));
    EXPECT_EQ(exact.subtitleText(), QStringLiteral("Use two images. The first image is the base."));
    picker.answers = {urls({"b.png", "c.png"})};
    exact.addImagesTapped();
    EXPECT_EQ(exact.errorText(), QStringLiteral("This Widget accepts at most two images."));
    EXPECT_EQ(exact.hintText(), QStringLiteral("This Widget requires exactly two images."));

    WidgetInputPanel upToTwo(QStringLiteral("Swap"), kSource, sourceImage(), caps(true, false, 1, 2));
    EXPECT_EQ(upToTwo.subtitleText(), QStringLiteral("Use up to four images. The first image is the base."));
    ASSERT_EQ(upToTwo.removeButtons().size(), 1);
    EXPECT_FALSE(upToTwo.removeButtons()[0]->isEnabled());
    upToTwo.removeImageTapped(0);
    EXPECT_EQ(upToTwo.mediaURLs().size(), 1);
}

TEST(WidgetInputPanel, AMaskIsNeededInTheMaskLayoutAndClearedWithTheImage)
{
    FakePicker picker;
    WidgetInputPanel panel(QStringLiteral("Erase"), kSource, sourceImage(), caps(true, true, 1, 1));
    EXPECT_EQ(panel.headingText(), QStringLiteral("Image, prompt and mask"));
    EXPECT_FALSE(panel.runButton()->isEnabled());

    const QUrl mask = writeImage(QStringLiteral("mask.png"), {40, 30}, Qt::white);
    picker.answers = {{mask}};
    panel.uploadMaskTapped();
    EXPECT_EQ(picker.requests.last().kind, WidgetFilePicker::Kind::maskPNG);
    EXPECT_FALSE(picker.requests.last().multiple);
    EXPECT_EQ(panel.maskURL(), mask);
    EXPECT_EQ(panel.maskStatusText(), QStringLiteral("mask.png"));
    EXPECT_TRUE(panel.runButton()->isEnabled());
    EXPECT_TRUE(waitFor([&] { return !panel.maskPreviewImage().isNull(); }));

    // A cancelled dialog changes nothing; a new image clears the mask.
    panel.changeImageTapped();
    EXPECT_EQ(panel.maskURL(), mask);
    picker.answers = {urls({"other.png"})};
    panel.changeImageTapped();
    EXPECT_EQ(panel.mediaURLs(), urls({"other.png"}));
    EXPECT_FALSE(panel.maskURL().has_value());
    EXPECT_EQ(panel.maskStatusText(), QStringLiteral("No mask selected"));
    EXPECT_TRUE(panel.maskPreviewImage().isNull());
    EXPECT_FALSE(panel.runButton()->isEnabled());
}

TEST(WidgetInputPanel, DropsAMaskPreviewThatArrivesForAReplacedMask)
{
    FakePicker picker;
    WidgetInputPanel panel(QStringLiteral("Erase"), kSource, sourceImage(), caps(true, true, 1, 1));
    // The first mask decodes far slower than the second, so its preview comes back last.
    const QUrl slow = writeImage(QStringLiteral("slow.png"), {3000, 3000}, Qt::white);
    const QUrl fast = writeImage(QStringLiteral("fast.png"), {20, 10}, Qt::white);
    picker.answers = {{slow}, {fast}};
    panel.uploadMaskTapped();
    panel.uploadMaskTapped();
    ASSERT_TRUE(waitFor([&] { return !panel.maskPreviewImage().isNull(); }));
    waitFor([] { return false; }, 800);
    EXPECT_EQ(panel.maskPreviewImage().size(), QSize(20, 10));
}

TEST(WidgetInputPanel, ClosingCallsOnDismissOnceAndTakesThePainterWithIt)
{
    WidgetInputPanel panel(QStringLiteral("Erase"), kSource, sourceImage(), caps(true, true, 1, 1));
    int dismissed = 0;
    panel.onDismiss = [&] { ++dismissed; };
    panel.onSubmit = [](const WidgetTaskInput &) {};
    panel.show();

    panel.drawMaskTapped();
    QPointer<WidgetMaskEditorPanel> painter = panel.maskEditor();
    ASSERT_TRUE(painter);
    EXPECT_TRUE(painter->isVisible());
    EXPECT_EQ(painter->canvas()->pixelSize(), QSize(40, 30));
    // A second press raises the open painter instead of making another.
    panel.drawMaskTapped();
    EXPECT_EQ(panel.maskEditor(), painter.data());

    panel.close();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(panel.onDismiss);
    EXPECT_FALSE(panel.onSubmit);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(!painter || !painter->isVisible());
    panel.close();
    EXPECT_EQ(dismissed, 1);
}

TEST(WidgetInputPanel, RunClosesFirstThenHandsOverTheInput)
{
    WidgetInputPanel panel(QStringLiteral("Describe"), kSource, sourceImage(), caps(true, false, 1, 1));
    QStringList order;
    std::optional<WidgetTaskInput> received;
    panel.onDismiss = [&] { order.append(QStringLiteral("dismiss")); };
    panel.onSubmit = [&](const WidgetTaskInput &input) {
        order.append(QStringLiteral("submit"));
        received = input;
    };
    panel.promptField()->editor()->setPlainText(QStringLiteral("   "));
    panel.runTapped();
    EXPECT_EQ(order, QStringList({QStringLiteral("dismiss"), QStringLiteral("submit")}));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->prompt, QString());
    EXPECT_EQ(received->mediaURLs, QList<QUrl>({kSource}));
    EXPECT_EQ(received->usesMultipleImages, false);
}

TEST(WidgetInputPanel, DrawMaskWaitsForTheBaseImage)
{
    // The file does not exist, so the base never decodes.
    WidgetInputPanel panel(QStringLiteral("Erase"), kSource, std::nullopt, caps(true, true, 1, 1));
    panel.drawMaskTapped();
    EXPECT_EQ(panel.maskEditor(), nullptr);
    EXPECT_EQ(panel.errorText(), QStringLiteral("The source image is still loading."));
}

TEST(WidgetInputPanel, ScalesItsCanvasDownOnASmallScreen)
{
    WidgetInputPanel panel(QStringLiteral("Blend"), kSource, sourceImage(), caps(true, false, 1, 4));
    // A frame as the opener sets it on a screen whose visible frame is 900 × 600, smaller than the design.
    const QRectF frame = ScreenManager::centerFrame(WidgetInputPanel::designSize(Layout::multipleImages),
                                                    QRectF(0, 30, 900, 600));
    EXPECT_EQ(frame, QRectF(0, 30, 900, 600));
    panel.setGeometry(frame.toRect());
    panel.fitDesignRoot();
    const qreal s = std::min(900 / 1066.0, 600 / 788.0);
    EXPECT_NEAR(panel.designRoot()->scale(), s, 1e-9);
    const QRect canvas = panel.designRoot()->geometry();
    EXPECT_NEAR(canvas.width(), 1066 * s, 1);
    EXPECT_NEAR(canvas.height(), 600, 1);
    EXPECT_NEAR(canvas.x(), (900 - 1066 * s) / 2, 1);
    EXPECT_EQ(canvas.y(), 0);
    // Children sit at their design rectangles times s: Run at (828, 33, 206, 36) from the bottom.
    const QPoint run = panel.runButton()->mapTo(panel.designRoot(), QPoint(0, 0));
    EXPECT_NEAR(run.x(), 828 * s, 1.5);
    EXPECT_NEAR(run.y(), (788 - 33 - 36) * s, 1.5);
    EXPECT_NEAR(panel.runButton()->width(), 206 * s, 1.5);
}
