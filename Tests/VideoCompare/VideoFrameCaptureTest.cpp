#include "FakeVideoPane.h"
#include "IgnoredVideoActions.h"
#include "VideoClips.h"

#include "Capture/CaptureEditorView.h"
#include "Capture/CaptureOutput.h"
#include "Support/TestEnvironment.h"
#include "UI/InspectToastWindow.h"
#include "UI/MediaDropCanvasView.h"
#include "UI/ToastPanelContent.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoFrameCapture.h"
#include "VideoCompare/VideoTransport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cmath>

#include <future>

namespace {

MediaInfo local(const QString &name)
{
    return MediaInfo(QUrl::fromLocalFile(QStringLiteral("/videos/") + name), true, MediaInfo::Kind::video);
}

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A key to the focused editor, as the desktop would send it: the window's filter sees it first.
void sendKey(QWidget *receiver, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(receiver, &press);
}

bool playsSoon(const VideoCompareWindow &window)
{
    return TestEnvironment::waitFor([&window] { return window.transport()->isPlaying(); }, 3000);
}

bool waitForCapture(const FakeVideoPane *pane)
{
    return TestEnvironment::waitFor([pane] { return !pane->captures.isEmpty(); });
}

QStringList captureFiles()
{
    return QDir(CaptureOutput::directory()).entryList(QDir::Files, QDir::Name);
}

void removeCaptures()
{
    QDir(CaptureOutput::directory()).removeRecursively();
    QFile::remove(CaptureOutput::directory());
}

} // namespace

TEST(VideoFrameCaptureTest, JoinedLayoutScalesBothFramesToTheTallerHeight)
{
    struct Case {
        const char *name;
        QList<QSizeF> frames;
        QList<QRectF> expected;
    };
    const Case cases[] = {
        {"no frame", {}, {}},
        {"one frame stands alone", {{1920, 1080}}, {{0, 0, 1920, 1080}}},
        {"landscape beside portrait", {{1920, 1080}, {720, 1280}},
            {{0, 0, 1920.0 * 1280 / 1080, 1280}, {1920.0 * 1280 / 1080 + 2, 0, 720, 1280}}},
        {"a frame without height counts as one high", {{40, 0}, {10, 20}}, {{0, 0, 800, 20}, {802, 0, 10, 20}}},
    };
    for (const Case &c : cases) {
        const QList<QRectF> placed = VideoCompareWindow::joinedFrameLayout(c.frames);
        ASSERT_EQ(placed.size(), c.expected.size()) << c.name;
        for (int i = 0; i < placed.size(); ++i) {
            EXPECT_NEAR(placed[i].x(), c.expected[i].x(), 1e-9) << c.name;
            EXPECT_NEAR(placed[i].width(), c.expected[i].width(), 1e-9) << c.name;
            EXPECT_EQ(placed[i].height(), c.expected[i].height()) << c.name;
        }
    }

    const std::optional<QImage> joined = VideoFrameCapture::join({filled(40, 20, Qt::red), filled(30, 30, Qt::blue)});
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->size(), QSize(92, 30));
    EXPECT_EQ(joined->pixelColor(61, 15), QColor(Qt::black)) << "the gap";
    EXPECT_EQ(joined->pixelColor(30, 15), QColor(Qt::red));
    EXPECT_EQ(joined->pixelColor(80, 15), QColor(Qt::blue));

    // Frames of one height keep every pixel: a gradient copied, not resampled, each at its own place.
    QImage ramp(5, 3, QImage::Format_RGB32);
    for (int x = 0; x < ramp.width(); ++x)
        for (int y = 0; y < ramp.height(); ++y)
            ramp.setPixel(x, y, qRgb(40 * x, 60 * y, 200));
    const std::optional<QImage> pair = VideoFrameCapture::join({ramp, ramp.mirrored(true, false)});
    ASSERT_TRUE(pair);
    ASSERT_EQ(pair->size(), QSize(12, 3));
    EXPECT_EQ(pair->copy(0, 0, 5, 3), ramp);
    EXPECT_EQ(pair->copy(7, 0, 5, 3), ramp.mirrored(true, false));
    EXPECT_EQ(pair->pixel(5, 1), qRgb(0, 0, 0));
}

