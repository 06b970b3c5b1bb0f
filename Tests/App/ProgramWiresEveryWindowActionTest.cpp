#include "App/AppDelegate.h"
#include "App/ControllerContext.h"
#include "App/MediaWindowsModule.h"
#include "App/Program.h"
#include "App/WindowAdapters.h"
#include "App/WindowOpeners.h"
#include "FakeWindows.h"

#include "Inspect/ImageInspectWindow.h"
#include "Media/ImageLoader.h"
#include "Preview/ContentPanel.h"
#include "Preview/ContentViewerWindow.h"
#include "Preview/PreviewPanel.h"
#include "Support/TestEnvironment.h"
#include "WidgetWindows/WidgetTaskCenterWindow.h"
#include "Windows/HistoryWindow.h"
#include "Windows/HomeWindow.h"
#include "Windows/PreferencesWindow.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <initializer_list>
#include <utility>

// An action left empty is a button, a drop or a card that does nothing in the program while its window's own tests
// pass (they fill it themselves). These tests build the controller as main() does, through Program, and check every
// member of the window factory, the desktop ports and each window port.
//
// The members are counted by size: a member added to one of these types fails the build here until it is listed
// (every std::function has the same size).

namespace {

constexpr std::size_t functionSize = sizeof(std::function<void()>);

// A port holding exactly `count` callbacks besides WindowPort's own.
template <typename Port>
constexpr bool holdsCallbacks(std::size_t count)
{
    return sizeof(Port) == sizeof(WindowPort) + count * functionSize;
}

static_assert(sizeof(WindowPort) == sizeof(void *) + functionSize, "WindowPort: only onClose");
static_assert(holdsCallbacks<PreviewPanelPort>(3));
static_assert(holdsCallbacks<ContentPanelPort>(0));
static_assert(holdsCallbacks<ImageInspectorPort>(3));
static_assert(holdsCallbacks<VideoComparePort>(2));
static_assert(holdsCallbacks<HomeWindowPort>(4));
static_assert(holdsCallbacks<HistoryWindowPort>(1));
static_assert(holdsCallbacks<PreferencesWindowPort>(1));
static_assert(holdsCallbacks<TaskCenterPort>(1));
// Seventeen makers and services, and the one flag (padded to a pointer's size).
static_assert(sizeof(WindowFactory) == 17 * functionSize + sizeof(void *));
static_assert(sizeof(DesktopPorts) == 17 * functionSize);

using Members = std::initializer_list<std::pair<const char *, bool>>;

void expectFilled(const char *what, Members members)
{
    for (const auto &[name, filled] : members)
        EXPECT_TRUE(filled) << what << ": " << name << " is left empty";
}

void expectFactoryWhole(const WindowFactory &w)
{
    expectFilled("window factory",
                 {{"previewPanel", bool(w.previewPanel)},
                  {"contentPanel", bool(w.contentPanel)},
                  {"imageInspector", bool(w.imageInspector)},
                  {"videoCompare", bool(w.videoCompare)},
                  {"viewerWindow", bool(w.viewerWindow)},
                  {"homeWindow", bool(w.homeWindow)},
                  {"historyWindow", bool(w.historyWindow)},
                  {"onboardingWindow", bool(w.onboardingWindow)},
                  {"preferencesWindow", bool(w.preferencesWindow)},
                  {"taskCenter", bool(w.taskCenter)},
                  {"shareImageLoader", bool(w.shareImageLoader)},
                  {"prepareWebPages", bool(w.prepareWebPages)},
                  {"whenPlayersReady", bool(w.whenPlayersReady)},
                  {"showSignIn", bool(w.showSignIn)},
                  {"signInPanel", bool(w.signInPanel)},
                  {"taskRecords", bool(w.taskRecords)},
                  {"activeTaskCount", bool(w.activeTaskCount)}});
}

void expectDesktopWhole(const DesktopPorts &d)
{
    expectFilled("desktop ports",
                 {{"frontmostApplication", bool(d.frontmostApplication)},
                  {"describeWindow", bool(d.describeWindow)},
                  {"activateWindow", bool(d.activateWindow)},
                  {"mouseLocation", bool(d.mouseLocation)},
                  {"inputMonitoringGranted", bool(d.inputMonitoringGranted)},
                  {"accessibilityGranted", bool(d.accessibilityGranted)},
                  {"fullDiskAccessGranted", bool(d.fullDiskAccessGranted)},
                  {"openURL", bool(d.openURL)},
                  {"reveal", bool(d.reveal)},
                  {"runAlert", bool(d.runAlert)},
                  {"hideOtherApplications", bool(d.hideOtherApplications)},
                  {"showAllApplications", bool(d.showAllApplications)},
                  {"chooseFiles", bool(d.chooseFiles)},
                  {"isDefaultImageViewer", bool(d.isDefaultImageViewer)},
                  {"makeDefaultViewer", bool(d.makeDefaultViewer)},
                  {"observeNotificationClicks", bool(d.observeNotificationClicks)},
                  {"postNotification", bool(d.postNotification)}});
}

MediaInfo local(const QString &name, MediaInfo::Kind kind)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("wiring"));
    return MediaInfo(QUrl::fromLocalFile(TestEnvironment::writeFile(folder + QLatin1Char('/') + name, "x\n")), true,
                     kind);
}

} // namespace

