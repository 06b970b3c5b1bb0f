#include "FakeVideoPane.h"
#include "IgnoredVideoActions.h"
#include "VideoClips.h"

#include "History/HistoryManager.h"
#include "Inspect/InspectChrome.h"
#include "Media/MeasuredVideoLengths.h"
#include "Media/VideoProbe.h"
#include "Support/TestEnvironment.h"
#include "UI/MediaDropCanvasView.h"
#include "VideoCompare/VideoComparePane.h"
#include "VideoCompare/VideoFilmstripItem.h"
#include "VideoCompare/VideoFilmstripView.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoMetadataLoader.h"
#include "VideoCompare/VideoPlaybackBar.h"
#include "VideoCompare/WarmVideoTimeline.h"
#include "VideoCompare/VideoTransport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

namespace {

MediaInfo video(const QString &name)
{
    return MediaInfo(QUrl::fromLocalFile(QStringLiteral("/videos/") + name), true, MediaInfo::Kind::video);
}

std::unique_ptr<VideoCompareWindow> makeWindow(const QList<MediaInfo> &items, int focused = 0, bool compare = false)
{
    return makeFakePaneWindow(items, focused, compare, QSize(1554, 1012));
}

// Sends a key to the focused button, as the desktop would: the window must see it first.
bool sendKey(VideoCompareWindow &window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
    bool autoRepeat = false, quint32 nativeModifiers = 0)
{
    QKeyEvent event(type, key, modifiers, 0, 0, nativeModifiers, QString(), autoRepeat);
    event.setAccepted(false);
    QApplication::sendEvent(window.playButton(), &event);
    return event.isAccepted();
}

void press(VideoCompareWindow &window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
    bool autoRepeat = false, quint32 nativeModifiers = 0)
{
    sendKey(window, QEvent::KeyPress, key, modifiers, autoRepeat, nativeModifiers);
}

bool equalLengths(const VideoCompareWindow &window)
{
    return window.infos().size() == window.durations().size()
        && window.infos().size() == window.videoMetadata().size();
}

} // namespace

TEST(VideoCompareWindowTest, KeepsOnlyVideosAndClampsTheFocus)
{
    EXPECT_FALSE(makeWindow({MediaInfo(QUrl::fromLocalFile("/a.png"), true, MediaInfo::Kind::image)}));

    auto mixed = makeWindow(
        {MediaInfo(QUrl::fromLocalFile("/a.png"), true, MediaInfo::Kind::image), video("b.mp4"), video("c.mp4")}, 9,
        true);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->infos().size(), 2);
    EXPECT_EQ(mixed->selection().focusedIndex, 1);
    EXPECT_TRUE(equalLengths(*mixed));
    // Compare mode: both panes built and playing, the inactive left one dimmed.
    ASSERT_EQ(mixed->viewports().size(), 2);
    EXPECT_TRUE(fakePane(*mixed, 0)->isDimmed());
    EXPECT_FALSE(fakePane(*mixed, 1)->isDimmed());
    EXPECT_TRUE(mixed->transport()->isPlaying());
    EXPECT_TRUE(fakePane(*mixed, 0)->clock.playing);
    EXPECT_EQ(mixed->playButton()->toolTip(), QStringLiteral("Pause"));

    auto single = makeWindow({video("only.mp4")}, -4, true);
    EXPECT_EQ(single->selection().mode, VideoCompareMode::focus);
    EXPECT_FALSE(single->compareButton()->isEnabled());
    single->compareTapped();
    EXPECT_EQ(single->viewports().size(), 1);
}

TEST(VideoCompareWindowTest, SpaceTogglesOnceAndOnlyWithoutModifiersOrCapsLock)
{
    auto window = makeWindow({video("a.mp4")});
    ASSERT_TRUE(window->transport()->isPlaying());
    press(*window, Qt::Key_Space, Qt::NoModifier, true);
    EXPECT_TRUE(window->transport()->isPlaying()) << "a key repeat";
    press(*window, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_TRUE(window->transport()->isPlaying()) << "with Shift";
    press(*window, Qt::Key_Space, Qt::NoModifier, false, 0x2);
    EXPECT_TRUE(window->transport()->isPlaying()) << "with Caps Lock";
    press(*window, Qt::Key_Space);
    EXPECT_FALSE(window->transport()->isPlaying()) << "the focused button never saw it";
    press(*window, Qt::Key_Space);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window->transport()->isPlaying(); }, 1000));
}

