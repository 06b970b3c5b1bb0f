#include "App/WindowAdapters.h"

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

#include <QImage>

// The program's own adapters (not a test's) must give every window each action it cannot work without, and
// pass it on to the port the controller fills: an action left empty here is a button or a card that does nothing
// in the program while its window's own tests pass.
TEST(ProgramWiresEveryWindowAction, DesktopWindows)
{
    WindowFactory windows = WindowAdapters::desktopWindows();
    QStringList reached;

    ASSERT_TRUE(windows.homeWindow);
    std::unique_ptr<HomeWindowPort> homePort = windows.homeWindow(std::make_shared<ImageLoader>());
    homePort->onOpenImages = [&](const QList<QUrl> &) { reached.append(QStringLiteral("home images")); };
    homePort->onOpenMedia = [&](const QList<QUrl> &) { reached.append(QStringLiteral("home media")); };
    homePort->onOpenFolder = [&](const QUrl &) { reached.append(QStringLiteral("home folder")); };
    homePort->onOpenRecent = [&](const MediaInfo &) { reached.append(QStringLiteral("home recent")); };
    auto *home = qobject_cast<HomeWindow *>(homePort->window());
    ASSERT_TRUE(home);
    const HomeWindow::Openers &homeOpeners = home->openers();
    ASSERT_TRUE(homeOpeners.openImages && homeOpeners.openMedia && homeOpeners.openFolder && homeOpeners.openRecent);
    homeOpeners.openImages({});
    homeOpeners.openMedia({});
    homeOpeners.openFolder({});
    homeOpeners.openRecent(MediaInfo(QUrl::fromLocalFile(QStringLiteral("/a.png")), true, MediaInfo::Kind::image));

    ASSERT_TRUE(windows.historyWindow);
    std::unique_ptr<HistoryWindowPort> historyPort = windows.historyWindow();
    historyPort->onOpenMedia = [&](const MediaInfo &info) {
        reached.append(QStringLiteral("history ") + info.url().fileName());
    };
    auto *history = qobject_cast<HistoryWindow *>(historyPort->window());
    ASSERT_TRUE(history);
    const HistoryWindow::Openers &historyOpeners = history->openers();
    ASSERT_TRUE(historyOpeners.openMedia && historyOpeners.openContent && historyOpeners.isCompletedOutput);
    historyOpeners.openMedia(MediaInfo(QUrl::fromLocalFile(QStringLiteral("/a.png")), true, MediaInfo::Kind::image));
    historyOpeners.openContent(MediaInfo(QUrl::fromLocalFile(QStringLiteral("/notes.md")), true,
                                         MediaInfo::Kind::markdown));

    ASSERT_TRUE(windows.preferencesWindow);
    std::unique_ptr<PreferencesWindowPort> preferencesPort = windows.preferencesWindow();
    preferencesPort->onShowOnboarding = [&] { reached.append(QStringLiteral("privacy")); };
    auto *preferences = qobject_cast<PreferencesWindow *>(preferencesPort->window());
    ASSERT_TRUE(preferences);
    ASSERT_TRUE(preferences->showsOnboarding());
    preferences->privacyButton()->onClick();

    ASSERT_TRUE(windows.taskCenter);
    std::unique_ptr<TaskCenterPort> taskCenterPort = windows.taskCenter();
    taskCenterPort->onOpenOutput = [&](const QUrl &) { reached.append(QStringLiteral("task output")); };
    auto *taskCenter = qobject_cast<WidgetTaskCenterWindow *>(taskCenterPort->window());
    ASSERT_TRUE(taskCenter);
    const TaskCenterServices &services = taskCenter->services();
    const std::pair<const char *, bool> members[] = {
        {"records", bool(services.records)},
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
        {"observe", bool(services.observe)},
    };
    for (const auto &[name, filled] : members)
        EXPECT_TRUE(filled) << "task center: " << name;
    services.openInInspect(QUrl::fromLocalFile(QStringLiteral("/out.png")));

    EXPECT_EQ(reached, (QStringList{QStringLiteral("home images"), QStringLiteral("home media"),
                                    QStringLiteral("home folder"), QStringLiteral("home recent"),
                                    QStringLiteral("history a.png"), QStringLiteral("history notes.md"),
                                    QStringLiteral("privacy"), QStringLiteral("task output")}));
}

// The media windows' adapters: the preview panel's tile actions reach the controller's port, and every document
// window (viewer, content panel, the preview panel's pane) is made with a link opener, so that a link clicked in a
// markdown page leaves for the browser. The git window is made by the content panel and needs nothing of the program.
TEST(ProgramWiresEveryWindowAction, MediaWindows)
{
    WindowFactory windows;
    WindowAdapters::addMediaWindows(windows);
    QStringList reached;

    ASSERT_TRUE(windows.previewPanel);
    std::unique_ptr<PreviewPanelPort> previewPort = windows.previewPanel();
    previewPort->onInspectImages = [&](QList<MediaInfo>, QList<std::optional<LoadedMedia>>, int) {
        reached.append(QStringLiteral("preview images"));
    };
    previewPort->onInspectVideos = [&](QList<MediaInfo>, int) { reached.append(QStringLiteral("preview videos")); };
    previewPort->onDismiss = [&] { reached.append(QStringLiteral("preview dismissed")); };
    auto *preview = qobject_cast<PreviewPanel *>(previewPort->window());
    ASSERT_TRUE(preview);
    ASSERT_TRUE(preview->onInspectImages && preview->onInspectVideos && preview->onDismiss);
    EXPECT_TRUE(preview->documents.openLink) << "preview panel: links";
    EXPECT_TRUE(preview->documents.openDocument) << "preview panel: documents beside a document";
    preview->onInspectImages({}, {}, 0);
    preview->onInspectVideos({}, 0);
    preview->onDismiss();
    EXPECT_EQ(reached, (QStringList{QStringLiteral("preview images"), QStringLiteral("preview videos"),
                                    QStringLiteral("preview dismissed")}));

    ASSERT_TRUE(windows.viewerWindow);
    const QString text = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("wiring"))
                                                        + QStringLiteral("/notes.txt"),
                                                    "notes\n");
    std::unique_ptr<WindowPort> viewerPort =
        windows.viewerWindow(MediaInfo(QUrl::fromLocalFile(text), true, MediaInfo::Kind::text));
    ASSERT_TRUE(viewerPort);
    auto *viewer = qobject_cast<ContentViewerWindow *>(viewerPort->window());
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->actions().openLink) << "viewer: links";
    EXPECT_TRUE(viewer->actions().openDocument) << "viewer: documents beside a document";
    viewer->close();

    ASSERT_TRUE(windows.contentPanel);
    ContentPanelPort *contentPort = windows.contentPanel(true);
    ASSERT_TRUE(contentPort);
    auto *content = qobject_cast<ContentPanel *>(contentPort->window());
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->actions().openLink) << "content panel: links";
    EXPECT_TRUE(content->actions().openDocument) << "content panel: documents beside a document";
}
