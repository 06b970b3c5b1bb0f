#include "FakeImageSource.h"

#include "Core/LanguageService.h"
#include "Inspect/FilePlaceholderView.h"
#include "Inspect/ImageFilmstripView.h"
#include "Inspect/ImageInspectWindow.h"
#include "Inspect/InspectDocumentView.h"
#include "Inspect/InspectImageViewport.h"
#include "Inspect/ImageRevealView.h"
#include "Inspect/InspectChrome.h"
#include "Inspect/InspectClipboard.h"
#include "Support/TestEnvironment.h"
#include "UI/MediaDropCanvasView.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using Kind = FakeImageSource::Kind;
using Mode = ImageInspectSession::Mode;

namespace {

QUrl file(int i)
{
    return QUrl::fromLocalFile(QStringLiteral("/pictures/%1.png").arg(i));
}

QList<MediaInfo> images(int count)
{
    QList<MediaInfo> list;
    for (int i = 0; i < count; ++i)
        list.append(MediaInfo(file(i), true, MediaInfo::Kind::image));
    return list;
}

QImage picture(int w, int h, QColor color = Qt::gray)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

struct Inspector {
    Inspector()
        : state(std::make_shared<FakeImageSource::State>())
        , window(std::make_unique<FakeImageSource>(state),
                 ImageInspectWindow::Actions([this](const MediaInfo &info) { videos.append(info); },
                                             [](const MediaInfo &) {}, [](const QUrl &) {},
                                             DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {})))
    {
        window.onClose = [this] { ++closes; };
        window.openExternally = [this](const QUrl &url) { opened.append(url); };
        window.revealFiles = [this](const QStringList &paths) { revealed += paths; };
    }
    void show(const QList<MediaInfo> &infos, int focused = 0, std::optional<Mode> mode = std::nullopt)
    {
        window.show(infos, QList<std::optional<LoadedMedia>>(infos.size()), focused, mode);
    }
    std::shared_ptr<FakeImageSource::State> state;
    ImageInspectWindow window;
    int closes = 0;
    QList<MediaInfo> videos;
    QList<QUrl> opened;
    QStringList revealed;
};

} // namespace

TEST(ImageInspectWindow, ShownItemsLoadInFullAndTheOthersAsPreviews)
{
    Inspector inspector;
    inspector.show(images(3), 1);
    const auto &s = *inspector.state;
    EXPECT_EQ(s.count(Kind::preview, file(0)), 1);
    EXPECT_EQ(s.count(Kind::preview, file(2)), 1);
    EXPECT_EQ(s.count(Kind::full, file(1)), 1);
    EXPECT_EQ(s.count(Kind::full, file(0)), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.count(Kind::fileSize, file(i)), 1) << i;
        EXPECT_EQ(s.count(Kind::metadata, file(i)), 1) << i;
    }

    Inspector compare;
    compare.show(images(3), 0, Mode::compare);
    compare.window.activateCompare(ImageInspectSession::ComparisonStyle::sideBySide);
    compare.window.compareFocusedWith(2);
    EXPECT_EQ(compare.state->count(Kind::full, file(2)), 1);
    EXPECT_EQ(compare.state->count(Kind::preview, file(2)), 1); // not shown when the session began
}

