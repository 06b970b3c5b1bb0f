#include "ControllerFixture.h"

#include "App/DefaultViewerOffer.h"
#include "App/MainMenu.h"
#include "Platform/NotificationCenter.h"
#include "History/HistoryManager.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QUuid>

namespace {

QString file(const QString &relative)
{
    return TestEnvironment::writeFile(TestEnvironment::home() + QLatin1Char('/') + relative, "fixture");
}

MediaInfo image(const QString &path)
{
    return MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::image);
}

MediaInfo video(const QString &path)
{
    return MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::video);
}

WidgetTaskRecord completedRecord(const QString &source, const QString &output)
{
    WidgetTaskRecord record;
    record.id = QUuid::createUuid();
    record.sourceURL = source;
    record.phase = WidgetTaskPhase::completed;
    record.outputPath = output;
    return record;
}

} // namespace

TEST_F(ControllerTest, TheInspectorIsReusedAndReactivatesOnlyTheApplicationThatStillExists)
{
    openers().openImageInspect({image(QStringLiteral("/x/a.png"))}, {std::nullopt}, 0, std::nullopt);
    desktop.frontmost->windowId = 0x500001; // the second opening comes from another window
    desktop.existingWindows = {0x500001};
    openers().openImageInspect({image(QStringLiteral("/x/b.png"))}, {std::nullopt}, 0, std::nullopt);
    ASSERT_EQ(windows.inspectors.size(), 1);
    windows.inspectors.first()->closeWindow();
    EXPECT_EQ(desktop.activated, QList<quint64>{0x500001});
    EXPECT_EQ(openers().imageInspectWindow(), nullptr);

    // A window that is gone, or this application itself, is not activated.
    desktop.existingWindows.clear();
    openers().openImageInspect({image(QStringLiteral("/x/c.png"))}, {std::nullopt}, 0, std::nullopt);
    windows.inspectors.last()->closeWindow();
    desktop.frontmost->processId = qint32(QCoreApplication::applicationPid());
    desktop.existingWindows = {0x500001};
    openers().openImageInspect({image(QStringLiteral("/x/d.png"))}, {std::nullopt}, 0, std::nullopt);
    windows.inspectors.last()->closeWindow();
    EXPECT_EQ(desktop.activated.size(), 1);
}

// The inspector made ahead of the first press stays hidden and is the one that press fills and shows; once closed,
// the next press makes a new one as before.
TEST_F(ControllerTest, APreparedInspectorIsTheOneTheFirstPressShows)
{
    ImageInspectorPort *prepared = openers().prepareImageInspector();
    ASSERT_NE(prepared, nullptr);
    EXPECT_EQ(openers().prepareImageInspector(), prepared);
    ASSERT_EQ(windows.inspectors.size(), 1);
    EXPECT_FALSE(prepared->window()->isVisible());

    openers().openImageInspect({image(QStringLiteral("/x/a.png"))}, {std::nullopt}, 0, std::nullopt);
    ASSERT_EQ(windows.inspectors.size(), 1);
    EXPECT_EQ(openers().imageInspectWindow(), prepared);
    EXPECT_EQ(windows.inspectors.first()->shown.size(), 1);
    EXPECT_TRUE(prepared->window()->isVisible());

    windows.inspectors.first()->closeWindow();
    openers().openImageInspect({image(QStringLiteral("/x/b.png"))}, {std::nullopt}, 0, std::nullopt);
    EXPECT_EQ(windows.inspectors.size(), 2);
}

TEST_F(ControllerTest, ADocumentDroppedOnTheInspectorGoesToTheContentPanel)
{
    openers().openImageInspect({image(QStringLiteral("/x/a.png"))}, {std::nullopt}, 0, std::nullopt);
    FakeInspector *inspector = windows.inspectors.first();
    inspector->onOpenContent(MediaInfo(QUrl::fromLocalFile(QStringLiteral("/x/n.md")), true, MediaInfo::Kind::markdown));
    EXPECT_FALSE(inspector->window()->isVisible());
    EXPECT_EQ(windows.contentPanel->loaded.size(), 1);
    EXPECT_TRUE(desktop.activated.isEmpty());
    // The inspector closed itself for the document: the next opening shows the same window.
    openers().openImageInspect({image(QStringLiteral("/x/b.png"))}, {std::nullopt}, 0, std::nullopt);
    EXPECT_EQ(windows.inspectors.size(), 1);
}