TEST(VideoFrameCaptureTest, APaintedFrameIsTakenOnlyWhenItsStampAndTheTimeAgree)
{
    // Stamps from a player may stand a little before the frame's start or, after a seek, inside it; positions count
    // by the frame they fall in. A stamp that could be either neighbour is no match (the file is asked instead).
    constexpr double frame = 1.0 / 30;
    struct Case {
        double stamp;
        double seconds;
        bool shown;
    };
    const Case cases[] = {
        {19 * frame - 0.005, 19.5 * frame, true},  // stamped a little early: still frame 19
        {18.6 * frame, 18.7 * frame, true},        // the first frame after a seek to 18.6 frames
        {18.6 * frame, 19.2 * frame, false},       // frame 18 where 19 is asked
        {19 * frame - 0.010, 19.5 * frame, false}, // too early to tell from frame 18
        {20 * frame, 19.5 * frame, false},         // one frame ahead of the time asked
        {0, 0, true},
        {-0.004, 0.01, true},
        {19 * frame, std::nan(""), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VideoFrameCapture::isFrameShownAt(c.stamp, c.seconds, frame), c.shown)
            << c.stamp << " at " << c.seconds;
    EXPECT_FALSE(VideoFrameCapture::isFrameShownAt(1, 1, 0)) << "no frame rate";
}

TEST(VideoFrameCaptureTest, ShownFramesAreConvertedUprightAtTheirDecodedSize)
{
    // A 4 × 2 frame, left half red and right half blue, turned a quarter clockwise: 2 × 4, red on top.
    QVideoFrame frame(QVideoFrameFormat(QSize(4, 2), QVideoFrameFormat::Format_BGRX8888));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < 2; ++y) {
        auto *row = reinterpret_cast<quint32 *>(frame.bits(0) + y * frame.bytesPerLine(0));
        for (int x = 0; x < 4; ++x)
            row[x] = x < 2 ? 0xffff0000 : 0xff0000ff;
    }
    frame.unmap();
    std::optional<std::optional<QImage>> converted;
    VideoFrameCapture::convertShownFrame(frame, 90, nullptr, [&](std::optional<QImage> image) { converted = image; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return converted.has_value(); }));
    ASSERT_TRUE(*converted);
    EXPECT_EQ((*converted)->size(), QSize(2, 4));
    EXPECT_EQ((*converted)->pixelColor(1, 0), QColor(Qt::red));
    EXPECT_EQ((*converted)->pixelColor(1, 3), QColor(Qt::blue));

    // An invalid frame gives nothing; a context gone by then hears nothing.
    std::optional<std::optional<QImage>> none;
    VideoFrameCapture::convertShownFrame(QVideoFrame(), 0, nullptr, [&](std::optional<QImage> image) { none = image; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return none.has_value(); }));
    EXPECT_FALSE(*none);
    bool heard = false;
    auto context = std::make_unique<QObject>();
    VideoFrameCapture::convertShownFrame(frame, 0, context.get(), [&](std::optional<QImage>) { heard = true; });
    context.reset();
    TestEnvironment::waitFor([] { return false; }, 200);
    EXPECT_FALSE(heard);
}

TEST(VideoFrameCaptureTest, RemoteNamesAreDecodedAndStayInsideTheCaptureFolder)
{
    struct Case {
        const char *url;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"file:///videos/clip.mp4", QStringLiteral("clip.mp4")},
        {"https://media.example/a/b%20c.mp4?sig=1", QStringLiteral("b c.mp4")},
        {"https://media.example/v/..%2Fx.mp4", QStringLiteral("../x.mp4")},
        {"https://media.example/", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VideoFrameCapture::sourceName(QUrl(QString::fromUtf8(c.url))), c.expected) << c.url;

    // Two captures of that source at once: two files, both inside the folder.
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("captures-at-once"));
    const std::optional<QString> name = VideoFrameCapture::sourceName(QUrl(QStringLiteral("https://h/v/..%2Fx.mp4")));
    const QImage image = filled(4, 2, Qt::green);
    auto first = std::async(std::launch::async, [&] { return CaptureOutput::save(image, name, folder); });
    auto second = std::async(std::launch::async, [&] { return CaptureOutput::save(image, name, folder); });
    const std::optional<QString> a = first.get();
    const std::optional<QString> b = second.get();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // A name that starts with a dot stays one: such captures are hidden files.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList {"..-x-capture-4x2-2.png", "..-x-capture-4x2.png"}));
    EXPECT_EQ(QDir(QFileInfo(folder).path()).entryList({"*.png"}, QDir::Files | QDir::Hidden), QStringList());

    const QStringList arguments
        = VideoFrameCapture::remoteExactFrameArguments(QUrl(QStringLiteral("https://h/v.mp4")), -3);
    EXPECT_EQ(arguments.mid(arguments.indexOf("-protocol_whitelist"), 2),
        (QStringList {"-protocol_whitelist", "http,https,tcp,tls"}));
    EXPECT_LT(arguments.indexOf("-ss"), arguments.indexOf("-i"));
    EXPECT_EQ(arguments[arguments.indexOf("-ss") + 1], QStringLiteral("0.000"));
}