// A request of a hundred items: the focused one and the first step load at once, the others a step per turn of the
// event loop, every one of them once; the filmstrip makes its tiles the same way, from the start of the row, and a
// selection far along the row is revealed once its tile is there.
TEST(ImageInspectWindow, AHundredItemsOpenInSteps)
{
    constexpr int count = 100;
    constexpr int focused = 90;
    Inspector inspector;
    inspector.window.resize(1200, 800);
    inspector.show(images(count), focused);
    const auto &s = *inspector.state;
    EXPECT_EQ(s.count(Kind::full, file(focused)), 1);
    EXPECT_EQ(s.count(Kind::preview, file(focused)), 1) << "the shown item is the first to load";
    EXPECT_EQ(s.count(Kind::preview, file(count - 1)), 0) << "the last items wait for a later turn";
    ImageFilmstripView *strip = inspector.window.filmstrip();
    EXPECT_GT(strip->items().size(), 0);
    EXPECT_LE(strip->items().size(), ImageFilmstripView::tilesPerStep);

    ASSERT_TRUE(TestEnvironment::waitFor([&] { return strip->items().size() == count; }));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return s.count(Kind::preview, file(count - 1)) == 1; }));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(s.count(Kind::preview, file(i)), 1) << i;
        EXPECT_EQ(s.count(Kind::fileSize, file(i)), 1) << i;
    }
    const std::optional<QRect> tile = strip->screenFrame(focused);
    ASSERT_TRUE(tile.has_value());
    const QRect row(strip->mapToGlobal(QPoint(0, 0)), strip->size());
    EXPECT_TRUE(row.contains(*tile)) << "the focused item's tile is scrolled into view";

    // A new session before the steps end: the old one's remaining loads are never asked for.
    Inspector replaced;
    replaced.show(images(count), 0);
    replaced.show({MediaInfo(QUrl::fromLocalFile(QStringLiteral("/other/a.png")), true, MediaInfo::Kind::image)}, 0);
    QTest::qWait(200);
    EXPECT_EQ(replaced.state->count(Kind::preview, file(count - 1)), 0);
}

TEST(ImageInspectWindow, PreviewThenFullResolutionAndTheFitOnlyOutsideCompare)
{
    Inspector inspector;
    inspector.show(images(2), 0);
    auto &s = *inspector.state;
    ASSERT_TRUE(s.complete(Kind::preview, file(0), picture(80, 60)));
    EXPECT_EQ(inspector.window.primaryViewport()->image()->width(), 80);
    EXPECT_FALSE(inspector.window.fittedImageSize()); // a preview does not size the window
    // A 96-dpi file: the window fits its size in points, the information gives its pixels.
    QImage dense = picture(300, 200);
    dense.setDevicePixelRatio(96.0 / 72);
    ASSERT_TRUE(s.complete(Kind::full, file(0), dense));
    EXPECT_EQ(inspector.window.primaryViewport()->image()->width(), 300);
    EXPECT_EQ(inspector.window.fittedImageSize(), QSizeF(225, 150));
    EXPECT_EQ(inspector.window.aspectRatio(), QSizeF(225, 150));
    EXPECT_EQ(inspector.window.session()->infos[0].dimensions, QSizeF(300, 200));

    // A full-resolution image that arrives in compare mode leaves the window's size alone.
    Inspector compare;
    compare.show(images(2), 0, Mode::compare);
    ASSERT_TRUE(compare.state->complete(Kind::full, file(0), picture(400, 100)));
    EXPECT_FALSE(compare.window.fittedImageSize());
    EXPECT_EQ(compare.window.primaryViewport()->image()->width(), 400);
    EXPECT_TRUE(compare.window.secondaryViewport()->isLoadingIndicatorShown());
}

TEST(ImageInspectWindow, ResultsOfAReplacedSessionAreDropped)
{
    Inspector inspector;
    inspector.show(images(1), 0);
    QList<MediaInfo> other = {MediaInfo(QUrl::fromLocalFile("/other.png"), true, MediaInfo::Kind::image)};
    inspector.show(other, 0);
    ASSERT_TRUE(inspector.state->complete(Kind::full, file(0), picture(50, 50)));
    ASSERT_TRUE(inspector.state->complete(Kind::fileSize, file(0), std::nullopt, 99));
    EXPECT_FALSE(inspector.window.primaryViewport()->hasImage());
    EXPECT_FALSE(inspector.window.fittedImageSize());
    EXPECT_FALSE(inspector.window.session()->infos[0].fileSize);
}