TEST(VideoCompareWindowTest, CtrlWAndCtrlShiftWCloseTheWindow)
{
    for (const Qt::KeyboardModifiers modifiers :
        {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
        auto window = makeWindow({video("a.mp4")});
        EXPECT_TRUE(sendKey(*window, QEvent::ShortcutOverride, Qt::Key_W, modifiers));
        press(*window, Qt::Key_W, modifiers);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(fakePane(*window, 0)->clock.playing);
    }
}

TEST(VideoCompareWindowTest, PastingARemoteVideoTwiceFocusesItAndRecordsTwice)
{
    auto window = makeWindow({video("a.mp4"), video("b.mp4")}, 0, true);
    const int records = int(HistoryManager::shared().records().size());

    QApplication::clipboard()->setText(QStringLiteral("/local/file.mp4"));
    EXPECT_FALSE(sendKey(*window, QEvent::ShortcutOverride, Qt::Key_V, Qt::ControlModifier))
        << "the main menu keeps Ctrl+V when the paste takes nothing";

    QApplication::clipboard()->setText(
        QStringLiteral("see https://example.com/pic.png and https://example.com/movies/clip.mp4"));
    EXPECT_TRUE(sendKey(*window, QEvent::ShortcutOverride, Qt::Key_V, Qt::ControlModifier));
    press(*window, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(window->infos().size(), 3);
    EXPECT_EQ(window->infos()[2].url(), QUrl(QStringLiteral("https://example.com/movies/clip.mp4")));
    EXPECT_EQ(window->selection().mode, VideoCompareMode::focus);
    EXPECT_FALSE(window->selection().compareIndices);
    EXPECT_EQ(window->activeIndices(), QList<int>{2});

    press(*window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window->infos().size(), 3);
    EXPECT_EQ(window->selection().focusedIndex, 2);
    EXPECT_EQ(HistoryManager::shared().records().size(), records + 2);
    EXPECT_TRUE(equalLengths(*window));
}

TEST(VideoCompareWindowTest, EscapeLeavesCompareThenCloses)
{
    auto window = makeWindow({video("a.mp4"), video("b.mp4"), video("c.mp4")}, 2, false);
    window->compareTapped();
    EXPECT_EQ(window->activeIndices(), (QList<int>{0, 1})) << "an unrelated focus keeps the pair";
    press(*window, Qt::Key_Escape);
    EXPECT_EQ(window->activeIndices(), QList<int>{2});
    EXPECT_TRUE(window->isVisible());
    press(*window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST(VideoCompareWindowTest, DropsReplaceTheSlotUnderThePointerAndHandImagesOn)
{
    struct Row {
        const char *name;
        bool onLeftPane;
        std::pair<int, int> pair;
        int activeSlot;
    };
    const Row rows[] = {
        {"on the left pane", true, {2, 1}, 0},
        {"on the gap or the right pane", false, {0, 2}, 1},
    };
    for (const Row &row : rows) {
        auto window = makeWindow({video("a.mp4"), video("b.mp4")}, 0, true);
        const QRect left = window->viewports().first()->geometry();
        const QPointF point = row.onLeftPane ? QPointF(left.center()) : QPointF(window->width() / 2.0, 500);
        window->handleDroppedResource(QUrl::fromLocalFile(QStringLiteral("/drops/new.mov")), point);
        EXPECT_EQ(*window->selection().compareIndices, row.pair) << row.name;
        EXPECT_EQ(window->selection().activeCompareSlot, row.activeSlot) << row.name;
        EXPECT_TRUE(equalLengths(*window)) << row.name;
    }

    std::optional<MediaInfo> opened;
    auto window = makeFakePaneWindow({video("a.mp4")}, 0, false, QSize(1554, 1012),
        VideoCompareWindow::Actions([](const QUrl &) {}, [&](const MediaInfo &info) { opened = info; }));
    // The image list is the program's own, not only what Qt's plug-ins decode.
    for (const char *extension : {"heic", "avif", "jxl", "cr2", "dng", "png", "mov"})
        EXPECT_TRUE(window->canvas()->acceptsExtension(QString::fromLatin1(extension))) << extension;
    EXPECT_FALSE(window->canvas()->acceptsExtension(QStringLiteral("pdf")));
    window->handleDroppedResource(QUrl::fromLocalFile(QStringLiteral("/drops/photo.png")), QPointF());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->kind(), MediaInfo::Kind::image);
    EXPECT_EQ(window->infos().size(), 1);
    window->handleDroppedResource(QUrl::fromLocalFile(QStringLiteral("/drops/notes.pdf")), QPointF());
    window->handleDroppedResource(QUrl::fromLocalFile(QStringLiteral("/drops/a.mp4")), QPointF());
    window->handleDroppedResource(QUrl::fromLocalFile(QStringLiteral("/drops/a.mp4")), QPointF());
    EXPECT_EQ(window->infos().size(), 3) << "the same file dropped twice is added twice; a PDF is ignored";
    EXPECT_EQ(window->selection().focusedIndex, 2);
}

TEST(VideoCompareWindowTest, RendersWhileAProbeRunsJoinItAndTakeItsAnswer)
{
    std::atomic<int> calls = 0;
    VideoMetadataLoader::setDefaultProbe([&calls](const QUrl &) {
        ++calls;
        QThread::msleep(300);
        VideoProbe::Result result;
        result.duration = 7;
        return result;
    });
    auto window = VideoCompareWindow::create({video("a.mp4")}, 0, false, ignoredVideoActions(), fakePaneFactory());
    const quint64 firstRender = window->generation();
    window->selectVideo(0);
    window->selectVideo(0);
    ASSERT_NE(window->generation(), firstRender);
    // The probes run on the shared pool, which earlier tests of this process may still keep busy.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->durations()[0] == 7; }, 10000));
    TestEnvironment::waitFor([] { return false; }, 400);
    EXPECT_EQ(calls, 1) << "the later renders wait for the run the first one started";
    EXPECT_EQ(window->durationLabel()->text(), QStringLiteral("00:07"));
    VideoMetadataLoader::setDefaultProbe([](const QUrl &) { return VideoProbe::Result(); });
}

// A file that declares a length far beyond what it holds: its time text is shown whole (the label widens, the
// timeline gives way), and once the pane played to the real end the window takes that length, a late probe answer
// notwithstanding.
TEST(VideoCompareWindowTest, ALyingDurationIsShownWholeAndCorrectedAtTheEnd)
{
    const auto probeAnswering = [](double duration) {
        return [duration](const QUrl &) {
            VideoProbe::Result result;
            result.duration = duration;
            return result;
        };
    };
    auto window = makeFakePaneWindow({video("liar.mkv")});
    ASSERT_TRUE(window);
    VideoMetadataLoader::setDefaultProbe(probeAnswering(2147483.0));
    window->selectVideo(0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->durations()[0] == 2147483.0; }, 10000));
    const auto expectWhole = [&](const char *when) {
        SCOPED_TRACE(when);
        for (const VideoTimeLabel *label : {window->currentLabel(), window->durationLabel()}) {
            EXPECT_GE(label->width(), VideoTimeLabel::textWidth(label->text())) << label->text().toStdString();
            EXPECT_GE(label->x(), 0);
            EXPECT_LE(label->geometry().right(), label->parentWidget()->width());
        }
        EXPECT_LE(window->timeline()->geometry().right(), window->currentLabel()->x());
    };
    EXPECT_EQ(window->durationLabel()->text(), QStringLiteral("35791:23"));
    expectWhole("declared length");

    FakeVideoPane *pane = fakePane(*window, 0);
    pane->onDurationMeasured(2.0);
    EXPECT_EQ(window->durations()[0], 2.0);
    EXPECT_EQ(window->durationLabel()->text(), QStringLiteral("00:02"));
    EXPECT_EQ(window->durationLabel()->width(), 52) << "back to its design width";
    expectWhole("measured length");

    // The same file probed again (another render, new panes) still has the length it played.
    window->selectVideo(0);
    TestEnvironment::waitFor([] { return false; }, 500);
    EXPECT_EQ(window->durations()[0], 2.0);
    VideoMetadataLoader::setDefaultProbe([](const QUrl &) { return VideoProbe::Result(); });
}

// A file whose header lies and that the system player accepts (it plays the two seconds the frames hold): once a
// pane measured the real length, every view of the file's length has it (the probe's answer, which History cards,
// items and later windows are made from), until the file is written again.
TEST(VideoCompareWindowTest, APlayerAcceptedLyingLengthIsMeasuredForEveryView)
{
    const QString liar = VideoClips::lyingMatroska(QStringLiteral("accepted-liar"));
    ASSERT_FALSE(liar.isEmpty()) << "the Matroska duration could not be rewritten";
    const QUrl url = QUrl::fromLocalFile(liar);
    ASSERT_NEAR(VideoProbe::probe(url).duration.value_or(0), 2147483.0, 1.0) << "the header no longer lies";
    // The panes are stand-ins; the probe is the real one, after the window has been made.
    auto window = makeFakePaneWindow({MediaInfo(url, true, MediaInfo::Kind::video)});
    ASSERT_TRUE(window);
    VideoMetadataLoader::setDefaultProbe({});
    window->selectVideo(0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->durations()[0] > 1e6; }, 20000));
    EXPECT_FALSE(MeasuredVideoLengths::shared().length(liar)) << "nothing measured before the pane played";

    QSignalSpy told(&MeasuredVideoLengths::shared(), &MeasuredVideoLengths::measured);
    fakePane(*window, 0)->onDurationMeasured(2.0);
    EXPECT_EQ(window->durationLabel()->text(), QStringLiteral("00:02"));
    EXPECT_EQ(MeasuredVideoLengths::shared().length(liar), 2.0);
    ASSERT_TRUE(told.count() == 1 || told.wait(5000));
    EXPECT_EQ(told.first().value(0).toString(), liar);
    EXPECT_EQ(VideoProbe::probe(url).duration, 2.0);
    auto later = makeFakePaneWindow({MediaInfo(url, true, MediaInfo::Kind::video)});
    VideoMetadataLoader::setDefaultProbe({});
    later->selectVideo(0);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return later->durations()[0] == 2.0; }, 20000))
        << later->durations()[0];

    // Written again, the file is another video: its header is read again until a player measures it.
    QFile file(liar);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(16, '\0'));
    file.close();
    EXPECT_FALSE(MeasuredVideoLengths::shared().length(liar));
    EXPECT_NEAR(VideoProbe::probe(url).duration.value_or(0), 2147483.0, 1.0);
    VideoMetadataLoader::setDefaultProbe([](const QUrl &) { return VideoProbe::Result(); });
}

