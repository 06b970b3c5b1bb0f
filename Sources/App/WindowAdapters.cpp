#include "App/WindowAdapters.h"

#include "Account/SignInPresenter.h"
#include "Core/PermissionManager.h"
#include "Core/Preferences.h"
#include "History/HistoryManager.h"
#include "Inspect/ImageInspectWindow.h"
#include "Media/ImageLoader.h"
#include "Preview/ContentPanel.h"
#include "Preview/ContentViewerWindow.h"
#include "Preview/PreviewPanel.h"
#include "Platform/NotificationCenter.h"
#include "SignIn/LoginPanel.h"
#include "UI/InspectToastWindow.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "Widgets/WidgetTaskRecord.h"
#include "WidgetTasks/WidgetTaskManager.h"
#include "Windows/HistoryWindow.h"
#include "Windows/HomeWindow.h"
#include "Windows/OnboardingWindow.h"
#include "Windows/PreferencesWindow.h"
#include "WidgetWindows/WidgetTaskCenterWindow.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

// Calls `closed` when the window has really closed: a close event the window accepted leaves it hidden.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget *window, std::function<void()> closed)
        : QObject(window)
        , m_window(window)
        , m_closed(std::move(closed))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            QPointer<QWidget> window = m_window;
            auto closed = m_closed;
            QTimer::singleShot(0, this, [window, closed] {
                if (window && !window->isVisible())
                    closed();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_closed;
};

// A window the port owns: deleted with the port.
template <typename Port, typename Window>
class OwnedWindow : public Port {
public:
    // A window that reports its own closes does not need them watched.
    explicit OwnedWindow(Window *window, bool watchCloses = true)
        : m_window(window)
    {
        if (!watchCloses)
            return;
        new CloseWatcher(window, [this] {
            if (this->onClose)
                this->onClose();
        });
    }
    ~OwnedWindow() override { delete m_window.data(); }
    QWidget *window() const override { return m_window; }
    Window *get() const { return m_window; }

private:
    QPointer<Window> m_window;
};

class InspectorAdapter : public OwnedWindow<ImageInspectorPort, ImageInspectWindow> {
public:
    explicit InspectorAdapter(std::shared_ptr<ImageLoader> loader)
        : OwnedWindow(new ImageInspectWindow(*loader), false)
        , m_loader(std::move(loader))
    {
        ImageInspectWindow *w = get();
        // The inspector reports its own closes; the watcher's report would be a second one.
        w->onClose = [this] {
            if (!m_closingProgrammatically && onClose)
                onClose();
        };
        w->onOpenVideo = [this](const MediaInfo &info) {
            if (onOpenVideo)
                onOpenVideo(info);
        };
        w->onOpenContent = [this](const MediaInfo &info) {
            if (onOpenContent)
                onOpenContent(info);
        };
        w->onCaptured = [this](const QUrl &url) {
            if (onCaptured)
                onCaptured(url);
        };
        QObject::connect(w, &ImageInspectWindow::imageFramePainted, w, [this] {
            if (onFirstFrame)
                onFirstFrame();
        });
    }
    void show(const QList<MediaInfo> &infos, const QList<std::optional<LoadedMedia>> &loaded, int focusedIndex,
              std::optional<Mode> mode) override
    {
        std::optional<ImageInspectSession::Mode> sessionMode;
        if (mode)
            sessionMode = ImageInspectSession::Mode(int(*mode));
        get()->show(infos, loaded, focusedIndex, sessionMode);
    }
    void appendImage(const MediaInfo &info) override { get()->appendImage(info); }
    void showToast(const QString &message) override
    {
        get()->toastWindow()->show(message, std::nullopt, get(), std::nullopt);
    }
    void closeProgrammatically() override
    {
        if (!get()->isVisible())
            return;
        m_closingProgrammatically = true;
        get()->close();
        m_closingProgrammatically = false;
    }

private:
    std::shared_ptr<ImageLoader> m_loader;
    bool m_closingProgrammatically = false;
};

class VideoCompareAdapter : public OwnedWindow<VideoComparePort, VideoCompareWindow> {
public:
    explicit VideoCompareAdapter(VideoCompareWindow *window)
        : OwnedWindow(window)
    {
        window->onCaptured = [this](const QUrl &url) {
            if (onCaptured)
                onCaptured(url);
        };
        window->onOpenImage = [this](const MediaInfo &info) {
            if (onOpenImage)
                onOpenImage(info);
        };
    }
};

class HomeAdapter : public OwnedWindow<HomeWindowPort, HomeWindow> {
public:
    explicit HomeAdapter(std::shared_ptr<ImageLoader> loader)
        : OwnedWindow(new HomeWindow(*loader, Preferences::shared(), HistoryManager::shared()))
        , m_loader(std::move(loader))
    {
        HomeWindow *w = get();
        w->onOpenImages = [this](const QList<QUrl> &urls) { forward(onOpenImages, urls); };
        w->onOpenMedia = [this](const QList<QUrl> &urls) { forward(onOpenMedia, urls); };
        w->onOpenFolder = [this](const QUrl &url) { forward(onOpenFolder, url); };
        w->onOpenRecent = [this](const MediaInfo &info) { forward(onOpenRecent, info); };
        w->onOpenTasks = [this] { forward(onOpenTasks); };
        w->onOpenPreferences = [this] { forward(onOpenPreferences); };
    }
    void rebuildRecent() override { get()->rebuildRecent(); }
    void showFolder(const QUrl &folder, const QList<QUrl> &images) override { get()->showFolder(folder, images); }
    void setMenuBar(QMenuBar *menuBar) override { get()->setMenuBar(menuBar); }

private:
    template <typename F, typename... A>
    static void forward(const F &callback, const A &...arguments)
    {
        if (callback)
            callback(arguments...);
    }
    std::shared_ptr<ImageLoader> m_loader;
};

class HistoryAdapter : public OwnedWindow<HistoryWindowPort, HistoryWindow> {
public:
    HistoryAdapter()
        : OwnedWindow(new HistoryWindow(HistoryManager::shared(), openers()))
    {
        get()->onOpenMedia = [this](const MediaInfo &info) {
            if (onOpenMedia)
                onOpenMedia(info);
        };
    }
    void rebuildEntries() override { get()->rebuildEntries(); }

private:
    static HistoryWindow::Openers openers()
    {
        HistoryWindow::Openers openers;
        openers.isCompletedOutput = [](const QUrl &url) {
            const QString path = url.toLocalFile();
            const QList<WidgetTaskRecord> &records = WidgetTaskManager::shared().records();
            return std::any_of(records.begin(), records.end(), [&](const WidgetTaskRecord &record) {
                return record.phase == WidgetTaskPhase::completed && record.outputPath == path;
            });
        };
        return openers;
    }
};

class TaskCenterAdapter : public OwnedWindow<TaskCenterPort, WidgetTaskCenterWindow> {
public:
    TaskCenterAdapter()
        : OwnedWindow(new WidgetTaskCenterWindow(services()))
    {
    }
    void refresh() override { get()->refresh(); }

private:
    TaskCenterServices services()
    {
        TaskCenterServices services = TaskCenterServices::live();
        services.openInInspect = [this](const QUrl &url) {
            if (onOpenOutput)
                onOpenOutput(url);
        };
        return services;
    }
};

template <typename Window>
class PlainWindow : public OwnedWindow<WindowPort, Window> {
public:
    using OwnedWindow<WindowPort, Window>::OwnedWindow;
};

// The viewer deletes itself when it closes.
class ViewerAdapter : public WindowPort {
public:
    explicit ViewerAdapter(ContentViewerWindow *window)
        : m_window(window)
    {
        QObject::connect(window, &QObject::destroyed, [this] {
            if (onClose)
                onClose();
        });
    }
    QWidget *window() const override { return m_window; }

private:
    QPointer<ContentViewerWindow> m_window;
};

// The shared content panel lives for the whole run: it is hidden, never closed for good, so onClose is not called.
class ContentPanelAdapter : public ContentPanelPort {
public:
    QWidget *window() const override { return &ContentPanel::shared(); }
    void load(const MediaInfo &info) override { ContentPanel::shared().load(info); }
    void dismiss() override { ContentPanel::shared().dismiss(); }
    void escapePressed() override { ContentPanel::shared().cancelOperation(); }
};

// The one quick-preview panel, made at launch and kept for the run; it hides, it never closes.
class PreviewPanelAdapter : public PreviewPanelPort {
public:
    PreviewPanelAdapter()
    {
        m_panel.onInspectImages = [this](QList<MediaInfo> items, QList<std::optional<LoadedMedia>> media, int index) {
            if (onInspectImages)
                onInspectImages(items, media, index);
        };
        m_panel.onInspectVideos = [this](QList<MediaInfo> items, int index) {
            if (onInspectVideos)
                onInspectVideos(items, index);
        };
        m_panel.onDismiss = [this] {
            if (onDismiss)
                onDismiss();
        };
        NotificationCenter::defaultCenter().addObserver(ContentPanel::didCloseNotification, &m_panel,
                                                        [this](const auto &...) { m_panel.contentPanelDidClose(); });
    }
    ~PreviewPanelAdapter() override { NotificationCenter::defaultCenter().removeObservers(&m_panel); }

    QWidget *window() const override { return const_cast<PreviewPanel *>(&m_panel); }
    void showLoading(const QList<MediaInfo> &infos, const QPointF &anchor) override { m_panel.showLoading(infos, anchor); }
    void updateTile(int index, const std::optional<LoadedMedia> &media,
                    const std::optional<QString> &failedMessage) override
    {
        m_panel.updateTile(index, media, failedMessage);
    }
    void applyHint(int index, const std::optional<QString> &hint) override { m_panel.applyHint(index, hint); }
    void forceHidePanel(bool dismissContent) override { m_panel.forceHidePanel(dismissContent); }
    bool contentPanelOpenedByTileClick() const override { return m_panel.contentPanelOpenedByTileClick(); }

private:
    PreviewPanel m_panel;
};

} // namespace