TEST(ImageInspectWindow, FailedLoadsMarkTheItemAndKeepAPreview)
{
    Inspector inspector;
    inspector.show(images(2), 0);
    auto &s = *inspector.state;
    ASSERT_TRUE(s.complete(Kind::preview, file(1), std::nullopt));
    EXPECT_TRUE(inspector.window.session()->failedIndices.contains(1));
    ASSERT_TRUE(s.complete(Kind::preview, file(0), picture(80, 60)));
    ASSERT_TRUE(s.complete(Kind::full, file(0), std::nullopt));
    EXPECT_TRUE(inspector.window.session()->failedIndices.contains(0));
    EXPECT_TRUE(inspector.window.primaryViewport()->hasImage()); // the preview stays
    EXPECT_FALSE(inspector.window.primaryViewport()->isFailureMarkShown());

    inspector.window.navigate(1);
    EXPECT_TRUE(inspector.window.primaryViewport()->isFailureMarkShown());
    ASSERT_TRUE(s.complete(Kind::full, file(1), picture(10, 10)));
    EXPECT_FALSE(inspector.window.session()->failedIndices.contains(1));
    EXPECT_FALSE(inspector.window.primaryViewport()->isFailureMarkShown());
}

// A drawing the picture helper could not draw says why in words under the mark, in the user's language: one too
// large to read says its size and the limit, and one drawn without a picture inside it says so under the picture.
TEST(ImageInspectWindow, AFailedDrawingSaysWhy)
{
    Inspector inspector;
    inspector.show(images(4), 0);
    auto &s = *inspector.state;
    s.refusals.insert(file(0), PictureHelper::Refusal::tooComplex);
    s.refusals.insert(file(1), PictureHelper::Refusal::helperMissing);
    s.refusals.insert(file(2), PictureHelper::Refusal::tooLarge);
    ASSERT_TRUE(s.complete(Kind::full, file(0), std::nullopt));
    EXPECT_TRUE(inspector.window.primaryViewport()->isFailureMarkShown());
    EXPECT_EQ(inspector.window.primaryViewport()->failureReason(),
        LanguageService::tr("This drawing is too complex to show"));

    inspector.window.navigate(1);
    ASSERT_TRUE(s.complete(Kind::full, file(1), std::nullopt));
    EXPECT_EQ(inspector.window.primaryViewport()->failureReason(),
        LanguageService::tr("The picture helper is missing: reinstall Tobrel"));
    // Drawn after all: no word stays.
    ASSERT_TRUE(s.complete(Kind::preview, file(1), picture(10, 10)));
    EXPECT_FALSE(inspector.window.primaryViewport()->isFailureMarkShown());
    EXPECT_TRUE(inspector.window.primaryViewport()->note().isEmpty());

    inspector.window.navigate(1);
    ASSERT_TRUE(s.complete(Kind::full, file(2), std::nullopt));
    EXPECT_EQ(inspector.window.primaryViewport()->failureReason(),
              LanguageService::tr("Drawings larger than %@ are not read").replace(QStringLiteral("%@"), "67.1 MB"));
    ASSERT_TRUE(s.complete(Kind::fileSize, file(2), std::nullopt, 70200000));
    QString sized = LanguageService::tr("This drawing is %@: drawings larger than %@ are not read");
    sized.replace(sized.indexOf(QStringLiteral("%@")), 2, QStringLiteral("70.2 MB"));
    EXPECT_EQ(inspector.window.primaryViewport()->failureReason(), sized.replace(QStringLiteral("%@"), "67.1 MB"));

    inspector.window.navigate(1);
    QImage leftOut = picture(40, 30);
    leftOut.setText(QString::fromLatin1(PictureHelper::leftOutFormatKey), QStringLiteral("1"));
    ASSERT_TRUE(s.complete(Kind::full, file(3), leftOut));
    EXPECT_FALSE(inspector.window.primaryViewport()->isFailureMarkShown());
    EXPECT_EQ(inspector.window.primaryViewport()->note(),
              LanguageService::tr("A picture embedded in this drawing is left out: its format is not drawn."));
    inspector.window.navigate(-2);
    EXPECT_TRUE(inspector.window.primaryViewport()->note().isEmpty()) << "another picture says nothing of it";
}

