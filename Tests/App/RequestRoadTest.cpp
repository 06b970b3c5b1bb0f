#include "ControllerFixture.h"

#include "Core/PeekDiagnostics.h"
#include "History/HistoryManager.h"
#include "Platform/UserDefaults.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString file(const QString &relative)
{
    return TestEnvironment::writeFile(TestEnvironment::home() + QLatin1Char('/') + relative, "fixture");
}

qint64 counter(const QString &name)
{
    return PeekDiagnostics::defaults().integer(name);
}

} // namespace

TEST_F(ControllerTest, TextWithoutAPathShowsTheTooltipAtTheAnchor)
{
    const qint64 unrecognized = counter(PeekDiagnostics::unrecognizedSelections);
    select(QStringLiteral("ok, no"));
    press();
    ASSERT_TRUE(settle([&] { return tooltip().isVisible(); }));
    EXPECT_EQ(tooltipMessage(), QStringLiteral("No image or video found in selection"));
    EXPECT_FALSE(road().isLoadingImage());
    EXPECT_EQ(counter(PeekDiagnostics::unrecognizedSelections), unrecognized + 1);
}

TEST_F(ControllerTest, AnEmptySelectionFallsBackToTheClipboardThenToTheLastText)
{
    selectNothing();
    press();
    ASSERT_TRUE(settle([&] { return tooltip().isVisible(); }));
    EXPECT_EQ(tooltipMessage(), QStringLiteral("No text selected"));

    // The clipboard is read only while no text was ever read; after that the last text stands in.
    Preferences::shared().setReadClipboard(true);
    services->directText = QStringLiteral("no, ok");
    tooltip().hide();
    press();
    ASSERT_TRUE(settle([&] { return tooltipMessage() == QStringLiteral("No image or video found in selection"); }));
    EXPECT_EQ(road().lastSelectedText(), QStringLiteral("no, ok"));
    services->directText = QStringLiteral("ab, cd");
    press();
    ASSERT_TRUE(settle([&] { return logText().contains(QStringLiteral("AX empty — falling back to cached selection")); }));
    EXPECT_EQ(road().lastSelectedText(), QStringLiteral("no, ok"));
}

TEST_F(ControllerTest, ASelectionAnswerOfAnEndedRequestChangesNothing)
{
    select(file(QStringLiteral("late/a.png")), 300);
    press();
    road().invalidateActiveRequest();
    pause(700);
    EXPECT_TRUE(windows.inspectors.isEmpty());
    EXPECT_FALSE(tooltip().isVisible());
}

TEST_F(ControllerTest, WithoutPermissionsAPressTakesANumberAndShowsNothing)
{
    desktop.permissions = false;
    const quint64 before = road().activeRequestID();
    select(file(QStringLiteral("perm/a.png")));
    press();
    pause(200);
    EXPECT_EQ(road().activeRequestID(), before + 1);
    EXPECT_FALSE(road().isLoadingImage());
    EXPECT_TRUE(windows.inspectors.isEmpty());

    Preferences::shared().setPeekEnabled(false);
    desktop.permissions = true;
    press();
    EXPECT_EQ(road().activeRequestID(), before + 1);
}

TEST_F(ControllerTest, TwoImagesOpenTheInspectorInCompareAndEndTheRequest)
{
    const QString a = file(QStringLiteral("pics/a.png"));
    const QString b = file(QStringLiteral("pics/b.png"));
    select(a + QLatin1Char('\n') + b);
    press();
    ASSERT_TRUE(settle([&] { return !windows.inspectors.isEmpty(); }));
    FakeInspector *inspector = windows.inspectors.first();
    ASSERT_EQ(inspector->shown.size(), 2);
    EXPECT_EQ(inspector->shownMode, ImageInspectorPort::Mode::compare);
    EXPECT_EQ(inspector->loadedCount, 2);
    EXPECT_EQ(inspector->shown.first().sourceAppName, QStringLiteral("Editor"));
    EXPECT_FALSE(road().isLoadingImage());
    EXPECT_EQ(HistoryManager::shared().records().first().items.size(), 2);
}

