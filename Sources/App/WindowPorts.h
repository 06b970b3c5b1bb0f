#pragma once

#include "Account/SignInPresenter.h"
#include "App/RequestRouting.h"
#include "Media/MediaInfo.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/FrontmostApplication.h"
#include "Widgets/WidgetTaskRecord.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ImageLoader;
class QMenuBar;
class QObject;
class QWidget;

// The controller's view of the windows it opens. Each window joins through a small adapter (made in main.cpp)
// that forwards these operations to the window and calls `onClose` when the window closes; the controller sets
// the callbacks, holding itself weakly. Tests put doubles in their place. Main thread.

class WindowPort {
public:
    virtual ~WindowPort() = default;
    // The window itself: shown, raised, placed and given the main menu's shortcuts by the controller.
    virtual QWidget *window() const = 0;
    // Called by the adapter when the window has closed (not when it is only hidden).
    std::function<void()> onClose;
};

// The floating quick-preview panel of the hotkey.
class PreviewPanelPort : public WindowPort {
public:
    // An empty list hides the panel; otherwise one loading tile per item, shown near the anchor.
    virtual void showLoading(const QList<MediaInfo> &infos, const QPointF &anchor) = 0;
    // Draws the loading tiles of `infos` into an image that is thrown away, the panel staying hidden: the first
    // press then finds their styles, fonts and artwork ready. A visible panel is left alone.
    virtual void drawLoadingOffScreen(const QList<MediaInfo> &) {}
    // An index outside the shown items is ignored.
    virtual void updateTile(int index, const std::optional<LoadedMedia> &media,
                            const std::optional<QString> &failedMessage) = 0;
    virtual void applyHint(int index, const std::optional<QString> &hint) = 0;
    // Fades out and forgets the tiles; with `dismissContent` the shared content panel goes too. No onDismiss.
    virtual void forceHidePanel(bool dismissContent) = 0;
    // The user opened one of the items in the content panel from a tile.
    virtual bool contentPanelOpenedByTileClick() const = 0;

    std::function<void(QList<MediaInfo>, QList<std::optional<LoadedMedia>>, int)> onInspectImages;
    std::function<void(QList<MediaInfo>, int)> onInspectVideos;
    std::function<void()> onDismiss;
};

// The one shared content panel for a single document.
class ContentPanelPort : public WindowPort {
public:
    virtual void load(const MediaInfo &info) = 0;
    // Stops the page loading, pauses its media and orders the panel out.
    virtual void dismiss() = 0;
    // Escape pressed outside our windows: a visible panel is dismissed and says so ("ContentPanelDidClose").
    virtual void escapePressed() {}
};

// The image inspector: the shared one and each capture result's own.
class ImageInspectorPort : public WindowPort {
public:
    using Mode = MediaRoute::InspectMode;

    // Replaces the items (focused index clamped; no mode means focus), loads them, brings the window forward.
    virtual void show(const QList<MediaInfo> &infos, const QList<std::optional<LoadedMedia>> &loaded,
                      int focusedIndex, std::optional<Mode> mode) = 0;
    // Adds the item to a visible window and focuses it; shows it alone in a hidden one.
    virtual void appendImage(const MediaInfo &info) = 0;
    // The window's own toast; the message chooses its look and duration.
    virtual void showToast(const QString &message) = 0;
    // The same for a message the user must read whole (what a request left out): the toast fits the text
    // whatever the window's size and stays long enough to read it.
    virtual void showNotice(const QString &message) = 0;
    // Closes without calling onClose (the window hands a document to the content panel).
    virtual void closeProgrammatically() = 0;

    std::function<void(MediaInfo)> onOpenVideo;
    std::function<void(MediaInfo)> onOpenContent;
    std::function<void(QUrl)> onCaptured;
};

class VideoComparePort : public WindowPort {
public:
    std::function<void(QUrl)> onCaptured;
    std::function<void(MediaInfo)> onOpenImage;
};

class HomeWindowPort : public WindowPort {
public:
    virtual void rebuildRecent() = 0;
    virtual void showFolder(const QUrl &folder, const QList<QUrl> &imageURLs) = 0;
    // The main menu's bar, shown under the window's title bar.
    virtual void setMenuBar(QMenuBar *menuBar) = 0;

    std::function<void(QList<QUrl>)> onOpenImages;
    std::function<void(QList<QUrl>)> onOpenMedia;
    std::function<void(QUrl)> onOpenFolder;
    std::function<void(MediaInfo)> onOpenRecent;
};

class HistoryWindowPort : public WindowPort {
public:
    virtual void rebuildEntries() = 0;
    std::function<void(MediaInfo)> onOpenMedia;
};

class PreferencesWindowPort : public WindowPort {
public:
    // The Privacy button: the permissions window.
    std::function<void()> onShowOnboarding;
};

class TaskCenterPort : public WindowPort {
public:
    virtual void refresh() = 0;
    // A run's source or output to show in the image inspector (or the video window, by kind).
    std::function<void(QUrl)> onOpenOutput;
};