TEST(ImageInspectWindow, ALaterFileSizeDoesNotUndoTheUsersZoom)
{
    Inspector inspector;
    inspector.show(images(1), 0);
    ASSERT_TRUE(inspector.state->complete(Kind::full, file(0), picture(600, 400)));
    InspectImageViewport *pane = inspector.window.primaryViewport();
    pane->apply({3, {0.4, 0.6}}, true);
    pane->rotate(1);
    ASSERT_TRUE(inspector.state->complete(Kind::fileSize, file(0), std::nullopt, 1234));
    ASSERT_TRUE(inspector.state->complete(Kind::metadata, file(0)));
    EXPECT_EQ(inspector.window.session()->infos[0].fileSize, 1234);
    EXPECT_DOUBLE_EQ(pane->zoom(), 3);
    EXPECT_EQ(pane->rotationQuarters(), 1);
}

TEST(ImageInspectWindow, AnAddedItemsFirstPictureIsTheLoadersPreview)
{
    Inspector inspector;
    inspector.show(images(1), 0);
    inspector.window.appendImage(MediaInfo(file(7), true, MediaInfo::Kind::image));
    EXPECT_EQ(inspector.window.session()->focusedIndex, 1);
    EXPECT_EQ(inspector.window.session()->mode, Mode::browse);
    // Nothing was read here: the picture arrives from the loader.
    EXPECT_FALSE(inspector.window.primaryViewport()->hasImage());
    EXPECT_EQ(inspector.state->count(Kind::preview, file(7)), 1);
    EXPECT_EQ(inspector.state->count(Kind::full, file(7)), 1);
    ASSERT_TRUE(inspector.state->complete(Kind::full, file(7), picture(90, 90, Qt::red)));
    // A preview that comes after the full picture does not replace it.
    ASSERT_TRUE(inspector.state->complete(Kind::preview, file(7), picture(9, 9)));
    EXPECT_EQ(inspector.window.primaryViewport()->image()->width(), 90);
}

TEST(ImageInspectWindow, DroppedItemsGoWhereTheirKindBelongs)
{
    const QString folder = TestEnvironment::makeFolder("drops");
    const QString archive = TestEnvironment::writeFile(folder + "/bundle.zip", "zip");
    const QString image = TestEnvironment::writeFile(folder + "/photo.png", "png");

    Inspector inspector;
    inspector.show(images(2), 0);
    inspector.window.handleDroppedResource(QUrl::fromLocalFile(image), QPointF(50, 50));
    EXPECT_EQ(inspector.window.session()->infos.size(), 3);
    EXPECT_EQ(inspector.window.session()->focusedIndex, 2);
    // Pictures that only the program's own decoders read join too, not only what Qt's plug-ins know.
    for (const char *name : {"shot.heic", "frame.avif", "camera.dng"}) {
        const QString path = TestEnvironment::writeFile(folder + u'/' + QLatin1String(name), "x");
        inspector.window.handleDroppedResource(QUrl::fromLocalFile(path), QPointF(50, 50));
        EXPECT_EQ(inspector.window.session()->infos.last().url(), QUrl::fromLocalFile(path)) << name;
    }
    inspector.show(images(2), 0);

    QList<MediaInfo> &videos = inspector.videos;
    inspector.window.handleDroppedResource(QUrl("https://example.com/clip.mp4"), QPointF());
    ASSERT_EQ(videos.size(), 1);

    // A remote file of another kind goes to the desktop's opener (web addresses only).
    inspector.window.handleDroppedResource(QUrl("https://example.com/tool.zip"), QPointF());
    EXPECT_EQ(inspector.opened, QList<QUrl>{QUrl("https://example.com/tool.zip")});
    inspector.show(images(2), 0);

    // A local one is revealed; the window closes itself without reporting a close.
    inspector.window.handleDroppedResource(QUrl::fromLocalFile(archive), QPointF());
    EXPECT_EQ(inspector.revealed, QStringList{archive});
    EXPECT_EQ(inspector.closes, 0);
    EXPECT_FALSE(inspector.window.session());
}