TEST_F(ControllerTest, OneDocumentGoesStraightToTheContentPanel)
{
    const QString notes = file(QStringLiteral("docs/notes.md"));
    select(notes);
    press();
    ASSERT_TRUE(settle([&] { return !windows.contentPanel->loaded.isEmpty(); }));
    EXPECT_EQ(windows.contentPanel->loaded.first().kind(), MediaInfo::Kind::markdown);
    EXPECT_EQ(panel().hides.value(0, true), false);
    // The request stays current until the next press or dismissal.
    EXPECT_TRUE(road().isLoadingImage());
}

TEST_F(ControllerTest, DocumentsLoadIntoTilesAndLateLoaderAnswersAreDropped)
{
    const QString one = file(QStringLiteral("docs/one.md"));
    const QString two = file(QStringLiteral("docs/two.txt"));
    select(one + QLatin1Char(' ') + two);
    press();
    ASSERT_TRUE(settle([&] { return panel().showCount == 1; }));
    EXPECT_EQ(panel().shown.size(), 2);
    ASSERT_TRUE(settle([&] { return !road().isLoadingImage(); }));
    EXPECT_EQ(panel().tiles.size(), 2);
    EXPECT_TRUE(logText().contains(QStringLiteral("AppDelegate: Loaded 2/2 media")));

    // The same again, ended as soon as the tiles show: the loader still answers, and nothing touches the panel.
    panel().tiles.clear();
    panel().window()->hide();
    panel().afterShowLoading = [this] { road().invalidateActiveRequest(); };
    press();
    ASSERT_TRUE(settle([&] { return panel().showCount == 2; }));
    pause(500);
    EXPECT_TRUE(panel().tiles.isEmpty());
}

TEST_F(ControllerTest, APressOverAShownPreviewChecksTheSelectionQuickly)
{
    const QString one = file(QStringLiteral("quick/one.md"));
    const QString two = file(QStringLiteral("quick/two.md"));
    select(one + QLatin1Char(' ') + two);
    press();
    ASSERT_TRUE(settle([&] { return panel().window()->isVisible() && !road().isLoadingImage(); }));

    // The same selection closes the preview, and its content panel with it.
    press();
    ASSERT_TRUE(settle([&] { return !panel().window()->isVisible(); }));
    EXPECT_EQ(panel().hides.last(), true);
    EXPECT_FALSE(road().isCheckingVisibleSelection());

    // A new selection replaces it, anchored right of the main screen's centre.
    press();
    ASSERT_TRUE(settle([&] { return panel().window()->isVisible() && !road().isLoadingImage(); }));
    const QString three = file(QStringLiteral("quick/three.md"));
    select(three + QLatin1Char(' ') + one);
    press();
    ASSERT_TRUE(settle([&] { return panel().showCount == 3; }));
    const QRectF screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(panel().lastAnchor, QPointF(screen.center().x() + 0.2 * screen.width(), screen.center().y()));
}

TEST_F(ControllerTest, ASecondPressDuringTheQuickCheckClosesThePreview)
{
    const QString one = file(QStringLiteral("twice/one.md"));
    const QString two = file(QStringLiteral("twice/two.md"));
    select(one + QLatin1Char(' ') + two);
    press();
    ASSERT_TRUE(settle([&] { return panel().window()->isVisible() && !road().isLoadingImage(); }));
    select(QStringLiteral("a different selection"), 30);
    press();
    EXPECT_TRUE(road().isCheckingVisibleSelection());
    press();
    EXPECT_FALSE(panel().window()->isVisible());
    pause(300);
    EXPECT_EQ(panel().showCount, 1);
    EXPECT_FALSE(tooltip().isVisible());
}