TEST(VideoCompareWindowTest, ClosingStopsThePanesAndDropsLateAnswers)
{
    auto window = makeWindow({video("a.mp4"), video("b.mp4")}, 0, true);
    const quint64 before = window->generation();
    bool closed = false;
    QObject::connect(window.get(), &VideoCompareWindow::closed, [&] { closed = true; });
    window->close();
    EXPECT_TRUE(closed);
    EXPECT_GT(window->generation(), before);
    EXPECT_FALSE(window->transport()->isPlaying());
    EXPECT_FALSE(fakePane(*window, 0)->clock.playing || fakePane(*window, 1)->clock.playing);
    EXPECT_EQ(window->playButton()->toolTip(), QStringLiteral("Play"));
}

TEST(VideoCompareWindowTest, FitsToTheShownVideosOncePerSignature)
{
    EXPECT_EQ(VideoCompareWindow::fitSignature(VideoCompareMode::focus, QSizeF(1920, 1080)),
        QStringLiteral("focus-1920.0x1080.0"));
    const QSizeF pair = VideoCompareWindow::fitTarget(
        VideoCompareMode::compare, {QSizeF(1920, 1080), QSizeF(1080, 1920)});
    EXPECT_NEAR(pair.width(), 4495.33, 0.01);
    EXPECT_EQ(VideoCompareWindow::fitSignature(VideoCompareMode::compare, pair),
        QStringLiteral("compare-4495.0x1920.0"));
    EXPECT_EQ(VideoCompareWindow::fitTarget(VideoCompareMode::focus, {QSizeF(640, 360), QSizeF(10, 10)}),
        QSizeF(640, 360));

    struct Row {
        const char *name;
        VideoCompareMode mode;
        QSizeF target;
        QSizeF visible;
        QSizeF expected;
    };
    const Row rows[] = {
        {"landscape focus", VideoCompareMode::focus, QSizeF(1920, 1080), QSizeF(2560, 1400), QSizeF(1120, 700)},
        {"portrait focus scaled to 96 %", VideoCompareMode::focus, QSizeF(1080, 1920), QSizeF(1280, 800),
            QSizeF(560 * 768.0 / 900, 768)},
        {"never below the minimum", VideoCompareMode::focus, QSizeF(1080, 1920), QSizeF(300, 400),
            QSizeF(320, 488)},
        {"compare at its own size, no lower than the minimum", VideoCompareMode::compare, QSizeF(1282, 360),
            QSizeF(2560, 1400), QSizeF(1282, 488)},
    };
    for (const Row &row : rows) {
        const QSizeF size = VideoCompareWindow::fittedContentSize(row.mode, row.target, row.visible);
        EXPECT_NEAR(size.width(), row.expected.width(), 0.01) << row.name;
        EXPECT_NEAR(size.height(), row.expected.height(), 0.01) << row.name;
    }
}