TEST(ImageInspectWindow, EachCloseIsReportedOnce)
{
    Inspector inspector;
    inspector.show(images(1), 0);
    inspector.window.closeFromCommand();
    EXPECT_EQ(inspector.closes, 1);
    EXPECT_FALSE(inspector.window.isVisible());
    EXPECT_TRUE(inspector.window.session()); // only hidden, kept for the next show

    inspector.show(images(1), 0);
    inspector.window.close(); // a close from the window manager
    EXPECT_EQ(inspector.closes, 2);
    EXPECT_FALSE(inspector.window.session());
}

// A closed window's pictures are let go by the window and by the loader's cache, whichever way it closes: the
// window stays made for the next press, and a 50-megapixel picture is 200 MB.
TEST(ImageInspectWindow, ClosingLetsGoOfTheShownPictures)
{
    const std::pair<const char *, std::function<void(ImageInspectWindow &)>> closes[] = {
        {"close button or Escape", [](ImageInspectWindow &window) { window.closeFromCommand(); }},
        {"window manager", [](ImageInspectWindow &window) { window.close(); }},
    };
    for (const auto &[name, close] : closes) {
        SCOPED_TRACE(name);
        Inspector inspector;
        inspector.show(images(2), 0);
        ASSERT_TRUE(inspector.state->complete(Kind::full, file(0), picture(1200, 800)));
        auto *filmstrip = inspector.window.findChild<ImageFilmstripView *>();
        ASSERT_TRUE(filmstrip);
        const auto viewports = inspector.window.findChildren<InspectImageViewport *>();
        ASSERT_FALSE(viewports.isEmpty());
        EXPECT_TRUE(std::any_of(viewports.begin(), viewports.end(), [](auto *pane) { return pane->image().has_value(); }));

        close(inspector.window);
        EXPECT_EQ(inspector.state->released, (QList<QUrl>{file(0), file(1)}));
        EXPECT_TRUE(std::none_of(viewports.begin(), viewports.end(), [](auto *pane) { return pane->image().has_value(); }));
    }
}

TEST(ImageInspectWindow, EscapeStepsBackOneLevelAtATime)
{
    Inspector inspector;
    inspector.show(images(3), 0, Mode::compare);
    inspector.window.toggleInfo();
    QTest::keyClick(&inspector.window, Qt::Key_Escape);
    EXPECT_EQ(inspector.window.session()->mode, Mode::browse);
    EXPECT_TRUE(inspector.window.isInfoVisible());
    QTest::keyClick(&inspector.window, Qt::Key_Escape);
    EXPECT_FALSE(inspector.window.isInfoVisible());
    EXPECT_EQ(inspector.closes, 0);
    QTest::keyClick(&inspector.window, Qt::Key_Escape);
    EXPECT_EQ(inspector.closes, 1);
}