// An empty read falls back to the last text previewed, whether it was read or handed in by the quick check: a
// fallback to the text of an earlier press would open what the user no longer looks at.
TEST_F(ControllerTest, AnEmptyReadFallsBackToTheTextTheQuickCheckPreviewed)
{
    const QString one = file(QStringLiteral("road/one.md"));
    const QString two = file(QStringLiteral("road/two.md"));
    const QString three = file(QStringLiteral("road/three.md"));
    select(QStringLiteral("just some words ") + one + QLatin1Char(' ') + two);
    press();
    ASSERT_TRUE(settle([&] { return panel().window()->isVisible() && !road().isLoadingImage(); }));

    select(three + QLatin1Char(' ') + one);
    press();
    ASSERT_TRUE(settle([&] { return panel().showCount == 2 && !road().isLoadingImage(); }));
    EXPECT_EQ(road().lastSelectedText(), three + QLatin1Char(' ') + one);

    panel().forceHidePanel(false);
    selectNothing();
    press();
    ASSERT_TRUE(settle([&] { return panel().showCount == 3; }));
    ASSERT_EQ(panel().shown.size(), 2);
    EXPECT_EQ(panel().shown.first().url().toLocalFile(), three);
    EXPECT_TRUE(logText().contains(QStringLiteral("falling back to cached selection")));
}

TEST_F(ControllerTest, APressWhileOnlyTheContentPanelShowsClosesIt)
{
    windows.contentPanelMade = true;
    windows.contentPanel->window()->show();
    const quint64 before = road().activeRequestID();
    press();
    EXPECT_EQ(windows.contentPanel->dismissals, 1);
    EXPECT_FALSE(windows.contentPanel->window()->isVisible());
    // Only the panel's own dismissal moved the number on; no request started.
    EXPECT_EQ(road().activeRequestID(), before + 1);
    EXPECT_FALSE(road().isLoadingImage());
}

TEST_F(ControllerTest, BareNamesShowAPlaceholderAndMergeFairly)
{
    file(QStringLiteral("one/alpha-report.md"));
    file(QStringLiteral("two/alpha-report.md"));
    file(QStringLiteral("three/beta-report.md"));
    select(QStringLiteral("alpha-report.md\nbeta-report.md\nalpha-report.md"));
    press();
    ASSERT_TRUE(settle([&] { return panel().showCount >= 1; }));
    ASSERT_FALSE(panel().firstShown.isEmpty());
    EXPECT_EQ(panel().firstShown.first().searchToken, QStringLiteral("alpha-report.md"));
    EXPECT_EQ(panel().firstShown.first().url(), QUrl::fromLocalFile(QStringLiteral("/dev/null")));
    ASSERT_TRUE(settle([&] { return panel().showCount == 2; }, 5000));
    ASSERT_EQ(panel().shown.size(), 3);
    EXPECT_TRUE(panel().shown.at(0).url().path().endsWith(QStringLiteral("/alpha-report.md")));
    EXPECT_TRUE(panel().shown.at(1).url().path().endsWith(QStringLiteral("/three/beta-report.md")));
    EXPECT_TRUE(panel().shown.at(2).url().path().endsWith(QStringLiteral("/alpha-report.md")));
    ASSERT_EQ(panel().hints.size(), 3);
    EXPECT_EQ(panel().hints.at(1), qMakePair(1, QStringLiteral("~/three")));
}

TEST_F(ControllerTest, BareNamesThatMatchNothingTurnThePlaceholderIntoAFailure)
{
    const qint64 missing = counter(PeekDiagnostics::missingFiles);
    select(QStringLiteral("zqxv-missing-shot.png"));
    press();
    ASSERT_TRUE(settle([&] { return !panel().failures.isEmpty(); }, 5000));
    EXPECT_EQ(panel().failures.first(), QStringLiteral("No file found matching 'zqxv-missing-shot.png'"));
    EXPECT_FALSE(road().isLoadingImage());
    EXPECT_EQ(counter(PeekDiagnostics::missingFiles), missing + 1);
    EXPECT_TRUE(panel().window()->isVisible());
}

TEST_F(ControllerTest, APressWhileNamesResolveClosesThePreviewAndDropsTheMerge)
{
    select(QStringLiteral("zqxv-other-shot.png"));
    press();
    ASSERT_TRUE(settle([&] { return panel().window()->isVisible(); }));
    EXPECT_TRUE(road().isLoadingImage());
    press();
    EXPECT_FALSE(panel().window()->isVisible());
    pause(2000);
    EXPECT_TRUE(panel().failures.isEmpty());
}