TEST(VideoFrameCaptureTest, GrabsTheFrameShownAtATimeOfAFrameIndexedClip)
{
    // Frame n is a flat grey of luma 16 + 10·n, ten frames a second, one key frame: a grab that stopped at the key
    // frame would be black, and one of the first frame after the time would be a frame late.
    const QString clip = TestEnvironment::makeFolder(QStringLiteral("indexed")) + QStringLiteral("/indexed.mp4");
    ASSERT_TRUE(VideoClips::make({"-f", "lavfi", "-i", "nullsrc=s=64x36:r=10:d=2,geq=lum='16+N*10':cb=128:cr=128",
                                     "-c:v", "libx264", "-g", "100", "-pix_fmt", "yuv420p"},
        clip));
    struct Case {
        double seconds;
        int frame;
    };
    for (const Case c : {Case {1.2, 12}, Case {1.25, 12}, Case {1.299, 12}, Case {0, 0}, Case {0.05, 0}}) {
        std::optional<QImage> frame;
        bool done = false;
        VideoFrameCapture::grabExactFrame(
            QUrl::fromLocalFile(clip), c.seconds, 0.1, nullptr, [&](std::optional<QImage> image) {
                frame = std::move(image);
                done = true;
            });
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return done; }, 30000)) << c.seconds;
        ASSERT_TRUE(frame) << c.seconds;
        EXPECT_EQ(frame->size(), QSize(64, 36));
        const double luma = qGray(frame->pixel(32, 18)) * 219.0 / 255 + 16;
        EXPECT_NEAR((luma - 16) / 10, c.frame, 0.4) << "at " << c.seconds << " s";
    }
    // Half a frame of room either way survives the millisecond rounding of ffmpeg's argument at 30 frames a second.
    EXPECT_NEAR(VideoFrameCapture::grabTime(2.0 / 30, 1.0 / 30), 1.5 / 30, 1e-12);
}

TEST(VideoFrameCaptureTest, OnlyTheLatestPressOpensTheEditorAndPlaybackResumesAfterIt)
{
    auto window = makeFakePaneWindow({local("a.mp4")});
    ASSERT_TRUE(window->transport()->isPlaying());
    FakeVideoPane *pane = fakePane(*window, 0);
    pane->clock.position = 1.5;
    window->captureTapped();
    window->captureTapped();
    EXPECT_FALSE(window->transport()->isPlaying());
    ASSERT_EQ(pane->captures.size(), 2);
    EXPECT_EQ(pane->captureTimes, (QList<double> {1.5, 1.5}));
    const auto firstPress = pane->captures.takeFirst();
    firstPress(filled(64, 36, Qt::red));
    EXPECT_FALSE(window->captureEditor()) << "the first press's frame is dropped";
    pane->deliver(filled(64, 36, Qt::blue));
    CaptureEditorView *editor = window->captureEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->frozen().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(editor->geometry(), window->canvas()->rect());
    EXPECT_EQ(editor->displayRect(), std::optional<QRectF>(pane->geometry()));

    // A press with the editor open leaves it as it is, and Space and Escape are the editor's.
    window->captureTapped();
    pane->deliver(filled(64, 36, Qt::green));
    EXPECT_EQ(window->captureEditor(), editor);
    sendKey(editor, Qt::Key_Space);
    EXPECT_FALSE(window->transport()->isPlaying());
    sendKey(editor, Qt::Key_Escape);
    EXPECT_FALSE(window->captureEditor());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(playsSoon(*window)) << "it played before the first press";

    // Paused before the press: paused after the editor.
    window->playTapped();
    ASSERT_FALSE(window->transport()->isPlaying());
    window->captureTapped();
    pane->deliver(filled(64, 36, Qt::blue));
    ASSERT_TRUE(window->captureEditor());
    window->captureEditor()->onCancel();
    EXPECT_FALSE(window->transport()->isPlaying());
}

TEST(VideoFrameCaptureTest, RenderOrFailedGrabsOpenNoEditor)
{
    auto window = makeFakePaneWindow({local("a.mp4"), local("b.mp4")});
    FakeVideoPane *before = fakePane(*window, 0);
    window->captureTapped();
    window->selectVideo(1);
    before->deliver(filled(64, 36, Qt::red));
    EXPECT_FALSE(window->captureEditor());

    // Every grab failing: no editor, and playback goes on as before the press.
    ASSERT_TRUE(playsSoon(*window));
    window->captureTapped();
    fakePane(*window, 0)->deliver(QImage());
    EXPECT_FALSE(window->captureEditor());
    EXPECT_TRUE(playsSoon(*window));
}