TEST_F(ControllerTest, VideoCompareTakesOnlyVideosAndReplacesTheOpenWindow)
{
    openers().openVideoCompare({video(QStringLiteral("/v/a.mp4")), image(QStringLiteral("/v/b.png"))}, 0, std::nullopt);
    EXPECT_TRUE(windows.videoWindows.isEmpty());

    openers().openVideoCompare({video(QStringLiteral("/v/a.mp4")), video(QStringLiteral("/v/b.mp4"))}, 0, std::nullopt);
    openers().openVideoCompare(
        {video(QStringLiteral("/v/a.mp4")), video(QStringLiteral("/v/b.mp4")), video(QStringLiteral("/v/c.mp4"))}, 0,
        std::nullopt);
    openers().openVideoCompare({video(QStringLiteral("/v/a.mp4")), video(QStringLiteral("/v/b.mp4"))}, 0, false);
    ASSERT_EQ(windows.videoWindows.size(), 3);
    EXPECT_TRUE(windows.videoWindows.at(0)->startsInCompare);
    EXPECT_FALSE(windows.videoWindows.at(1)->startsInCompare);
    EXPECT_FALSE(windows.videoWindows.at(2)->startsInCompare);
    EXPECT_EQ(openers().videoCompareWindow(), windows.videoWindows.at(2));

    // A video dropped on the inspector is recorded; an image dropped on video compare is not.
    const int records = HistoryManager::shared().records().size();
    windows.videoWindows.last()->onOpenImage(image(QStringLiteral("/v/dropped.png")));
    EXPECT_EQ(HistoryManager::shared().records().size(), records);
    windows.inspectors.first()->onOpenVideo(video(QStringLiteral("/v/dropped.mp4")));
    EXPECT_EQ(HistoryManager::shared().records().size(), records + 1);
}

TEST_F(ControllerTest, ACaptureOpensItsOwnInspectorBesideItsSource)
{
    const QString saved = file(QStringLiteral("captures/crop.png"));
    QWidget source;
    source.setGeometry(100, 100, 400, 300);
    openers().openCaptureResult(QUrl::fromLocalFile(saved), &source);
    ASSERT_EQ(windows.inspectors.size(), 1);
    FakeInspector *capture = windows.inspectors.first();
    const QRect frame = capture->window()->frameGeometry();
    EXPECT_EQ(frame.left(), source.frameGeometry().left() + 28);
    EXPECT_EQ(frame.bottom(), source.frameGeometry().bottom() + 28);
    EXPECT_EQ(capture->toasts, QStringList{QStringLiteral("Capture saved ✓\n") + saved});
    EXPECT_EQ(capture->shownMode, ImageInspectorPort::Mode::focus);
    EXPECT_EQ(openers().captureResultWindowCount(), 1);
    EXPECT_EQ(openers().imageInspectWindow(), nullptr);
    capture->closeWindow();
    EXPECT_EQ(openers().captureResultWindowCount(), 0);
}