namespace WindowAdapters {

WindowFactory factory()
{
    WindowFactory windows;
    windows.imageInspector = [](std::shared_ptr<ImageLoader> loader) -> std::unique_ptr<ImageInspectorPort> {
        return std::make_unique<InspectorAdapter>(std::move(loader));
    };
    windows.videoCompare = [](const QList<MediaInfo> &infos, int focusedIndex,
                               bool startsInCompare) -> std::unique_ptr<VideoComparePort> {
        std::unique_ptr<VideoCompareWindow> window = VideoCompareWindow::create(infos, focusedIndex, startsInCompare);
        if (!window)
            return nullptr;
        return std::make_unique<VideoCompareAdapter>(window.release());
    };
    windows.homeWindow = [](std::shared_ptr<ImageLoader> loader) -> std::unique_ptr<HomeWindowPort> {
        return std::make_unique<HomeAdapter>(std::move(loader));
    };
    windows.historyWindow = []() -> std::unique_ptr<HistoryWindowPort> { return std::make_unique<HistoryAdapter>(); };
    windows.onboardingWindow = []() -> std::unique_ptr<WindowPort> {
        OnboardingWindow::Checks checks;
        checks.accessibility = [] { return PermissionManager::shared().isAccessibilityGranted(); };
        checks.inputMonitoring = [] { return PermissionManager::shared().isInputMonitoringGranted(); };
        checks.fullDiskAccess = [] { return PermissionManager::shared().isFullDiskAccessGranted(); };
        checks.openAccessibilitySettings = [] { PermissionManager::shared().openAccessibilitySettings(); };
        checks.openInputMonitoringSettings = [] { PermissionManager::shared().openInputMonitoringSettings(); };
        checks.openFullDiskAccessSettings = [] { PermissionManager::shared().openFullDiskAccessSettings(); };
        return std::make_unique<PlainWindow<OnboardingWindow>>(new OnboardingWindow(checks));
    };
    windows.preferencesWindow = []() -> std::unique_ptr<WindowPort> {
        return std::make_unique<PlainWindow<PreferencesWindow>>(new PreferencesWindow(Preferences::shared()));
    };
    windows.viewerWindow = [](const MediaInfo &info) -> std::unique_ptr<WindowPort> {
        ContentViewerWindow *window = ContentViewerWindow::open(info);
        if (!window)
            return nullptr;
        return std::make_unique<ViewerAdapter>(window);
    };
    windows.previewPanel = []() -> std::unique_ptr<PreviewPanelPort> { return std::make_unique<PreviewPanelAdapter>(); };
    windows.contentPanel = [](bool create) -> ContentPanelPort * {
        static ContentPanelAdapter adapter;
        if (!create && !ContentPanel::existing())
            return nullptr;
        return &adapter;
    };
    windows.showSignIn = [](const QPointF &near) {
        if (SignInPresenter *panel = SignInPresenter::current())
            panel->show(near);
    };
    windows.taskCenter = []() -> std::unique_ptr<TaskCenterPort> { return std::make_unique<TaskCenterAdapter>(); };
    windows.signInPanel = []() -> SignInPresenter * { return &LoginPanel::shared(); };
    windows.taskRecords = [] { return WidgetTaskManager::shared().records(); };
    windows.activeTaskCount = [] { return WidgetTaskManager::shared().activeCount(); };
    return windows;
}

} // namespace WindowAdapters
