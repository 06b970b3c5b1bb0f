#include "App/AppDelegate.h"

#include "Account/AuthManager.h"
#include "Account/SignInPresenter.h"
#include "App/KeyboardMonitor.h"
#include "App/SelectedTextExtractor.h"
#include "Core/Logger.h"
#include "Core/PeekDiagnostics.h"
#include "Core/PermissionManager.h"
#include "Core/Preferences.h"
#include "Platform/NotificationCenter.h"
#include "Platform/StandardPaths.h"
#include "Platform/SystemEvents.h"
#include "Platform/Theme.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    NotificationCenter::defaultCenter().removeObservers(this);
}

void AppDelegate::applicationDidFinishLaunching()
{
    PeekDiagnostics::writeMarker(QStringLiteral("App launched"));
    Logger::info(QStringLiteral("AppDelegate: Application did finish launching"));
    applyLanguage();
    applyTheme();
    setupComponents();
    setupNotifications();
    setupDeepLinkHandler();
    AuthManager::shared().refreshAccount();
    checkPermissions();

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
        });
    }
    m_systemEvents = new SystemEvents(this);
    connect(m_systemEvents, &SystemEvents::didWake, this, &AppDelegate::systemDidWake);
    connect(m_systemEvents, &SystemEvents::didWake, m_keyboardMonitor.get(), &KeyboardMonitor::systemDidWake);
    connect(m_systemEvents, &SystemEvents::terminationRequested, this, [] { QCoreApplication::quit(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);

    QPointer<AppDelegate> self(this);
    Dispatch::mainAfter(0.6, this, [self] {
        if (self)
            self->m_didFinishInitialLaunch = true;
    });
}

void AppDelegate::applyLanguage()
{
    const bool english = Preferences::shared().appLanguage() == Preferences::AppLanguage::english;
    UserDefaults::standard().setValue(QStringLiteral("AppleLanguages"),
                                      QStringList{english ? QStringLiteral("en") : QStringLiteral("zh-Hans")});
}

void AppDelegate::applyTheme()
{
    switch (Preferences::shared().theme()) {
    case Preferences::Theme::system:
        Theme::apply(Theme::Appearance::System);
        break;
    case Preferences::Theme::light:
        Theme::apply(Theme::Appearance::Light);
        break;
    case Preferences::Theme::dark:
        Theme::apply(Theme::Appearance::Dark);
        break;
    }
}

void AppDelegate::setupComponents()
{
    if (m_componentsReady)
        return;
    m_componentsReady = true;
    m_keyboardMonitor = std::make_unique<KeyboardMonitor>();
    m_selectedTextExtractor = std::make_unique<SelectedTextExtractor>();
    Logger::info(QStringLiteral("AppDelegate: All components initialized"));
}

void AppDelegate::setupNotifications()
{
    auto &center = NotificationCenter::defaultCenter();
    center.addObserver(onboardingDidClose, this, [this](const Notification &) { handleOnboardingDidClose(); });
    center.addObserver(KeyboardMonitor::previewModeDidActivate, this,
                       [this](const Notification &) { previewModeActivated(); });
    center.addObserver(KeyboardMonitor::previewModeDidDeactivate, this,
                       [this](const Notification &) { previewModeDeactivated(); });
    center.addObserver(Preferences::preferencesDidChange, this, [this](const Notification &) { preferencesChanged(); });
    center.addObserver(Preferences::languageDidChange, this, [this](const Notification &) { languageChanged(); });
    Logger::info(QStringLiteral("AppDelegate: Notifications setup complete"));
}

void AppDelegate::setupDeepLinkHandler()
{
    // tobrel:// URLs arrive as arguments of a launch that the browser starts; the single-instance socket hands
    // them to this process, which passes them to handleGetURLEvent().
    m_deepLinkHandlerInstalled = true;
    Logger::info(QStringLiteral("AppDelegate: Deep link handler setup complete"));
}

void AppDelegate::handleLaunchArguments(const QStringList &arguments)
{
    if (arguments.isEmpty()) {
        applicationShouldHandleReopen();
        return;
    }
    QList<QUrl> files;
    for (const QString &argument : arguments) {
        // Anything in our scheme is a deep link, well formed or not, and never a file to open.
        if (argument.startsWith(QLatin1String("tobrel:"), Qt::CaseInsensitive)) {
            if (m_deepLinkHandlerInstalled)
                handleGetURLEvent(argument);
            else
                Logger::info(QStringLiteral("AppDelegate: Deep link before launch finished; dropped ")
                    + Logger::redact(argument));
            continue;
        }
        const QUrl url = QDir::isAbsolutePath(argument) ? QUrl::fromLocalFile(argument) : QUrl(argument);
        if (url.isValid())
            files.append(url);
    }
    if (!files.isEmpty())
        openURLs(files);
}

void AppDelegate::openURLs(const QList<QUrl> &urls)
{
    setupComponents();
    Logger::info(QStringLiteral("AppDelegate: Received open request for %1 item(s)").arg(urls.size()));
    m_pendingOpenURLs.append(urls);
    m_pendingOpenWorkItem.cancel();
    QPointer<AppDelegate> self(this);
    m_pendingOpenWorkItem = Dispatch::mainAfter(0.3, this, [self] {
        if (self)
            self->flushPendingOpenURLs();
    });
}

void AppDelegate::flushPendingOpenURLs()
{
    m_pendingOpenWorkItem = {};
    QList<QUrl> unique;
    QSet<QString> seen;
    for (const QUrl &url : std::as_const(m_pendingOpenURLs)) {
        const QString identity = url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : url.toString();
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        unique.append(url);
    }
    m_pendingOpenURLs.clear();
    Q_UNUSED(unique);
}

void AppDelegate::handleGetURLEvent(const QString &urlString)
{
    const QUrl url(urlString, QUrl::StrictMode);
    if (urlString.isEmpty() || !url.isValid()) {
        Logger::info(QStringLiteral("AppDelegate: Refused a malformed deep link ") + Logger::redact(urlString));
        return;
    }
    // The whole link stays out of the log: its query carries the sign-in code, and host and path are outside text.
    Logger::info(QStringLiteral("AppDelegate: Received deep link ") + Logger::redact(urlString));
    // Checking scheme, host and path is the account manager's work.
    AuthManager::shared().handleCallbackURL(url, [](const AuthResult<AuthSession> &result) {
        SignInPresenter *panel = SignInPresenter::current();
        if (result.isSuccess()) {
            Logger::info(QStringLiteral("AppDelegate: Auth callback exchanged for session"));
            if (panel)
                panel->finishSignIn();
            return;
        }
        const QString description = result.error().localizedDescription();
        Logger::info(QStringLiteral("AppDelegate: Auth callback failed: ") + description);
        if (panel)
            panel->showAuthError(description);
    });
}

void AppDelegate::checkPermissions()
{
    auto &permissions = PermissionManager::shared();
    const bool alreadySetUp = permissions.isInputMonitoringGranted() && permissions.isAccessibilityGranted();
    Preferences::shared().migratePeekOptIn(alreadySetUp);
    m_peekWasEnabled = Preferences::shared().peekEnabled();
    if (!m_peekWasEnabled) {
        Logger::info(QStringLiteral("AppDelegate: Vova is off - no permissions requested"));
        return;
    }
    if (!permissions.isInputMonitoringGranted() || !permissions.isAccessibilityGranted())
        showOnboardingWindow();
    if (permissions.isInputMonitoringGranted())
        startKeyboardMonitoring();
    else
        Logger::info(QStringLiteral("AppDelegate: Input Monitoring permission not granted - keyboard monitoring disabled"));
}

void AppDelegate::startKeyboardMonitoring()
{
    if (!m_keyboardMonitor)
        return;
    if (m_keyboardMonitor->startMonitoring())
        Logger::info(QStringLiteral("AppDelegate: Keyboard monitoring started"));
    else
        Logger::info(QStringLiteral("AppDelegate: Failed to start keyboard monitoring"));
}

void AppDelegate::showOnboardingWindow()
{
}

void AppDelegate::handleOnboardingDidClose()
{
    if (Preferences::shared().peekEnabled() && PermissionManager::shared().isInputMonitoringGranted())
        startKeyboardMonitoring();
}

void AppDelegate::previewModeActivated()
{
}

void AppDelegate::previewModeDeactivated()
{
}

void AppDelegate::preferencesChanged()
{
    if (!Preferences::shared().peekEnabled())
        Logger::info(QStringLiteral("AppDelegate: Preview mode deactivated"));
    applyPeekState();
    applyTheme();
}

void AppDelegate::applyPeekState()
{
    const bool enabled = Preferences::shared().peekEnabled();
    if (enabled == m_peekWasEnabled)
        return;
    m_peekWasEnabled = enabled;
    if (enabled) {
        auto &permissions = PermissionManager::shared();
        if (!permissions.isInputMonitoringGranted() || !permissions.isAccessibilityGranted()) {
            showOnboardingWindow();
            return;
        }
        startKeyboardMonitoring();
    } else if (m_keyboardMonitor) {
        m_keyboardMonitor->stopMonitoring();
    }
}

void AppDelegate::languageChanged()
{
    Logger::info(QStringLiteral("AppDelegate: Language changed to ") +
                 Preferences::rawValue(Preferences::shared().appLanguage()));
}

void AppDelegate::systemDidWake()
{
}

void AppDelegate::applicationDidBecomeActive()
{
    surfaceHomeIfIdle();
}

bool AppDelegate::applicationShouldHandleReopen()
{
    surfaceHomeIfIdle();
    return true;
}

void AppDelegate::surfaceHomeIfIdle()
{
    if (!m_didFinishInitialLaunch || m_isLoadingImage || m_isCheckingVisibleSelection || hasVisibleContentWindow())
        return;
}

bool AppDelegate::hasVisibleContentWindow() const
{
    return false;
}

void AppDelegate::applicationWillTerminate()
{
    if (m_keyboardMonitor)
        m_keyboardMonitor->stopMonitoring();
    m_deepLinkHandlerInstalled = false;
}