// The program's own factory (media windows loaded on first use) and desktop, as the controller holds them.
TEST(ProgramWiresEveryWindowAction, TheControllerHoldsEveryMakerAndDesktopPort)
{
    const std::unique_ptr<AppDelegate> delegate =
        Program::controller(Program::windows(MediaWindowsModule::addOnDemand));
    expectFactoryWhole(delegate->context().windows);
    expectDesktopWhole(delegate->context().desktop);

    // The same windows linked in, as the module's entry adds them.
    expectFactoryWhole(Program::windows(WindowAdapters::addMediaWindows));
}

// Every window the controller opens has each of its port's actions filled by the controller. The onClose of a
// window the controller keeps for the whole run (preview and content panels, history, settings, task center,
// permissions) or until the next one replaces it (video) is not needed: closing only hides those.
TEST(ProgramWiresEveryWindowAction, EveryPortTheControllerOpensIsFilled)
{
    WindowFactory windows = Program::windows(WindowAdapters::addMediaWindows);
    // Players run only on the desktop (Tests/VideoCompare): the video window is a port double here. The window itself
    // cannot be made without its actions, which its adapter passes on to this port.
    ASSERT_TRUE(windows.videoCompare);
    FakeVideoCompare *video = nullptr;
    windows.videoCompare = [&](const QList<MediaInfo> &, int, bool) -> std::unique_ptr<VideoComparePort> {
        auto made = std::make_unique<FakeVideoCompare>();
        video = made.get();
        return made;
    };
    const std::unique_ptr<AppDelegate> delegate = Program::controller(std::move(windows));
    WindowOpeners &openers = delegate->openers();

    openers.openHome();
    ASSERT_TRUE(openers.homeWindow());
    const HomeWindowPort &home = *openers.homeWindow();
    expectFilled("home", {{"onClose", bool(home.onClose)},
                          {"onOpenImages", bool(home.onOpenImages)},
                          {"onOpenMedia", bool(home.onOpenMedia)},
                          {"onOpenFolder", bool(home.onOpenFolder)},
                          {"onOpenRecent", bool(home.onOpenRecent)}});

    openers.openHistory();
    ASSERT_TRUE(openers.historyWindow());
    expectFilled("history", {{"onOpenMedia", bool(openers.historyWindow()->onOpenMedia)}});

    openers.openPreferences();
    ASSERT_TRUE(openers.preferencesWindow());
    expectFilled("preferences", {{"onShowOnboarding", bool(openers.preferencesWindow()->onShowOnboarding)}});

    openers.openTasks();
    ASSERT_TRUE(openers.taskCenterWindow());
    expectFilled("task center port", {{"onOpenOutput", bool(openers.taskCenterWindow()->onOpenOutput)}});

    openers.showOnboardingWindow();
    EXPECT_TRUE(openers.onboardingWindow());

    PreviewPanelPort *preview = delegate->context().ensurePreviewPanel();
    ASSERT_TRUE(preview);
    expectFilled("preview panel", {{"onInspectImages", bool(preview->onInspectImages)},
                                   {"onInspectVideos", bool(preview->onInspectVideos)},
                                   {"onDismiss", bool(preview->onDismiss)}});
    EXPECT_TRUE(delegate->context().windows.contentPanel(true));

    const MediaInfo picture = local(QStringLiteral("a.png"), MediaInfo::Kind::image);
    openers.openImageInspect({picture}, {std::nullopt}, 0, ImageInspectorPort::Mode::focus);
    ASSERT_TRUE(openers.imageInspectWindow());
    const ImageInspectorPort &inspector = *openers.imageInspectWindow();
    expectFilled("inspector", {{"onClose", bool(inspector.onClose)},
                               {"onOpenVideo", bool(inspector.onOpenVideo)},
                               {"onOpenContent", bool(inspector.onOpenContent)},
                               {"onCaptured", bool(inspector.onCaptured)}});

    openers.openCaptureResult(picture.url(), inspector.window());
    ASSERT_EQ(openers.captureResultWindowCount(), 1);
    const ImageInspectorPort &capture = *openers.captureResultWindow(0);
    expectFilled("capture's inspector", {{"onClose", bool(capture.onClose)},
                                         {"onOpenVideo", bool(capture.onOpenVideo)},
                                         {"onOpenContent", bool(capture.onOpenContent)},
                                         {"onCaptured", bool(capture.onCaptured)}});

    openers.openVideoCompare({local(QStringLiteral("clip.mp4"), MediaInfo::Kind::video)}, 0, std::nullopt);
    // The window comes once its players can be made: at once, or once the media framework is read.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return video != nullptr; }, 60000));
    expectFilled("video window", {{"onCaptured", bool(video->onCaptured)}, {"onOpenImage", bool(video->onOpenImage)}});

    openers.openInViewerWindow(local(QStringLiteral("notes.txt"), MediaInfo::Kind::text));
    EXPECT_EQ(openers.viewerWindowCount(), 1);
}