TEST(VideoCompareWindowTest, TheFirstShowWaitsForTheFitAndARefitKeepsTheWindowWhereItStands)
{
    VideoMetadataLoader::setDefaultProbe([](const QUrl &url) {
        VideoProbe::Result result;
        result.duration = 4;
        result.size = url.fileName() == QStringLiteral("wide.mp4") ? QSizeF(320, 90) : QSizeF(160, 120);
        return result;
    });
    auto window = VideoCompareWindow::create(
        {video("small.mp4"), video("wide.mp4")}, 0, false, ignoredVideoActions(), fakePaneFactory());
    window->show();
    EXPECT_FALSE(window->isVisible()) << "mapped before its size is known, the window would jump";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->isVisible(); }, 3000));
    const QSizeF visible = window->screen()->availableGeometry().size();
    const QSize focused = VideoCompareWindow::fittedContentSize(VideoCompareMode::focus, QSizeF(160, 120), visible)
                              .toSize();
    EXPECT_EQ(window->size(), focused) << "shown at its fitted size";

    const QPoint corner = window->screen()->availableGeometry().topLeft() + QPoint(10, 20);
    window->move(corner);
    TestEnvironment::waitFor([] { return false; }, 300); // past the window's own moves
    window->compareTapped();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->fittedVideoSignature().startsWith(QStringLiteral("compare")); }, 3000));
    EXPECT_EQ(window->pos(), corner) << "the refit keeps the window where the user put it";
    EXPECT_NE(window->size(), focused);
    VideoMetadataLoader::setDefaultProbe([](const QUrl &) { return VideoProbe::Result(); });
}