TEST_F(ControllerTest, TaskOutputsOpenWithTheirSourceWhenItStillMatches)
{
    const QString source = file(QStringLiteral("tasks/source.png"));
    const QString output = file(QStringLiteral("tasks/output.png"));
    const QString videoSource = file(QStringLiteral("tasks/source.mp4"));
    const QString videoOutput = file(QStringLiteral("tasks/output.mp4"));
    windows.records = {completedRecord(QUrl::fromLocalFile(source).toString(), output),
                       completedRecord(QUrl::fromLocalFile(videoSource).toString(), QStringLiteral("/gone/out2.png")),
                       completedRecord(QUrl::fromLocalFile(QStringLiteral("/deleted/source.mp4")).toString(), videoOutput)};

    openers().openTaskOutputInInspect(QUrl::fromLocalFile(output));
    ASSERT_EQ(windows.inspectors.size(), 1);
    EXPECT_EQ(windows.inspectors.first()->shown.size(), 2);
    EXPECT_EQ(windows.inspectors.first()->shown.first().url(), QUrl::fromLocalFile(source));
    EXPECT_EQ(windows.inspectors.first()->focused, 1);

    // A source of the other kind, or one deleted from disk: the output alone.
    openers().openTaskOutputInInspect(QUrl::fromLocalFile(QStringLiteral("/gone/out2.png")));
    EXPECT_EQ(windows.inspectors.first()->shown.size(), 1);
    openers().openTaskOutputInInspect(QUrl::fromLocalFile(videoOutput));
    ASSERT_EQ(windows.videoWindows.size(), 1);
    EXPECT_EQ(windows.videoWindows.first()->infos.size(), 1);
    EXPECT_FALSE(windows.videoWindows.first()->startsInCompare);
}

TEST_F(ControllerTest, NotificationClicksOpenOnlyAKnownRecordsOutput)
{
    const QString output = file(QStringLiteral("notify/out.png"));
    WidgetTaskRecord done = completedRecord(QStringLiteral("https://h/s.png"), output);
    WidgetTaskRecord noOutput = completedRecord(QStringLiteral("https://h/s.png"), QString());
    noOutput.outputPath.reset();
    windows.records = {done, noOutput};
    const struct {
        const char *name;
        QVariant recordID;
    } ignored[] = {
        {"missing", QVariant()},
        {"not text", QVariant(42)},
        {"not a UUID", QVariant(QStringLiteral("../../etc/passwd"))},
        {"unknown record", QVariant(QUuid::createUuid().toString(QUuid::WithoutBraces))},
        {"record without output", QVariant(noOutput.id.toString(QUuid::WithoutBraces))},
    };
    for (const auto &row : ignored) {
        QVariantMap info;
        if (row.recordID.isValid())
            info.insert(QStringLiteral("recordID"), row.recordID);
        delegate->notificationClicked(info);
        pause(20);
        EXPECT_TRUE(windows.inspectors.isEmpty()) << row.name;
    }
    delegate->notificationClicked({{QStringLiteral("recordID"), done.id.toString(QUuid::WithoutBraces)}});
    EXPECT_TRUE(windows.inspectors.isEmpty()); // opened on the next turn
    ASSERT_TRUE(settle([&] { return !windows.inspectors.isEmpty(); }));
    EXPECT_EQ(windows.inspectors.first()->shown.last().url(), QUrl::fromLocalFile(output));

    // A failed run's notification shows the task center, where its whole reason is.
    WidgetTaskRecord failed = completedRecord(QStringLiteral("https://h/s.png"), QString());
    failed.outputPath.reset();
    failed.phase = WidgetTaskPhase::failed;
    windows.records.append(failed);
    delegate->notificationClicked({{QStringLiteral("recordID"), failed.id.toString(QUuid::WithoutBraces)}});
    EXPECT_TRUE(settle([&] { return !windows.taskCenters.isEmpty(); }));
}

TEST_F(ControllerTest, FilesOpenedWithinTheBatchDelayAreOneBatch)
{
    const QString a = file(QStringLiteral("batch/a.png"));
    const QString b = file(QStringLiteral("batch/b.png"));
    const QString c = file(QStringLiteral("batch/c.png"));
    const auto batches = [] { return logText().count(QStringLiteral("Finder media item(s) as one batch")); };
    const int before = batches();
    QElapsedTimer clock;
    clock.start();
    // Each opening waits the batch delay (300 ms) again; pauses well within it hold on a busy machine.
    delegate->openURLs({QUrl::fromLocalFile(a)});
    pause(100);
    delegate->openURLs({QUrl::fromLocalFile(b), QUrl::fromLocalFile(QStringLiteral("%1/../batch/a.png").arg(QFileInfo(a).path()))});
    pause(100);
    delegate->openURLs({QUrl::fromLocalFile(c)});
    ASSERT_TRUE(settle([&] { return !windows.inspectors.isEmpty(); }));
    EXPECT_GE(clock.elapsed(), 490);
    EXPECT_EQ(batches(), before + 1);
    EXPECT_EQ(windows.inspectors.first()->shown.size(), 3);
    EXPECT_TRUE(logText().contains(QStringLiteral("opening 3 Finder media item(s) as one batch")));

    // Files opened once the last batch went are a batch of their own.
    delegate->openURLs({QUrl::fromLocalFile(a)});
    ASSERT_TRUE(settle([&] { return batches() == before + 2; }));
    delegate->openURLs({QUrl::fromLocalFile(b)});
    EXPECT_TRUE(settle([&] { return batches() == before + 3; }));
}

