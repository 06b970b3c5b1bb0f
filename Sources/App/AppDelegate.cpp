#include "App/AppDelegate.h"

#include "Account/AuthManager.h"
#include "Account/SignInPresenter.h"
#include "App/ControllerContext.h"
#include "App/DefaultViewerOffer.h"
#include "App/HotkeyRefusalNotice.h"
#include "App/KeptEditsNotice.h"
#include "App/KeyboardMonitor.h"
#include "App/MainMenu.h"
#include "App/MediaWindowsModule.h"
#include "App/MemoryGiveBack.h"
#include "App/RequestRoad.h"
#include "App/SelectedTextExtractor.h"
#include "App/StatusBarController.h"
#include "App/WindowOpeners.h"
#include "Core/Logger.h"
#include "Core/PeekDiagnostics.h"
#include "Core/PermissionManager.h"
#include "Core/Preferences.h"
#include "Detection/FileNameResolver.h"
#include "Detection/PathDetector.h"
#include "Media/ImageLoader.h"
#include "Media/MediaInfo.h"
#include "Preview/DownloadDestination.h"
#include "UI/ErrorTooltip.h"
#include "WidgetWindows/WidgetMarketPanel.h"
#include "Platform/NotificationCenter.h"
#include "Platform/StandardPaths.h"
#include "Platform/SessionEnd.h"
#include "Platform/SystemEvents.h"
#include "Platform/Theme.h"
#include "Platform/UserDefaults.h"
#include "Platform/WindowPlacement.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSystemTrayIcon>

AppDelegate::AppDelegate(WindowFactory windows, DesktopPorts desktop,
                         std::shared_ptr<SelectionServices> selectionServices, KeyboardMonitor::TapFactory tapFactory)
    : m_context(std::make_unique<ControllerContext>(std::move(windows), std::move(desktop)))
    , m_selectionServices(std::move(selectionServices))
    , m_tapFactory(std::move(tapFactory))
    , m_road(std::make_unique<RequestRoad>(*m_context))
    , m_openers(std::make_unique<WindowOpeners>(*m_context, *m_road))
    , m_defaultViewerOffer(std::make_unique<DefaultViewerOffer>(m_context->desktop))
{
    m_road->setOpeners(m_openers.get());
    QPointer<AppDelegate> self(this);
    m_openers->ensureComponents = [self] {
        if (self)
            self->setupComponents();
    };
    m_openers->onMediaBatchOpened = [self] {
        if (self)
            self->m_defaultViewerOffer->offerDefaultViewerIfNeeded();
    };
}

AppDelegate::~AppDelegate()
{
    NotificationCenter::defaultCenter().removeObservers(this);
    // The windows go before the components they were handed.
    m_openers.reset();
    m_road.reset();
}