TEST_F(ControllerTest, WakeHidesThePreviewButKeepsAContentPanelOpenedFromATile)
{
    const QString one = file(QStringLiteral("wake/one.md"));
    const QString two = file(QStringLiteral("wake/two.md"));
    select(one + QLatin1Char(' ') + two);
    press();
    ASSERT_TRUE(settle([&] { return panel().window()->isVisible(); }));
    panel().openedByTileClick = true;
    road().systemDidWake();
    EXPECT_FALSE(panel().window()->isVisible());
    EXPECT_EQ(panel().hides.last(), false);
}

// A long selection is searched on a worker: the request returns before the search is done, the answer is routed as
// a short selection's is, and the answer of a request that has ended by then is dropped.
TEST_F(ControllerTest, ALongSelectionIsSearchedOffTheMainThreadAndLateAnswersAreDropped)
{
    QString prose;
    while (prose.size() <= RequestRoad::detectionOnWorkerAbove)
        prose += QStringLiteral("nothing to see in this line of prose, ");
    const QString a = file(QStringLiteral("long/a.png"));

    road().activatePreview(prose + a);
    EXPECT_TRUE(windows.inspectors.isEmpty()) << "the search has not ended when the request returns";
    road().invalidateActiveRequest();
    pause(1000);
    EXPECT_TRUE(windows.inspectors.isEmpty());

    road().activatePreview(prose + a);
    ASSERT_TRUE(settle([&] { return !windows.inspectors.isEmpty(); }));
    ASSERT_EQ(windows.inspectors.first()->shown.size(), 1);
    EXPECT_EQ(windows.inspectors.first()->shown.first().url(), QUrl::fromLocalFile(a));
    EXPECT_FALSE(road().isLoadingImage());
}

// A selection naming more than the road hands on: the first items of the text go to the window and the history,
// and the window says how many of how many it shows.
TEST_F(ControllerTest, ASelectionNamingThousandsOfFilesRoutesTheFirstOnes)
{
    QString text;
    for (int i = 0; i < RequestRoad::maxRoutedItems + 10; ++i)
        text += file(QStringLiteral("many/%1.png").arg(i)) + QLatin1Char('\n');
    road().activatePreview(text);
    ASSERT_TRUE(settle([&] { return !windows.inspectors.isEmpty(); }, 10000));
    const QList<MediaInfo> shown = windows.inspectors.first()->shown;
    ASSERT_EQ(shown.size(), RequestRoad::maxRoutedItems);
    EXPECT_TRUE(shown.first().url().path().endsWith(QStringLiteral("/many/0.png")));
    EXPECT_EQ(HistoryManager::shared().records().first().items.size(), RequestRoad::maxRoutedItems);
    ASSERT_TRUE(settle([&] { return !windows.inspectors.first()->notices.isEmpty(); }));
    EXPECT_EQ(windows.inspectors.first()->notices,
              QStringList{QStringLiteral("100 of 110 items shown\n"
                                         "One selection opens at most 100 items, the first ones in its text.")});
    EXPECT_TRUE(windows.inspectors.first()->toasts.isEmpty());
    EXPECT_FALSE(tooltip().isVisible());

    // Documents go to the preview panel, which has no place for it: the road's card beside the pointer says it.
    QString documents;
    for (int i = 0; i < RequestRoad::maxRoutedItems + 1; ++i)
        documents += file(QStringLiteral("many/%1.txt").arg(i)) + QLatin1Char(' ');
    road().activatePreview(documents);
    ASSERT_TRUE(settle([&] { return tooltip().isVisible(); }, 10000));
    EXPECT_TRUE(tooltipMessage().startsWith(QStringLiteral("100 of 101 items shown. One selection"))) << tooltipMessage().toStdString();
    EXPECT_EQ(windows.inspectors.first()->notices.size(), 1);
}