TEST_F(ControllerTest, BatchesTakeOnlyLocalMediaAndUseUpTheOfferOnce)
{
    const QString pdf = file(QStringLiteral("offer/a.pdf"));
    delegate->openURLs({QUrl::fromLocalFile(pdf), QUrl(QStringLiteral("https://h") + file(QStringLiteral("offer/web.png")))});
    pause(500);
    EXPECT_TRUE(windows.inspectors.isEmpty());
    EXPECT_FALSE(Preferences::shared().hasOfferedDefaultViewer());

    const QString png = file(QStringLiteral("offer/b.png"));
    delegate->openURLs({QUrl::fromLocalFile(png), QUrl::fromLocalFile(pdf)});
    ASSERT_TRUE(settle([&] { return !desktop.alerts.isEmpty(); }, 3000));
    EXPECT_EQ(windows.inspectors.first()->shown.size(), 1);
    EXPECT_TRUE(Preferences::shared().hasOfferedDefaultViewer());
    EXPECT_EQ(desktop.alerts.first().message, QStringLiteral("Make Tobrel your default viewer?"));

    delegate->openURLs({QUrl::fromLocalFile(png)});
    pause(1500);
    EXPECT_EQ(desktop.alerts.size(), 1);
    EXPECT_EQ(desktop.defaultChecks, 1);
}

TEST_F(ControllerTest, TheOfferIsDecidedButNotShownWhenWeAreTheDefaultAlready)
{
    desktop.isDefaultViewer = true;
    delegate->openURLs({QUrl::fromLocalFile(file(QStringLiteral("offer2/a.png")))});
    pause(1500);
    EXPECT_TRUE(Preferences::shared().hasOfferedDefaultViewer());
    EXPECT_TRUE(desktop.alerts.isEmpty());
}

TEST_F(ControllerTest, TheMenuItemRegistersAndReportsTheOutcome)
{
    desktop.alertAnswer = 0;
    delegate->defaultViewerOffer().setAsDefaultViewer();
    ASSERT_EQ(desktop.alerts.size(), 2);
    EXPECT_EQ(desktop.alerts.at(1).message, QStringLiteral("Tobrel is now the default viewer"));
    desktop.registrationError = QStringLiteral("The desktop still opens image/png with other.desktop.");
    delegate->defaultViewerOffer().setAsDefaultViewer();
    ASSERT_EQ(desktop.alerts.size(), 4);
    EXPECT_EQ(desktop.alerts.at(3).message, QStringLiteral("Could not set the default viewer"));
    EXPECT_EQ(desktop.alerts.at(3).informativeText, *desktop.registrationError);
    EXPECT_EQ(desktop.registrations, 2);
}