void AppDelegate::applicationDidFinishLaunching()
{
    PeekDiagnostics::writeMarker(QStringLiteral("App launched"));
    Logger::info(QStringLiteral("AppDelegate: Application did finish launching"));
    applyLanguage();
    applyTheme();
    WindowPlacement::keepDialogsInWorkArea();
    // What a closed window held goes back to the system, not only to the allocator.
    m_memoryGiveBack = std::make_unique<MemoryGiveBack>();
    qApp->installEventFilter(m_memoryGiveBack.get());
    setupMainMenu();
    setupComponents();
    // Clicks on the completion notifications come to the controller.
    if (m_context->desktop.observeNotificationClicks) {
        QPointer<AppDelegate> guard(this);
        m_context->desktop.observeNotificationClicks(this, [guard](const QVariantMap &userInfo) {
            if (guard)
                guard->notificationClicked(userInfo);
        });
    }
    tellOfKeptEdits();
    setupNotifications();
    setupDeepLinkHandler();
    // The sign-in panel is made only when something has to be shown in it.
    if (m_context->windows.signInPanel)
        SignInPresenter::setProvider(m_context->windows.signInPanel);
    AuthManager::shared().refreshAccount();
    checkPermissions();
    // Downloads killed with an earlier process left their temporary files in Downloads.
    Dispatch::background([launched = QDateTime::currentDateTime()] { DownloadDestination::removeLeftovers(launched); });

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
            else
                applicationDidResignActive();
        });
    }
    m_systemEvents = new SystemEvents(this);
    connect(m_systemEvents, &SystemEvents::didWake, m_road.get(), &RequestRoad::systemDidWake);
    connect(m_systemEvents, &SystemEvents::didWake, m_keyboardMonitor.get(), &KeyboardMonitor::systemDidWake);
    connect(m_systemEvents, &SystemEvents::terminationRequested, this, [] {
        // The guard runs since the signal (SessionEnd). A quit asks every window to close, and the views holding edits
        // take them on the way and have their copies written off this thread (the session is ending); the guard
        // waits for those. A window that only hides when closed (the market) refuses, and the quit would end there:
        // the event loop is then told to end without asking the windows again.
        QCoreApplication::quit();
        SessionEnd::editsTaken();
        QCoreApplication::exit(0);
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);

    QPointer<AppDelegate> self(this);
    // What the user does from here on (a key or a click anywhere) says they went on to another window.
    const quint64 pressesAtLaunch = m_keyboardMonitor ? m_keyboardMonitor->userPresses() : 0;
    Dispatch::mainAfter(0.6, this, [self, pressesAtLaunch] {
        if (!self)
            return;
        self->m_didFinishInitialLaunch = true;
        // Without a tray the status item cannot be clicked: the home window is the way in. A user who pressed the
        // hotkey or opened files already found one, and their picture is open or on its way: the home window would
        // come up over it.
        const bool requested = self->m_road->activeRequestID() != 0;
        if (!QSystemTrayIcon::isSystemTrayAvailable() && !requested && !self->m_road->isLoadingImage() &&
            !self->hasVisibleContentWindow()) {
            Logger::info(QStringLiteral("AppDelegate: no tray on this desktop - showing the home window"));
            // A busy start maps it seconds late: a window the user went on to since the launch (a terminal they
            // select a path in, to press the hotkey there) keeps the focus, and the home window comes up behind it.
            self->m_openers->showHomeAtLaunch([self, pressesAtLaunch] {
                return self && self->m_keyboardMonitor && self->m_keyboardMonitor->userPresses() != pressesAtLaunch;
            });
        }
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

void AppDelegate::setupMainMenu()
{
    QPointer<AppDelegate> self(this);
    MainMenu::Commands commands;
    commands.showAbout = [self] {
        if (self && self->m_statusBarController)
            self->m_statusBarController->showAbout();
    };
    commands.openPreferences = [self] {
        if (self)
            self->openPreferences();
    };
    commands.setAsDefaultViewer = [self] {
        if (self)
            self->m_defaultViewerOffer->setAsDefaultViewer();
    };
    commands.openFiles = [self] {
        if (!self || !self->m_context->desktop.chooseFiles)
            return;
        self->m_context->desktop.chooseFiles(false, [self](const QList<QUrl> &urls) {
            if (self)
                self->m_openers->openMediaFromHome(urls);
        });
    };
    commands.openFolder = [self] {
        if (!self || !self->m_context->desktop.chooseFiles)
            return;
        self->m_context->desktop.chooseFiles(true, [self](const QList<QUrl> &urls) {
            if (self && !urls.isEmpty())
                self->m_openers->openFolder(urls.first());
        });
    };
    commands.hideOthers = m_context->desktop.hideOtherApplications;
    commands.showAll = m_context->desktop.showAllApplications;
    m_mainMenu = std::make_unique<MainMenu>(std::move(commands));
    m_context->mainMenu = m_mainMenu.get();
}

void AppDelegate::setupComponents()
{
    if (m_context->componentsReady)
        return;
    m_context->componentsReady = true;
    QPointer<AppDelegate> self(this);
    StatusBarControllerDelegate statusDelegate;
    statusDelegate.openHome = [self] {
        if (self)
            self->openHome();
    };
    statusDelegate.openPreferences = [self] {
        if (self)
            self->openPreferences();
    };
    statusDelegate.showOnboardingWindow = [self] {
        if (self)
            self->showOnboardingWindow();
    };
    statusDelegate.openHistory = [self] {
        if (self)
            self->openHistory();
    };
    statusDelegate.openTasks = [self] {
        if (self)
            self->openTasks();
    };
    statusDelegate.showSignIn = m_context->windows.showSignIn;
    statusDelegate.activeTaskCount = m_context->windows.activeTaskCount;
    m_statusBarController = std::make_unique<StatusBarController>(std::move(statusDelegate));

    m_keyboardMonitor = std::make_unique<KeyboardMonitor>(m_tapFactory);
    // Read on the tap's thread (the desktop's is safe from any thread).
    m_keyboardMonitor->activeWindow = m_context->desktop.frontmostApplication;
    m_hotkeyNotice = std::make_unique<HotkeyRefusalNotice>(m_context->desktop.postNotification, [self] {
        if (self)
            self->openPreferences();
    });
    m_context->selectedTextExtractor = std::make_unique<SelectedTextExtractor>(m_selectionServices);
    m_context->pathDetector = std::make_unique<PathDetector>();
    m_context->imageLoader = std::make_shared<ImageLoader>();
    if (m_context->windows.shareImageLoader)
        m_context->windows.shareImageLoader(m_context->imageLoader);
    m_context->wirePreviewPanel = [self](PreviewPanelPort &panel) {
        if (!self)
            return;
        panel.onInspectImages = [self](const QList<MediaInfo> &infos,
                                       const QList<std::optional<LoadedMedia>> &loaded, int focusedIndex) {
            if (self)
                self->m_openers->openImageInspect(infos, loaded, focusedIndex, std::nullopt);
        };
        panel.onInspectVideos = [self](const QList<MediaInfo> &infos, int focusedIndex) {
            if (self)
                self->m_openers->openVideoCompare(infos, focusedIndex, std::nullopt);
        };
        panel.onDismiss = [self] {
            if (self)
                self->m_road->invalidateActiveRequest();
        };
        if (self->m_mainMenu)
            self->m_mainMenu->attachTo(panel.window());
    };
    // Where making the panel loads the media windows, it waits for the first hotkey press.
    if (!m_context->windows.previewPanelOnFirstUse)
        m_context->ensurePreviewPanel();
    m_context->errorTooltip = std::make_unique<ErrorTooltip>();
    m_context->fileNameResolver = std::make_unique<FileNameResolver>();
    Logger::info(QStringLiteral("AppDelegate: All components initialized"));
}

void AppDelegate::tellOfKeptEdits()
{
    if (!m_context->desktop.postNotification)
        return;
    QPointer<AppDelegate> self(this);
    const auto open = [self](const QString &path) {
        if (!self)
            return;
        self->setupComponents();
        // A kept copy holds the text of a document the viewer edited: markdown stays markdown, anything else is text.
        const PathDetector *detector = self->m_context->pathDetector.get();
        const std::optional<MediaInfo> info = detector ? MediaInfo::from(detector->localKind(path)) : std::nullopt;
        const MediaInfo::Kind kind =
            info && info->kind() == MediaInfo::Kind::markdown ? MediaInfo::Kind::markdown : MediaInfo::Kind::text;
        self->m_openers->openInViewerWindow(MediaInfo(QUrl::fromLocalFile(path), true, kind));
    };
    const auto reveal = [self](const QString &path) {
        if (self && self->m_context->desktop.reveal)
            self->m_context->desktop.reveal(path);
    };
    m_keptEditsNotice = std::make_unique<KeptEditsNotice>(m_context->desktop.postNotification, open, reveal);
    m_keptEditsNotice->tellNewCopies(StandardPaths::unsavedEditsFolder());
}

void AppDelegate::setupNotifications()
{
    auto &center = NotificationCenter::defaultCenter();
    center.addObserver(onboardingDidClose, this, [this](const Notification &) { handleOnboardingDidClose(); });
    center.addObserver(KeyboardMonitor::previewModeDidActivate, this,
                       [this](const Notification &notification) {
                           // A panel made at its first use is made once the selection has been read: loading
                           // the media windows holds the main thread, and the read would time out meanwhile.
                           const QVariant window = notification.userInfo.value(KeyboardMonitor::windowAtPressKey);
                           m_road->previewModeActivated(window.canConvert<ApplicationWindow>()
                                                            ? std::optional(window.value<ApplicationWindow>())
                                                            : std::nullopt);
                       });
    center.addObserver(KeyboardMonitor::previewModeDidDeactivate, this,
                       [this](const Notification &) { m_road->previewModeDeactivated(); });
    // Escape in another application dismisses the content panel; asking never makes the panel.
    center.addObserver(KeyboardMonitor::escapeKeyDidPress, this, [this](const Notification &) {
        // The tap hears every Escape, also those typed into our own windows: those are the windows' own (Escape in
        // a question over the panel answers the question and leaves the panel).
        if (QApplication::activeWindow())
            return;
        // The desktop may say so before Qt has seen the focus arrive.
        if (m_context->desktop.frontmostApplication) {
            const std::optional<ApplicationWindow> front = m_context->desktop.frontmostApplication();
            if (front && front->processId == qint32(QCoreApplication::applicationPid()))
                return;
        }
        if (m_context->windows.contentPanel)
            if (ContentPanelPort *panel = m_context->windows.contentPanel(false))
                panel->escapePressed();
    });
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
    m_openers->openURLs(urls);
}

void AppDelegate::notificationClicked(const QVariantMap &userInfo)
{
    if (m_hotkeyNotice && m_hotkeyNotice->handleClick(userInfo))
        return;
    if (m_keptEditsNotice && m_keptEditsNotice->handleClick(userInfo))
        return;
    m_openers->notificationClicked(userInfo);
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
    const DesktopPorts &permissions = m_context->desktop;
    const bool alreadySetUp = permissions.inputMonitoringGranted() && permissions.accessibilityGranted();
    Preferences::shared().migratePeekOptIn(alreadySetUp);
    m_peekWasEnabled = Preferences::shared().peekEnabled();
    // A first launch switches Vova on here, after the status item took its look from the stored setting.
    if (m_statusBarController)
        m_statusBarController->updateMenuBarIcon();
    if (!m_peekWasEnabled) {
        Logger::info(QStringLiteral("AppDelegate: Vova is off - no permissions requested"));
        return;
    }
    if (!permissions.inputMonitoringGranted() || !permissions.accessibilityGranted())
        showOnboardingWindow();
    if (permissions.inputMonitoringGranted())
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
    m_openers->showOnboardingWindow();
}

void AppDelegate::openHome()
{
    m_openers->openHome();
}

void AppDelegate::openPreferences()
{
    m_openers->openPreferences();
}

void AppDelegate::openHistory()
{
    m_openers->openHistory();
}

void AppDelegate::openTasks()
{
    m_openers->openTasks();
}

void AppDelegate::handleOnboardingDidClose()
{
    if (Preferences::shared().peekEnabled() && m_context->desktop.inputMonitoringGranted())
        startKeyboardMonitoring();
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
        const DesktopPorts &permissions = m_context->desktop;
        if (!permissions.inputMonitoringGranted() || !permissions.accessibilityGranted()) {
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
    m_openers->closeLanguageBoundWindows();
    WidgetMarketPanel::discardForLanguageChange();
    // The settings window is the only one that changes the language: it comes back in the new one.
    QPointer<AppDelegate> self(this);
    Dispatch::mainAfter(0.1, this, [self] {
        if (self)
            self->m_openers->reopenPreferencesAfterLanguageChange();
    });
}

void AppDelegate::warmUpForFirstPress()
{
    QPointer<AppDelegate> self(this);
    MediaWindowsModule::warmUp(m_context->imageLoader, m_openers->prepareImageInspector(),
                               m_context->ensurePreviewPanel(), [self] {
                                   if (self)
                                       self->prepareWebPagesWhenIdle();
                               });
}

void AppDelegate::prepareWebPagesWhenIdle()
{
    if (!m_context->windows.prepareWebPages)
        return;
    // The engine's start holds the main thread for a good part of a second on a busy machine: it waits for a quiet
    // moment, never while a press is on its way to a window or just after one, nor while a dialog of ours waits for
    // the user (a name being typed into a Save As would stall mid-word). A press that opens a page before then starts
    // the engine itself, and nothing is left to prepare.
    QPointer<AppDelegate> self(this);
    Dispatch::mainAfter(webPagesQuietSeconds, this, [self] {
        if (!self)
            return;
        const RequestRoad &road = *self->m_road;
        const qint64 sincePress = road.activeRequestStartedAt().msecsTo(QDateTime::currentDateTime());
        if (road.isLoadingImage() || road.isCheckingVisibleSelection() || sincePress < webPagesQuietSeconds * 1000
            || QApplication::activeModalWidget()) {
            self->prepareWebPagesWhenIdle();
            return;
        }
        self->m_context->windows.prepareWebPages();
    });
}

void AppDelegate::applicationDidBecomeActive()
{
    m_isActive = true;
    surfaceHomeIfIdle(true);
}

void AppDelegate::applicationDidResignActive()
{
    m_isActive = false;
}

bool AppDelegate::applicationShouldHandleReopen()
{
    surfaceHomeIfIdle();
    return true;
}

void AppDelegate::surfaceHomeIfIdle(bool whileActive)
{
    if (!m_didFinishInitialLaunch || m_road->isLoadingImage() || m_road->isCheckingVisibleSelection() ||
        hasVisibleContentWindow())
        return;
    QPointer<AppDelegate> self(this);
    Dispatch::main(this, [self, whileActive] {
        if (!self || self->hasVisibleContentWindow())
            return;
        // On a busy machine this turn comes late: a window of another program the user went on to meanwhile must
        // not lose the focus to the home window.
        if (whileActive && !self->m_isActive) {
            Logger::info(QStringLiteral("AppDelegate: no longer the active application; the home window stays "
                                        "where it is"));
            return;
        }
        self->openHome();
    });
}

bool AppDelegate::hasVisibleContentWindow() const
{
    if (m_statusBarController && m_statusBarController->isTrayVisible())
        return true;
    return m_openers->hasVisibleContentWindow();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_keyboardMonitor)
        m_keyboardMonitor->stopMonitoring();
    m_deepLinkHandlerInstalled = false;
}