TEST(VideoFrameCaptureTest, APairWithoutDurationsIsNotSentBackToTheStart)
{
    auto window = makeFakePaneWindow({local("a.mp4"), local("b.mp4")}, 0, true);
    FakeVideoPane *left = fakePane(*window, 0);
    left->clock.position = 2.5;
    const qsizetype seeks = left->clock.seeks.size();
    window->captureTapped();
    EXPECT_EQ(left->clock.seeks.size(), seeks);
    EXPECT_EQ(left->captureTimes, QList<double> {2.5});
}

TEST(VideoFrameCaptureTest, ComparePairIsSoughtTogetherAndJoinedSideBySide)
{
    VideoMetadataLoader::setDefaultProbe([](const QUrl &url) {
        VideoProbe::Result result;
        result.duration = url.fileName() == QStringLiteral("long.mp4") ? 10.0 : 4.0;
        return result;
    });
    auto window = VideoCompareWindow::create({local("long.mp4"), local("short.mp4")}, 0, true, ignoredVideoActions(),
        [](int index, const QUrl &url, QWidget *parent) { return new FakeVideoPane(index, url, parent); });
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->durations() == QList<double> {10.0, 4.0}; }));
    window->layoutContent();
    FakeVideoPane *left = fakePane(*window, 0);
    FakeVideoPane *right = fakePane(*window, 1);
    left->clock.position = 6;

    window->captureTapped();
    ASSERT_TRUE(waitForCapture(left));
    EXPECT_EQ(left->clock.seeks.last(), 6);
    EXPECT_EQ(left->captureTimes, QList<double> {6});
    EXPECT_EQ(right->captureTimes, QList<double> {4}) << "the shorter video stops at its end";
    left->deliver(filled(40, 20, Qt::red));
    EXPECT_FALSE(window->captureEditor()) << "waits for both panes";
    right->deliver(filled(30, 30, Qt::blue));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->captureEditor() != nullptr; }));
    EXPECT_EQ(window->captureEditor()->frozen().size(), QSize(92, 30));
    EXPECT_EQ(
        window->captureEditor()->displayRect(), std::optional<QRectF>(left->geometry().united(right->geometry())));
    window->captureEditor()->onCancel();

    // A pane that gives the frame it shows is grabbed once both stand at the time; then one grab failing leaves
    // the other pane's frame alone.
    right->showsOwnFrame = true;
    left->clock.holdSeeks = true;
    window->captureTapped();
    QCoreApplication::processEvents();
    EXPECT_TRUE(right->captures.isEmpty());
    left->clock.finishHeldSeeks();
    ASSERT_TRUE(waitForCapture(right));
    left->deliver(QImage());
    right->deliver(filled(30, 30, Qt::blue));
    ASSERT_TRUE(window->captureEditor());
    EXPECT_EQ(window->captureEditor()->frozen().size(), QSize(30, 30));
}

TEST(VideoFrameCaptureTest, CropsAreSavedUnderTheActiveItemsNameOrReportedWhenTheyCannotBe)
{
    removeCaptures();
    QList<QUrl> captured;
    auto window = makeFakePaneWindow({local("clip.mp4")}, 0, false, QSize(1200, 800),
        VideoCompareWindow::Actions([&captured](const QUrl &url) { captured << url; }, [](const MediaInfo &) {}));
    const auto cropOnce = [&](QSize size) {
        window->captureTapped();
        fakePane(*window, 0)->deliver(filled(size.width(), size.height(), Qt::gray));
        ASSERT_TRUE(window->captureEditor());
        window->captureEditor()->onCapture(filled(640, 360, Qt::gray));
        EXPECT_FALSE(window->captureEditor()) << "the editor closes before the file is written";
        EXPECT_TRUE(playsSoon(*window));
    };
    cropOnce({1280, 720});
    cropOnce({1280, 720});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return captured.size() == 2; }));
    EXPECT_EQ(captureFiles(), (QStringList {"clip-capture-640x360-2.png", "clip-capture-640x360.png"}));

    // The folder cannot be made: a toast over the window, nothing reported.
    removeCaptures();
    TestEnvironment::writeFile(CaptureOutput::directory(), "not a folder");
    cropOnce({1280, 720});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->toastWindow()->isVisible(); }));
    EXPECT_EQ(window->toastWindow()->content()->card()->title, QStringLiteral("Could not save capture"));
    EXPECT_EQ(window->toastWindow()->content()->card()->kind, ToastKind::Error);
    EXPECT_EQ(captured.size(), 2);
    removeCaptures();
}