// More names than one selection searches: the first 16 are searched, and the window that shows what they found
// says how many the selection named; so does the road's card when none of them was found.
TEST_F(ControllerTest, NamesBeyondThoseSearchedAreTold)
{
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names << QStringLiteral("told-cut-%1.png").arg(i);
        file(QStringLiteral("cut/") + names.last());
    }
    road().activatePreview(names.join(QLatin1Char(' ')));
    ASSERT_TRUE(settle([&] { return !windows.inspectors.isEmpty(); }, 15000));
    EXPECT_EQ(windows.inspectors.first()->shown.size(), RequestRoad::maxSearchedNames);
    ASSERT_TRUE(settle([&] { return !windows.inspectors.first()->notices.isEmpty(); }));
    EXPECT_EQ(windows.inspectors.first()->notices.first(),
              QStringLiteral("16 of 20 names searched\n"
                             "One selection searches at most 16 names on disk, the first ones in its text."));

    QStringList missing;
    for (int i = 0; i < 17; ++i)
        missing << QStringLiteral("zqxv-none-%1.png").arg(i);
    road().activatePreview(missing.join(QLatin1Char(' ')));
    ASSERT_TRUE(settle([&] { return !panel().failures.isEmpty(); }, 15000));
    ASSERT_TRUE(settle([&] { return tooltip().isVisible(); }));
    EXPECT_EQ(tooltipMessage(), QStringLiteral("16 of 17 names searched. One selection searches at most 16 names on "
                                               "disk, the first ones in its text."));
}

// A FIFO, a socket and a device under the names of what the windows open: opening any of them for reading waits for
// ever (the video player would wait on the main thread). Every road to a window leaves them out and says so in the
// card beside the pointer, at once; what else the road carried opens as before.
TEST_F(ControllerTest, EveryRoadTellsAPipeSocketOrDeviceAndOpensNothingOfIt)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("special"));
    const QString fifo = folder + QStringLiteral("/pipe.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = folder + QStringLiteral("/zero.md");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString socketPath = folder + QStringLiteral("/socket.jpg");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(encoded.size()), sizeof address.sun_path);
    memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const QString picture = file(QStringLiteral("special/real.png"));
    const auto video = [](const QString &path) { return MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::video); };
    const auto toldOf = [&](const QString &name) {
        return settle([&] { return tooltipMessage().contains(name) && tooltipMessage().contains(QStringLiteral("not")); });
    };
    const auto nothingOpened = [&] {
        return windows.inspectors.isEmpty() && windows.videoWindows.isEmpty() && windows.contentPanel->loaded.isEmpty();
    };

    // The hotkey: each alone, then the three together.
    for (const QString &path : {fifo, device, socketPath}) {
        SCOPED_TRACE(path.toStdString());
        tooltip().hide();
        select(path);
        press();
        EXPECT_TRUE(toldOf(QFileInfo(path).fileName())) << tooltipMessage().toStdString();
        EXPECT_TRUE(nothingOpened());
    }
    tooltip().hide();
    select(fifo + QLatin1Char('\n') + device + QLatin1Char('\n') + socketPath);
    press();
    EXPECT_TRUE(settle([&] { return tooltipMessage().startsWith(QStringLiteral("3 items are not regular files")); }))
        << tooltipMessage().toStdString();
    EXPECT_TRUE(nothingOpened());

    // Opened files (a later launch's arguments), the history, a drop on the home window, the preview panel.
    const QList<std::pair<const char *, std::function<void()>>> roads = {
        {"opened files", [&] { openers().openURLs({QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(device)}); }},
        {"history", [&] { openers().openRecent(video(fifo)); }},
        {"home drop", [&] { openers().openMediaFromHome({QUrl::fromLocalFile(fifo)}); }},
        {"preview panel", [&] {
             road().startExternalRequest();
             delegate->context().ensurePreviewPanel();
             panel().onInspectVideos({video(fifo)}, 0);
         }},
    };
    for (const auto &[name, take] : roads) {
        SCOPED_TRACE(name);
        tooltip().hide();
        take();
        EXPECT_TRUE(toldOf(QStringLiteral("pipe.mp4"))) << tooltipMessage().toStdString();
        EXPECT_TRUE(nothingOpened());
    }

    // Beside a picture: the picture opens, the pipe is told.
    tooltip().hide();
    select(picture + QLatin1Char(' ') + fifo);
    press();
    ASSERT_TRUE(settle([&] { return windows.inspectors.size() == 1; }));
    EXPECT_EQ(windows.inspectors.first()->shown.size(), 1);
    EXPECT_TRUE(toldOf(QStringLiteral("pipe.mp4"))) << tooltipMessage().toStdString();
    ::close(socket);
}
