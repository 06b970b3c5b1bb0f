#pragma once

#include "App/KeyboardMonitor.h"
#include "App/WindowPorts.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class DefaultViewerOffer;
class HotkeyRefusalNotice;
class KeptEditsNotice;
class MainMenu;
class MemoryGiveBack;
class RequestRoad;
class SelectionServices;
class StatusBarController;
class SystemEvents;
class WindowOpeners;
struct ControllerContext;

// The application controller: runs the launch sequence, makes and wires the long-lived components (status item,
// hotkey monitor, selection reader, detector, media loader, preview panel, error tooltip, name resolver), the main
// menu, the request road and the window openers; reacts to settings and language changes, takes sign-in callbacks,
// files handed over by later launches and notification clicks, and surfaces the home window on activation.
// Exactly one exists, made by main() and living until the process ends. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static inline const QString onboardingDidClose = QStringLiteral("TobrelOnboardingDidClose");

    // Windows come from `windows` (main() fills in the ones that exist); tests pass doubles for the windows, the
    // desktop, the selection and the keyboard.
    explicit AppDelegate(WindowFactory windows = {}, DesktopPorts desktop = DesktopPorts::forDesktop(),
                         std::shared_ptr<SelectionServices> selectionServices = {},
                         KeyboardMonitor::TapFactory tapFactory = {});
    ~AppDelegate() override;

    // The launch sequence; main() calls it once the event loop runs.
    void applicationDidFinishLaunching();
    // The first press's first-time work, done off screen once the media windows are there: the shared inspector made
    // (hidden) and drawn, the preview panel's loading tile drawn, a picture decoded (MediaWindowsModule::warmUp).
    // Once that is done and no press is on its way, the web engine is made ready for the first page
    // (WindowFactory::prepareWebPages).
    void warmUpForFirstPress();
    void applicationDidBecomeActive();
    // Another program's window took the focus.
    void applicationDidResignActive();
    // A relaunch without arguments (the desktop's counterpart of a Dock click). Returns true.
    bool applicationShouldHandleReopen();
    void applicationWillTerminate();

    // Files and URLs from the command line or from a later launch.
    void handleLaunchArguments(const QStringList &arguments);
    // Open-documents: collected and opened as one batch 0.3 s after the last.
    void openURLs(const QList<QUrl> &urls);
    // The sign-in callback entry; `urlString` is the URL as received.
    void handleGetURLEvent(const QString &urlString);
    // A click on one of our notifications, with the user information it was posted with.
    void notificationClicked(const QVariantMap &userInfo);

    void showOnboardingWindow();
    void openHome();
    void openPreferences();
    void openHistory();
    void openTasks();

    bool didFinishInitialLaunch() const { return m_didFinishInitialLaunch; }
    bool peekWasEnabled() const { return m_peekWasEnabled; }
    bool hasVisibleContentWindow() const;

    RequestRoad &road() const { return *m_road; }
    WindowOpeners &openers() const { return *m_openers; }
    MainMenu *mainMenu() const { return m_mainMenu.get(); }
    StatusBarController *statusBarController() const { return m_statusBarController.get(); }
    DefaultViewerOffer &defaultViewerOffer() const { return *m_defaultViewerOffer; }
    KeyboardMonitor *keyboardMonitor() const { return m_keyboardMonitor.get(); }
    ControllerContext &context() const { return *m_context; }

private:
    void setupMainMenu();
    void setupComponents();
    // Tells of the edits an earlier session's end kept instead of losing them.
    void tellOfKeptEdits();
    void setupNotifications();
    void setupDeepLinkHandler();
    void checkPermissions();
    void startKeyboardMonitoring();
    void applyPeekState();
    void applyLanguage();
    void applyTheme();
    // `whileActive`: only if the program is still the active one when the main thread comes to it (its becoming
    // active surfaces the home window; the user may have gone on to another window meanwhile).
    void surfaceHomeIfIdle(bool whileActive = false);
    // Makes the web engine ready once no press has come for webPagesQuietSeconds and none is on its way.
    void prepareWebPagesWhenIdle();
    static constexpr double webPagesQuietSeconds = 2.0;

    void handleOnboardingDidClose();
    void preferencesChanged();
    void languageChanged();

    std::unique_ptr<ControllerContext> m_context;
    std::shared_ptr<SelectionServices> m_selectionServices;
    KeyboardMonitor::TapFactory m_tapFactory;
    std::unique_ptr<RequestRoad> m_road;
    std::unique_ptr<WindowOpeners> m_openers;
    std::unique_ptr<DefaultViewerOffer> m_defaultViewerOffer;
    std::unique_ptr<MainMenu> m_mainMenu;
    std::unique_ptr<StatusBarController> m_statusBarController;
    std::unique_ptr<KeyboardMonitor> m_keyboardMonitor;
    std::unique_ptr<HotkeyRefusalNotice> m_hotkeyNotice;
    std::unique_ptr<KeptEditsNotice> m_keptEditsNotice;
    std::unique_ptr<MemoryGiveBack> m_memoryGiveBack;
    SystemEvents *m_systemEvents = nullptr;
    bool m_deepLinkHandlerInstalled = false;
    bool m_didFinishInitialLaunch = false;
    bool m_isActive = false;
    bool m_peekWasEnabled = false;
};