TEST_F(ControllerTest, HomeChoicesRouteByKind)
{
    const QString a = file(QStringLiteral("home/a.png"));
    const QString b = file(QStringLiteral("home/b.png"));
    const QString c = file(QStringLiteral("home/c.png"));
    const QString v = file(QStringLiteral("home/v.mp4"));
    const QString w = file(QStringLiteral("home/w.mp4"));
    delegate->openHome();
    ASSERT_EQ(windows.homes.size(), 1);
    FakeHome *home = windows.homes.first();
    EXPECT_EQ(home->menuBar, delegate->mainMenu()->menuBar());

    home->onOpenImages({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    EXPECT_EQ(windows.inspectors.last()->shownMode, ImageInspectorPort::Mode::compare);
    EXPECT_FALSE(home->window()->isVisible());
    home->onOpenMedia({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)});
    EXPECT_EQ(windows.inspectors.last()->shownMode, ImageInspectorPort::Mode::focus);
    home->onOpenMedia({QUrl::fromLocalFile(a), QUrl::fromLocalFile(v)});
    EXPECT_EQ(windows.inspectors.last()->shownMode, ImageInspectorPort::Mode::browse);
    home->onOpenMedia({QUrl::fromLocalFile(v), QUrl::fromLocalFile(w)});
    ASSERT_EQ(windows.videoWindows.size(), 1);
    EXPECT_TRUE(windows.videoWindows.first()->startsInCompare);

    // A document opens a viewer window; a local file of another kind is only revealed, never opened.
    home->onOpenRecent(MediaInfo(QUrl::fromLocalFile(QStringLiteral("/r/n.md")), true, MediaInfo::Kind::markdown));
    EXPECT_EQ(windows.viewers.size(), 1);
    home->onOpenRecent(MediaInfo(QUrl::fromLocalFile(QStringLiteral("/r/run.desktop")), true, MediaInfo::Kind::other));
    EXPECT_EQ(desktop.revealed, QStringList{QStringLiteral("/r/run.desktop")});
    EXPECT_TRUE(desktop.opened.isEmpty());
    home->onOpenRecent(MediaInfo(QUrl(QStringLiteral("ftp://h/x.bin")), false, MediaInfo::Kind::other));
    home->onOpenRecent(MediaInfo(QUrl(QStringLiteral("https://h/x.bin")), false, MediaInfo::Kind::other));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(QStringLiteral("https://h/x.bin"))});
}

TEST_F(ControllerTest, ClosingHomeBuildsANewOneAndKeepsTheMenuBar)
{
    delegate->openHome();
    QMenuBar *bar = delegate->mainMenu()->menuBar();
    windows.homes.first()->closeWindow();
    pause(50);
    ASSERT_NE(delegate->mainMenu()->menuBar(), nullptr);
    EXPECT_EQ(delegate->mainMenu()->menuBar(), bar);
    delegate->openHome();
    EXPECT_EQ(windows.homes.size(), 2);
    EXPECT_EQ(windows.homes.last()->menuBar, bar);

    delegate->openHistory();
    windows.histories.first()->closeWindow();
    delegate->openHistory();
    EXPECT_EQ(windows.histories.size(), 1);
    EXPECT_EQ(windows.histories.first()->rebuilds, 2);
}

TEST_F(ControllerTest, AFolderListsItsImagesInNaturalOrder)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("natural"));
    for (const char *name : {"b.png", "img10.png", "img2.png", ".hidden.png", "notes.txt", "sub/inner.png"})
        TestEnvironment::writeFile(folder + QLatin1Char('/') + QLatin1String(name), "x");
    QStringList names;
    for (const QUrl &url : WindowOpeners::imageURLs(QUrl::fromLocalFile(folder)))
        names.append(url.fileName());
    EXPECT_EQ(names, (QStringList{"b.png", "img2.png", "img10.png"}));
    EXPECT_TRUE(WindowOpeners::imageURLs(QUrl::fromLocalFile(folder + QStringLiteral("/missing"))).isEmpty());

    delegate->openers().openFolder(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(settle([&] { return !windows.homes.isEmpty() && !windows.homes.first()->folderImages.isEmpty(); }));
    EXPECT_EQ(windows.homes.first()->folderImages.size(), 3);
}

