#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "Platform/Dispatch.h"

#include <memory>
#include <optional>

class KeyboardMonitor;
class SelectedTextExtractor;
class SystemEvents;

// The application controller: runs the launch sequence, owns the long-lived components, reacts to settings and
// language changes, takes sign-in callbacks and files handed over by later launches, and surfaces the home window
// on activation. Exactly one exists, made by main() and living until the process ends. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static inline const QString onboardingDidClose = QStringLiteral("TobrelOnboardingDidClose");

    AppDelegate();
    ~AppDelegate() override;

    // The launch sequence; main() calls it once the event loop runs.
    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    // A relaunch without arguments (the desktop's counterpart of a Dock click). Returns true.
    bool applicationShouldHandleReopen();
    void applicationWillTerminate();

    // Files and URLs from the command line or from a later launch.
    void handleLaunchArguments(const QStringList &arguments);
    // Open-documents: collected and opened as one batch 0.3 s after the last.
    void openURLs(const QList<QUrl> &urls);
    // The sign-in callback entry; `urlString` is the URL as received.
    void handleGetURLEvent(const QString &urlString);

    void showOnboardingWindow();

    bool didFinishInitialLaunch() const { return m_didFinishInitialLaunch; }
    bool peekWasEnabled() const { return m_peekWasEnabled; }

private:
    void setupComponents();
    void setupNotifications();
    void setupDeepLinkHandler();
    void checkPermissions();
    void startKeyboardMonitoring();
    void applyPeekState();
    void applyLanguage();
    void applyTheme();
    void surfaceHomeIfIdle();
    bool hasVisibleContentWindow() const;
    void flushPendingOpenURLs();

    void handleOnboardingDidClose();
    void previewModeActivated();
    void previewModeDeactivated();
    void preferencesChanged();
    void languageChanged();
    void systemDidWake();

    bool m_componentsReady = false;
    std::unique_ptr<KeyboardMonitor> m_keyboardMonitor;
    std::unique_ptr<SelectedTextExtractor> m_selectedTextExtractor;
    SystemEvents *m_systemEvents = nullptr;
    bool m_deepLinkHandlerInstalled = false;

    QList<QUrl> m_pendingOpenURLs;
    Dispatch::DelayedCall m_pendingOpenWorkItem;
    bool m_isLoadingImage = false;
    std::optional<QString> m_lastSelectedText;
    bool m_hasShownFDAAlertThisSession = false;
    quint64 m_activeRequestID = 0;
    std::optional<QString> m_activeSelectionText;
    std::optional<QString> m_activeSourceAppName;
    bool m_isCheckingVisibleSelection = false;
    QDateTime m_activeRequestStartedAt = QDateTime::currentDateTime();
    std::optional<quint64> m_successfulRequestID;
    bool m_didFinishInitialLaunch = false;
    bool m_peekWasEnabled = false;
};