TEST(ImageInspectWindow, TheWindowTakesItsKeysBeforeAFocusedTextViewAndTheMenus)
{
    Inspector inspector;
    QList<MediaInfo> items = images(1);
    items.append(MediaInfo(QUrl::fromLocalFile("/clip.mp4"), true, MediaInfo::Kind::video));
    inspector.show(items, 0);
    ASSERT_TRUE(inspector.state->complete(Kind::full, file(0), picture(600, 400)));
    int menuCloses = 0;
    auto *menuClose = new QAction(&inspector.window);
    menuClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    menuClose->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(menuClose, &QAction::triggered, [&menuCloses] { ++menuCloses; });
    inspector.window.addAction(menuClose);

    // A text view of the window holds the focus (the document view's keys are tried on the desktop).
    auto *editor = new QLineEdit(inspector.window.canvas());
    editor->show();
    inspector.window.activateWindow();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(inspector.window.primaryViewport()->zoom(), 1.25);
    EXPECT_TRUE(editor->text().isEmpty());
    QTest::keyClick(editor, Qt::Key_Right);
    EXPECT_EQ(inspector.window.session()->focusedIndex, 1);
    // Over an item that is no image the plain keys are the text view's again.
    QTest::keyClick(editor, Qt::Key_0);
    EXPECT_EQ(editor->text(), "0");
    QTest::keyClick(editor, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(inspector.closes, 1);
    EXPECT_EQ(menuCloses, 0);
}

TEST(ImageInspectWindow, PasteTakesImageDataAsAPrivateFileAndLeavesOtherTextAlone)
{
    Inspector inspector;
    inspector.show(images(1), 0);
    auto *data = new QMimeData;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture(12, 8, Qt::green).save(&buffer, "PNG");
    data->setData("image/png", png);
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(inspector.window.pasteRemoteImageFromClipboard());
    ASSERT_EQ(inspector.window.session()->infos.size(), 2);
    const QString path = inspector.window.session()->infos[1].url().toLocalFile();
    EXPECT_TRUE(path.contains("/TobrelClipboard/clipboard-")) << path.toStdString();
    EXPECT_TRUE(path.endsWith(".png"));
    EXPECT_EQ(QImage(path).size(), QSize(12, 8));

    // A local path in text is not this road's; a remote image address is.
    QGuiApplication::clipboard()->setText(QStringLiteral("/pictures/0.png and more"));
    EXPECT_FALSE(inspector.window.pasteRemoteImageFromClipboard());
    EXPECT_TRUE(inspector.window.pasteRemoteImage(QStringLiteral("see https://example.com/cat.png")));
    EXPECT_EQ(inspector.window.session()->infos.last().url(), QUrl("https://example.com/cat.png"));
    EXPECT_FALSE(inspector.window.session()->infos.last().isLocal());
}

TEST(ImageInspectWindow, SideBySidePanesFollowEachOtherAndGesturesReachThePaneUnderThePointer)
{
    Inspector inspector;
    inspector.show(images(2), 0, Mode::compare);
    inspector.window.resize(1554, 1012);
    ASSERT_TRUE(inspector.state->complete(Kind::full, file(0), picture(4000, 3000)));
    ASSERT_TRUE(inspector.state->complete(Kind::full, file(1), picture(1000, 750)));
    InspectImageViewport *left = inspector.window.primaryViewport();
    InspectImageViewport *right = inspector.window.secondaryViewport();
    EXPECT_EQ(left->geometry(), QRect(8, 12, 768, 988));

    left->apply({2, {0.3, 0.4}}, true);
    EXPECT_DOUBLE_EQ(right->zoom(), 2);
    EXPECT_NEAR(right->normalizedCenter().x(), left->normalizedCenter().x(), 1e-9);

    // A pinch over the right pane goes to it; over the gap between the panes it is taken and does nothing.
    auto pinchAt = [&](QPoint canvasPoint, qreal value) {
        const QPointF global = inspector.window.canvas()->mapToGlobal(QPointF(canvasPoint));
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                                  QPointF(canvasPoint), QPointF(canvasPoint), global, value, QPointF());
        QApplication::sendEvent(inspector.window.canvas(), &event);
    };
    pinchAt(QPoint(1000, 500), 0.5);
    EXPECT_DOUBLE_EQ(right->zoom(), 3);
    EXPECT_DOUBLE_EQ(left->zoom(), 3);
    pinchAt(QPoint(777, 500), 0.5);
    EXPECT_DOUBLE_EQ(left->zoom(), 3);

    // A turn acts on the active (right) pane only.
    QTest::keyClick(&inspector.window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(right->rotationQuarters(), 1);
    EXPECT_EQ(left->rotationQuarters(), 0);
    EXPECT_EQ(inspector.window.currentActionImage()->size(), QSize(750, 1000));

    // A click on the left pane makes it the active side; the right one dims.
    QTest::mouseClick(left, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(inspector.window.session()->activeCompareSlot, 0);
    EXPECT_TRUE(right->isCompareDimmed());
    EXPECT_FALSE(left->isCompareDimmed());
}

TEST(ImageInspectWindow, TheSliderShowsThePairAndTurnsBothImages)
{
    Inspector inspector;
    inspector.show(images(2), 0, Mode::compare);
    inspector.window.activateCompare(ImageInspectSession::ComparisonStyle::slider);
    ASSERT_TRUE(inspector.state->complete(Kind::full, file(0), picture(400, 300, Qt::red)));
    EXPECT_TRUE(inspector.window.sliderViewport()->isLoadingShown());
    ASSERT_TRUE(inspector.state->complete(Kind::full, file(1), picture(400, 300, Qt::blue)));
    EXPECT_FALSE(inspector.window.sliderViewport()->isHidden());
    EXPECT_TRUE(inspector.window.primaryViewport()->isHidden());
    QTest::keyClick(&inspector.window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(inspector.window.sliderViewport()->viewport()->rotationQuarters(), 3);
    EXPECT_EQ(inspector.window.sliderViewport()->overlayViewport()->rotationQuarters(), 3);
}

TEST(ImageInspectWindow, TheChromeHidesWhenThePointerLeavesTheImageAndReturnsOverIt)
{
    qputenv("TOBREL_REDUCE_MOTION", "1");
    Inspector inspector;
    inspector.show(images(1), 0);
    inspector.window.resize(1554, 1012);
    const QPointF overImage(700, 500);
    inspector.window.handleAutoHideMouse(overImage);
    EXPECT_FALSE(inspector.window.chromeIsHidden());
    EXPECT_TRUE(inspector.window.isAutoHidePending());
    inspector.window.handleAutoHideMouse(QPointF(3, 3)); // the margin outside the canvas rectangle
    EXPECT_TRUE(inspector.window.chromeIsHidden());
    EXPECT_TRUE(inspector.window.toolbarBar()->isHidden());
    EXPECT_FALSE(inspector.window.isAutoHidePending());
    inspector.window.handleAutoHideMouse(overImage);
    EXPECT_FALSE(inspector.window.toolbarBar()->isHidden());

    // Turned off, nothing hides it; the buttons stay for images only.
    inspector.window.setAutoHideChromeEnabled(false);
    inspector.window.handleAutoHideMouse(QPointF(3, 3));
    EXPECT_FALSE(inspector.window.chromeIsHidden());
    qunsetenv("TOBREL_REDUCE_MOTION");
}

TEST(ImageInspectWindow, AnOpenMenuAndThePointerOnTheToolbarHoldTheChrome)
{
    qputenv("TOBREL_REDUCE_MOTION", "1");
    Inspector inspector;
    inspector.show(images(2), 0);
    inspector.window.resize(1554, 1012);
    const QPointF overImage(700, 500);
    const QPointF outside(3, 3);
    const QPointF onToolbar = QRectF(inspector.window.toolbarBar()->geometry()).center();

    // Coming from the image to rest on the toolbar cancels the hide; moving on over the image schedules it again.
    inspector.window.handleAutoHideMouse(overImage);
    EXPECT_TRUE(inspector.window.isAutoHidePending());
    inspector.window.handleAutoHideMouse(onToolbar);
    EXPECT_FALSE(inspector.window.chromeIsHidden());
    EXPECT_FALSE(inspector.window.isAutoHidePending());
    inspector.window.handleAutoHideMouse(overImage);
    EXPECT_TRUE(inspector.window.isAutoHidePending());

    // The "More" menu holds it wherever the pointer goes (into the menu, out of the window) until it closes.
    inspector.window.actionsTapped();
    ASSERT_TRUE(inspector.window.actionsPanel());
    EXPECT_TRUE(inspector.window.isActionMenuShown());
    EXPECT_FALSE(inspector.window.isAutoHidePending());
    inspector.window.handleAutoHideMouse(outside);
    inspector.window.hideChrome(true);
    EXPECT_FALSE(inspector.window.chromeIsHidden());
    EXPECT_FALSE(inspector.window.toolbarBar()->isHidden());
    EXPECT_FALSE(inspector.window.isAutoHidePending());
    inspector.window.actionsPanel()->dismissChain();
    EXPECT_FALSE(inspector.window.isActionMenuShown());
    inspector.window.handleAutoHideMouse(outside);
    EXPECT_TRUE(inspector.window.chromeIsHidden());
    qunsetenv("TOBREL_REDUCE_MOTION");
}

// The toolbar fades through an opacity effect; a second effect inside it (the press feedback) is drawn by Qt in the
// wrong place or not at all, so the buttons draw their press themselves.
TEST(ImageInspectWindow, ToolbarButtonsDrawTheirPressFeedbackThemselves)
{
    Inspector inspector;
    inspector.show(images(2), 0);
    for (InspectToolbarButton *button : inspector.window.toolbarButtons()) {
        QTest::mousePress(button, Qt::LeftButton);
        // The press scale follows the clock, so it is read before the release runs the button's action, which may
        // take longer than the whole press on a slow machine.
        QElapsedTimer pressed;
        pressed.start();
        bool dipped = false;
        while (!dipped && pressed.elapsed() < 2000) {
            dipped = button->pressScale() < 0.95;
            QThread::usleep(500);
        }
        EXPECT_TRUE(dipped) << button->toolTip().toStdString();
        QTest::mouseRelease(button, Qt::LeftButton);
        EXPECT_EQ(button->graphicsEffect(), nullptr) << button->toolTip().toStdString();
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return button->pressScale() == 1; }, 2000));
    }
}