TEST_F(ControllerTest, HomeSurfacesOnlyAfterTheInitialLaunchAndWhenNothingElseShows)
{
    delegate->applicationDidBecomeActive();
    pause(50);
    // Within 0.6 s of launch nothing opens (apart from the no-tray home at the end of the launch).
    EXPECT_TRUE(windows.homes.isEmpty());
    ASSERT_TRUE(settle([&] { return delegate->didFinishInitialLaunch(); }));
    pause(50);
    for (FakeHome *home : windows.homes)
        home->closeWindow();
    pause(20);
    const int homes = windows.homes.size();

    openers().openPreferences();
    delegate->applicationDidBecomeActive();
    pause(50);
    EXPECT_EQ(windows.homes.size(), homes);

    windows.preferences.first()->window()->hide();
    // Active, then another program's before the main thread came to it (a busy machine): the home window does
    // not take the focus from the window the user went on to.
    delegate->applicationDidBecomeActive();
    delegate->applicationDidResignActive();
    pause(50);
    EXPECT_EQ(windows.homes.size(), homes);

    delegate->applicationDidBecomeActive();
    ASSERT_TRUE(settle([&] { return windows.homes.size() == homes + 1; }));
}

TEST_F(ControllerTest, ALanguageChangeReplacesTheSettingsWindowAndDropsTheOthers)
{
    openers().openPreferences();
    openers().openTasks();
    delegate->showOnboardingWindow();
    NotificationCenter::defaultCenter().post(Preferences::languageDidChange);
    EXPECT_EQ(openers().preferencesWindow(), nullptr);
    EXPECT_EQ(openers().taskCenterWindow(), nullptr);
    EXPECT_EQ(openers().onboardingWindow(), nullptr);
    ASSERT_TRUE(settle([&] { return windows.preferences.size() == 2; }, 1000));
    EXPECT_TRUE(windows.preferences.last()->window()->isVisible());
    openers().openTasks();
    EXPECT_EQ(windows.taskCenters.size(), 2);
}

// A window the user minimised comes back when a menu or the tray asks for it again, keeping its maximised state.
TEST_F(ControllerTest, OpeningAMinimisedWindowBringsItBack)
{
    const struct {
        const char *name;
        std::function<void()> open;
        std::function<QWidget *()> window;
    } cases[] = {
        {"tasks", [&] { openers().openTasks(); }, [&] { return windows.taskCenters.last()->window(); }},
        {"history", [&] { openers().openHistory(); }, [&] { return windows.histories.last()->window(); }},
        {"preferences", [&] { openers().openPreferences(); }, [&] { return windows.preferences.last()->window(); }},
        {"home", [&] { openers().openHome(); }, [&] { return windows.homes.last()->window(); }},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        row.open();
        QWidget *window = row.window();
        window->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
        row.open();
        EXPECT_EQ(row.window(), window);
        EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
        EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(ControllerTest, TheMenuJoinsEveryWindowTheControllerOpens)
{
    openers().openImageInspect({image(QStringLiteral("/x/a.png"))}, {std::nullopt}, 0, std::nullopt);
    openers().openPreferences();
    for (QWidget *window : {windows.inspectors.first()->window(), windows.preferences.first()->window()}) {
        QStringList shortcuts;
        for (QAction *action : window->actions())
            shortcuts.append(action->shortcut().toString());
        EXPECT_TRUE(shortcuts.contains(QStringLiteral("Ctrl+O")));
        EXPECT_TRUE(shortcuts.contains(QStringLiteral("Ctrl+,")));
        EXPECT_TRUE(shortcuts.contains(QStringLiteral("Ctrl+Alt+H")));
    }
}

// A closed window is deleted on the next turn of the event loop; one still waiting when the controller goes (the
// program quitting right after a close) goes with it, while the application object still exists.
TEST(ControllerContextRetire, AWindowWaitingToBeDeletedGoesWithTheController)
{
    struct Port : WindowPort {
        explicit Port(bool *deleted) : m_deleted(deleted) {}
        ~Port() override { *m_deleted = true; }
        QWidget *window() const override { return nullptr; }
        bool *m_deleted;
    };
    bool nextTurn = false;
    bool atQuit = false;
    {
        ControllerContext context({}, {});
        context.retire(std::make_unique<Port>(&nextTurn));
        EXPECT_FALSE(nextTurn);
        QCoreApplication::processEvents();
        EXPECT_TRUE(nextTurn);
        context.retire(std::make_unique<Port>(&atQuit));
    }
    EXPECT_TRUE(atQuit);
    // The turn that was due does nothing once the controller is gone.
    QCoreApplication::processEvents();
}
