#pragma once

#include "App/WindowPorts.h"
#include "Platform/Dispatch.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

struct ControllerContext;
class RequestRoad;

// Opens the controller's windows, whoever asks: the request road, the preview panel, the home and history
// windows, the menus, the tray, opened files, finished widget tasks and their notifications, and the windows
// themselves (a video dropped on the inspector, a capture). Decides which window is reused and which is made
// anew, sets each window's callbacks (holding itself weakly) and writes the openings the history keeps.
// AppDelegate makes one and keeps it. Main thread.
class WindowOpeners : public QObject {
    Q_OBJECT
public:
    using Mode = ImageInspectorPort::Mode;

    WindowOpeners(ControllerContext &context, RequestRoad &road, QObject *parent = nullptr);
    ~WindowOpeners() override;

    void openImageInspect(const QList<MediaInfo> &infos, const QList<std::optional<LoadedMedia>> &loaded,
                          int focusedIndex, std::optional<Mode> preferredMode);
    // The window comes once its players can be made (WindowFactory::whenPlayersReady): at a first start, once the
    // media framework's registry is built off this thread.
    void openVideoCompare(const QList<MediaInfo> &infos, int focusedIndex, std::optional<bool> startsInCompare);
    void openCaptureResult(const QUrl &url, QWidget *source);
    void openInViewerWindow(const MediaInfo &info);
    void openTaskOutputInInspect(const QUrl &outputURL);
    void recordMediaInHistory(const QList<MediaInfo> &infos);
    // A click on one of our completion notifications, with the user information it was posted with.
    void notificationClicked(const QVariantMap &userInfo);

    // Files from the command line or a later launch: opened as one batch 0.3 s after the last arrived.
    void openURLs(const QList<QUrl> &urls);
    void flushPendingOpenURLs();

    void openPreferences();
    void openHistory();
    void openTasks();
    void openHome();
    // The home window as the program's way in at launch: it takes the focus once it is on the screen, unless the user
    // went on meanwhile (`userWentOn`: a key or a click anywhere since the launch), whose window then keeps it.
    void showHomeAtLaunch(std::function<bool()> userWentOn);
    void openImages(const QList<QUrl> &urls);
    void openMediaFromHome(const QList<QUrl> &urls);
    void openRecent(const MediaInfo &info);
    void openFolder(const QUrl &folder);
    // The folder's images (no hidden files, no subfolders), in the file manager's natural order.
    static QList<QUrl> imageURLs(const QUrl &folder);
    void promptForFullDiskAccessIfNeeded();
    void showOnboardingWindow();
    // A video or anything else that has no window of ours: a video or a remote http(s) item opens in the
    // desktop's default application, a local file is only revealed in the file manager.
    void openOrReveal(const MediaInfo &info, bool openLocal);

    // The interface language changed: the settings, task-center and permissions windows go.
    void closeLanguageBoundWindows();
    void reopenPreferencesAfterLanguageChange();
    // True when one of the windows that keep the home window away is visible.
    bool hasVisibleContentWindow() const;

    // Sets up the controller's components when a window is asked for before the launch made them.
    std::function<void()> ensureComponents;
    // Invoked after every batch of opened files that held media (the default-viewer offer).
    std::function<void()> onMediaBatchOpened;

    ImageInspectorPort *imageInspectWindow() const { return m_imageInspectWindow.get(); }
    // The shared inspector, made now (hidden) when there is none: the first press then only fills and shows it.
    // Nothing when the inspector cannot be made.
    ImageInspectorPort *prepareImageInspector();
    VideoComparePort *videoCompareWindow() const { return m_videoCompareWindow.get(); }
    HomeWindowPort *homeWindow() const { return m_homeWindow.get(); }
    HistoryWindowPort *historyWindow() const { return m_historyWindow.get(); }
    PreferencesWindowPort *preferencesWindow() const { return m_preferencesWindow.get(); }
    TaskCenterPort *taskCenterWindow() const { return m_taskCenter.get(); }
    WindowPort *onboardingWindow() const { return m_onboardingWindow.get(); }
    int captureResultWindowCount() const { return int(m_captureResultWindows.size()); }
    ImageInspectorPort *captureResultWindow(int index) const { return m_captureResultWindows.at(index).get(); }
    int viewerWindowCount() const { return int(m_viewerWindows.size()); }

private:
    void showVideoCompare(const QList<MediaInfo> &infos, int focusedIndex, std::optional<bool> startsInCompare);
    HomeWindowPort *ensureHomeWindow();
    void hideHomeWindow();
    void joinMenu(WindowPort *port);
    void activateRemembered(const std::optional<ApplicationWindow> &application);
    // The requested items a window may open (ControllerContext::openable, the rest told), with their loaded media and
    // the focus moved along; false when none is left.
    bool keepOpenable(const QList<MediaInfo> &requested, const QList<std::optional<LoadedMedia>> &requestedLoaded,
                      int requestedFocus, QList<MediaInfo> &infos, QList<std::optional<LoadedMedia>> &loaded,
                      int &focusedIndex);

    ControllerContext &m_context;
    RequestRoad &m_road;

    std::unique_ptr<ImageInspectorPort> m_imageInspectWindow;
    std::vector<std::unique_ptr<ImageInspectorPort>> m_captureResultWindows;
    std::unique_ptr<VideoComparePort> m_videoCompareWindow;
    std::vector<std::unique_ptr<WindowPort>> m_viewerWindows;
    std::unique_ptr<HomeWindowPort> m_homeWindow;
    std::unique_ptr<HistoryWindowPort> m_historyWindow;
    std::unique_ptr<TaskCenterPort> m_taskCenter;
    std::unique_ptr<PreferencesWindowPort> m_preferencesWindow;
    std::unique_ptr<WindowPort> m_onboardingWindow;

    QList<QUrl> m_pendingOpenURLs;
    Dispatch::DelayedCall m_pendingOpenWorkItem;
    bool m_hasShownFDAAlertThisSession = false;
};