TEST(ImageInspectWindow, ModeButtonsFollowTheSession)
{
    Inspector inspector;
    QList<MediaInfo> items = images(1);
    items.append(MediaInfo(QUrl::fromLocalFile("/doc.pdf"), true, MediaInfo::Kind::pdf));
    inspector.show(items, 0);
    const QList<InspectToolbarButton *> buttons = inspector.window.toolbarButtons();
    EXPECT_TRUE(buttons[0]->isEnabled());
    EXPECT_TRUE(buttons[0]->isActive());
    EXPECT_FALSE(buttons[1]->isEnabled()); // one image and a document: nothing to compare
    EXPECT_FALSE(buttons[2]->isEnabled());
    inspector.window.focus(1);
    EXPECT_TRUE(buttons[0]->isHidden()); // a document hides the image tools
    ASSERT_TRUE(inspector.window.documentView());
    EXPECT_FALSE(inspector.window.documentView()->isHidden());
    EXPECT_TRUE(inspector.window.filePlaceholder()->isHidden());
    inspector.window.focus(0);
    EXPECT_TRUE(inspector.window.documentView()->isHidden());
}

TEST(ImageInspectWindow, ClipboardTextFallsBackToTheFirstURL)
{
    auto *data = new QMimeData;
    data->setText(QString());
    data->setUrls({QUrl("https://example.com/a.png"), QUrl("https://example.com/b.png")});
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_EQ(ImageInspectWindow::clipboardText(), "https://example.com/a.png");
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    EXPECT_FALSE(ImageInspectWindow::clipboardText());
    QGuiApplication::clipboard()->setText(QStringLiteral("  spaced  "));
    EXPECT_EQ(ImageInspectWindow::clipboardText(), "  spaced  ");
}