// How the controller makes each window, and what it asks of the neighbouring services. main() fills in what has
// been built; an empty entry is a window that does not exist yet, logged as missing when asked for.
struct WindowFactory {
    std::function<std::unique_ptr<PreviewPanelPort>()> previewPanel;
    // Make the preview panel at its first use instead of at launch (making it loads the media windows' module).
    bool previewPanelOnFirstUse = false;
    // The shared content panel, kept by its maker: made on first use when `create`, else only when it exists.
    std::function<ContentPanelPort *(bool create)> contentPanel;
    std::function<std::unique_ptr<ImageInspectorPort>(std::shared_ptr<ImageLoader>)> imageInspector;
    // Nothing when no video remains among the items.
    std::function<std::unique_ptr<VideoComparePort>(const QList<MediaInfo> &, int focusedIndex, bool startsInCompare)>
        videoCompare;
    // A standalone viewer with the document loaded; nothing for a kind no viewer loads.
    std::function<std::unique_ptr<WindowPort>(const MediaInfo &)> viewerWindow;
    std::function<std::unique_ptr<HomeWindowPort>(std::shared_ptr<ImageLoader>)> homeWindow;
    std::function<std::unique_ptr<HistoryWindowPort>()> historyWindow;
    // Brought to the front, the permissions window refreshes its rows; its close posts "TobrelOnboardingDidClose".
    std::function<std::unique_ptr<WindowPort>()> onboardingWindow;
    std::function<std::unique_ptr<PreferencesWindowPort>()> preferencesWindow;
    std::function<std::unique_ptr<TaskCenterPort>()> taskCenter;

    // Hands the controller's media loader to the windows that load through it (the content panel).
    std::function<void(std::shared_ptr<ImageLoader>)> shareImageLoader;
    // Runs `ready` on the main thread once media players can be made without the main thread building the media
    // framework's plug-in registry (a first start's seconds of work, done where an end can leave it); at once when they
    // can already. Nothing is run once `context` is gone. Without it players are made at once.
    std::function<void(QObject *context, std::function<void()> ready)> whenPlayersReady;
    // Makes the web engine ready ahead of the first page (started, its profile and a first page made), where the web
    // views are there to make: never loads them for it. Called once the program is idle after launch.
    std::function<void()> prepareWebPages;

    // The sign-in and account panel, placed near a desktop point.
    std::function<void(const QPointF &)> showSignIn;
    // Makes (on first use) the sign-in panel the account flows report to; installed at launch.
    SignInPresenter::Provider signInPanel;
    // The widget task service: its records, newest first, and the number of active runs.
    std::function<QList<WidgetTaskRecord>()> taskRecords;
    std::function<int()> activeTaskCount;
};

// A modal question: the chosen button's index is returned (-1 when dismissed otherwise).
struct AlertSpec {
    enum class Style { informational, warning };
    QString message;
    QString informativeText;
    QStringList buttons;
    Style style = Style::informational;
};

// What the controller asks of the desktop besides windows. forDesktop() gives the real ones; tests their own.
struct DesktopPorts {
    // Any thread: the keyboard's own thread asks it the moment the hotkey goes down.
    std::function<std::optional<ApplicationWindow>()> frontmostApplication;
    // The window as it is now (nothing once it is gone), and its activation.
    std::function<std::optional<ApplicationWindow>(quint64 windowId)> describeWindow;
    std::function<void(quint64 windowId)> activateWindow;
    std::function<QPointF()> mouseLocation;
    std::function<bool()> inputMonitoringGranted;
    std::function<bool()> accessibilityGranted;
    std::function<bool()> fullDiskAccessGranted;
    // Opens a URL with the desktop's default application.
    std::function<void(const QUrl &)> openURL;
    // Shows a file selected in the file manager (never opening it).
    std::function<void(const QString &path)> reveal;
    std::function<int(const AlertSpec &)> runAlert;
    // Iconify the windows of other applications, and restore the ones iconified so.
    std::function<void()> hideOtherApplications;
    std::function<void()> showAllApplications;
    // A non-blocking file chooser: several files, or one folder. Cancel calls nothing.
    std::function<void(bool folder, std::function<void(QList<QUrl>)>)> chooseFiles;

    // Whether our entry opens every image type, and making it the default viewer (an error text on failure);
    // both answer on the main thread while the context exists.
    std::function<void(QObject *context, std::function<void(bool)>)> isDefaultImageViewer;
    std::function<void(QObject *context, std::function<void(std::optional<QString>)>)> makeDefaultViewer;

    // Clicks on our desktop notifications, with the user information they were posted with, while `context` lives.
    std::function<void(QObject *context, std::function<void(const QVariantMap &)>)> observeNotificationClicks;
    // Shows a desktop notification; a click on it (or on one of `actions`, named by "action" in the user info)
    // comes back through observeNotificationClicks. Answers the server's id, 0 when no server took it.
    std::function<quint32(const QString &summary, const QString &body, const QVariantMap &userInfo,
                          const QList<DesktopNotifications::Action> &actions)>
        postNotification;

    static DesktopPorts forDesktop();
};