// On a loaded machine the probe takes seconds: the first show waits for its answer, and for no more than that.
TEST(VideoCompareWindowTest, TheFirstShowWaitsForASlowProbeButNotForOneThatFindsNoSize)
{
    struct Row {
        const char *name;
        const char *file;
        int probeMs;
        bool sized;
    };
    const Row rows[] = {
        {"a probe slower than the short wait", "slow-portrait.mp4", 2600, true},
        {"a probe that finds no size", "sizeless.mp4", 0, false},
    };
    for (const Row &row : rows) {
        VideoMetadataLoader::setDefaultProbe([row](const QUrl &) {
            QThread::msleep(row.probeMs);
            VideoProbe::Result result;
            result.duration = 4;
            if (row.sized)
                result.size = QSizeF(1080, 1920);
            return result;
        });
        auto window = VideoCompareWindow::create({video(row.file)}, 0, false, ignoredVideoActions(), fakePaneFactory());
        const QSize initial = window->size();
        QElapsedTimer shown;
        shown.start();
        window->show();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->isVisible(); }, 10000)) << row.name;
        if (row.sized) {
            const QSizeF visible = window->screen()->availableGeometry().size();
            EXPECT_EQ(window->size(),
                VideoCompareWindow::fittedContentSize(VideoCompareMode::focus, QSizeF(1080, 1920), visible).toSize())
                << row.name << ": mapped fitted";
        } else {
            EXPECT_LT(shown.elapsed(), VideoCompareWindow::firstShowWaitMs) << row.name << ": shown without waiting";
            EXPECT_EQ(window->size(), initial) << row.name;
        }
    }
    VideoMetadataLoader::setDefaultProbe([](const QUrl &) { return VideoProbe::Result(); });
}

TEST(VideoCompareWindowTest, AWebMPanesPosterFillsItsFilmstripTileOncePerRender)
{
    auto window = makeWindow({video("a.webm"), video("b.mp4")}, 0, false);
    QImage poster(16, 9, QImage::Format_RGB32);
    poster.fill(Qt::red);
    QImage later(16, 9, QImage::Format_RGB32);
    later.fill(Qt::blue);
    FakeVideoPane *pane = fakePane(*window, 0);
    ASSERT_TRUE(pane->onWebMPosterReady);
    pane->onWebMPosterReady(poster);
    pane->onWebMPosterReady(later);
    ASSERT_NE(window->filmstrip()->item(0), nullptr);
    EXPECT_EQ(window->filmstrip()->item(0)->thumbnail(), poster);
    EXPECT_TRUE(window->filmstrip()->item(1)->thumbnail().isNull() || window->filmstrip()->item(1)->thumbnail() != poster);
}