// The program's adapters give every window the actions it is built with and pass them on to the port the controller
// fills: what the window does reaches the controller.
TEST(ProgramWiresEveryWindowAction, WindowActionsReachTheirPort)
{
    WindowFactory windows = Program::windows(WindowAdapters::addMediaWindows);
    QStringList reached;
    const auto note = [&reached](const char *what) {
        return [&reached, what](auto &&...) { reached.append(QLatin1String(what)); };
    };

    std::unique_ptr<HomeWindowPort> homePort = windows.homeWindow(std::make_shared<ImageLoader>());
    homePort->onOpenImages = note("home images");
    homePort->onOpenMedia = note("home media");
    homePort->onOpenFolder = note("home folder");
    homePort->onOpenRecent = note("home recent");
    auto *home = qobject_cast<HomeWindow *>(homePort->window());
    ASSERT_TRUE(home);
    home->openers().openImages({});
    home->openers().openMedia({});
    home->openers().openFolder({});
    home->openers().openRecent(local(QStringLiteral("b.png"), MediaInfo::Kind::image));

    std::unique_ptr<HistoryWindowPort> historyPort = windows.historyWindow();
    historyPort->onOpenMedia = [&](const MediaInfo &info) {
        reached.append(QStringLiteral("history ") + info.url().fileName());
    };
    auto *history = qobject_cast<HistoryWindow *>(historyPort->window());
    ASSERT_TRUE(history);
    ASSERT_TRUE(history->openers().isCompletedOutput);
    history->openers().openMedia(local(QStringLiteral("a.png"), MediaInfo::Kind::image));
    history->openers().openContent(local(QStringLiteral("notes.md"), MediaInfo::Kind::markdown));

    std::unique_ptr<PreferencesWindowPort> preferencesPort = windows.preferencesWindow();
    preferencesPort->onShowOnboarding = note("privacy");
    auto *preferences = qobject_cast<PreferencesWindow *>(preferencesPort->window());
    ASSERT_TRUE(preferences && preferences->showsOnboarding());
    preferences->privacyButton()->onClick();

    std::unique_ptr<TaskCenterPort> taskCenterPort = windows.taskCenter();
    taskCenterPort->onOpenOutput = note("task output");
    auto *taskCenter = qobject_cast<WidgetTaskCenterWindow *>(taskCenterPort->window());
    ASSERT_TRUE(taskCenter);
    const TaskCenterServices &services = taskCenter->services();
    expectFilled("task center",
                 {{"records", bool(services.records)},
                  {"activeCount", bool(services.activeCount)},
                  {"cancel", bool(services.cancel)},
                  {"retry", bool(services.retry)},
                  {"remove", bool(services.remove)},
                  {"clear", bool(services.clear)},
                  {"fetchResultURL", bool(services.fetchResultURL)},
                  {"openInInspect", bool(services.openInInspect)},
                  {"reveal", bool(services.reveal)},
                  {"open", bool(services.open)},
                  {"installedWidgets", bool(services.installedWidgets)},
                  {"backendHost", bool(services.backendHost)},
                  {"observe", bool(services.observe)}});
    services.openInInspect(QUrl::fromLocalFile(QStringLiteral("/out.png")));

    std::unique_ptr<ImageInspectorPort> inspectorPort = windows.imageInspector(std::make_shared<ImageLoader>());
    inspectorPort->onOpenVideo = note("inspector video");
    inspectorPort->onOpenContent = note("inspector document");
    inspectorPort->onCaptured = note("inspector capture");
    auto *inspector = qobject_cast<ImageInspectWindow *>(inspectorPort->window());
    ASSERT_TRUE(inspector);
    inspector->actions().openVideo(local(QStringLiteral("clip.mp4"), MediaInfo::Kind::video));
    inspector->actions().openContent(local(QStringLiteral("notes.md"), MediaInfo::Kind::markdown));
    inspector->actions().captured(QUrl::fromLocalFile(QStringLiteral("/capture.png")));
    // A markdown item shown inside the inspector: its links go where the other document windows send them.
    EXPECT_TRUE(inspector->actions().documents.openLink) << "inspector: links";
    EXPECT_TRUE(inspector->actions().documents.openDocument) << "inspector: documents beside a document";

    std::unique_ptr<PreviewPanelPort> previewPort = windows.previewPanel();
    previewPort->onInspectImages = note("preview images");
    previewPort->onInspectVideos = note("preview videos");
    previewPort->onDismiss = note("preview dismissed");
    auto *preview = qobject_cast<PreviewPanel *>(previewPort->window());
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->documents.openLink) << "preview panel: links";
    preview->onInspectImages({}, {}, 0);
    preview->onInspectVideos({}, 0);
    preview->onDismiss();

    EXPECT_EQ(reached, (QStringList{QStringLiteral("home images"), QStringLiteral("home media"),
                                    QStringLiteral("home folder"), QStringLiteral("home recent"),
                                    QStringLiteral("history a.png"), QStringLiteral("history notes.md"),
                                    QStringLiteral("privacy"), QStringLiteral("task output"),
                                    QStringLiteral("inspector video"), QStringLiteral("inspector document"),
                                    QStringLiteral("inspector capture"), QStringLiteral("preview images"),
                                    QStringLiteral("preview videos"), QStringLiteral("preview dismissed")}));

    // Every document window is made with a link opener, so a link in a markdown page leaves for the browser.
    std::unique_ptr<WindowPort> viewerPort =
        windows.viewerWindow(local(QStringLiteral("notes.txt"), MediaInfo::Kind::text));
    auto *viewer = viewerPort ? qobject_cast<ContentViewerWindow *>(viewerPort->window()) : nullptr;
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->actions().openLink) << "viewer: links";
    viewer->close();
    ContentPanelPort *contentPort = windows.contentPanel(true);
    auto *content = contentPort ? qobject_cast<ContentPanel *>(contentPort->window()) : nullptr;
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->actions().openLink) << "content panel: links";
}
