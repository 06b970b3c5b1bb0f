#include "App/WindowAdapters.h"

#include "Account/SignInPresenter.h"
#include "App/WindowAdapterSupport.h"
#include "Core/PermissionManager.h"
#include "Core/Preferences.h"
#include "History/HistoryManager.h"
#include "Media/ImageLoader.h"
#include "Widgets/WidgetTaskRecord.h"
#include "WidgetTasks/WidgetTaskManager.h"
#include "Windows/HistoryWindow.h"
#include "Windows/HomeWindow.h"
#include "Windows/OnboardingWindow.h"
#include "Windows/PreferencesWindow.h"
#include "WidgetWindows/WidgetTaskCenterWindow.h"

namespace {

using WindowAdapterSupport::forward;
using WindowAdapterSupport::OwnedWindow;

class HomeAdapter : public OwnedWindow<HomeWindowPort, HomeWindow> {
public:
    explicit HomeAdapter(std::shared_ptr<ImageLoader> loader)
        : OwnedWindow(new HomeWindow(*loader, Preferences::shared(), HistoryManager::shared(), openers(this)))
        , m_loader(std::move(loader))
    {
    }
    void rebuildRecent() override { get()->rebuildRecent(); }
    void showFolder(const QUrl &folder, const QList<QUrl> &images) override { get()->showFolder(folder, images); }
    void setMenuBar(QMenuBar *menuBar) override { get()->setMenuBar(menuBar); }

private:
    static HomeWindow::Openers openers(HomeAdapter *self)
    {
        return HomeWindow::Openers([self](const QList<QUrl> &urls) { forward(self->onOpenImages, urls); },
                                   [self](const QList<QUrl> &urls) { forward(self->onOpenMedia, urls); },
                                   [self](const QUrl &url) { forward(self->onOpenFolder, url); },
                                   [self](const MediaInfo &info) { forward(self->onOpenRecent, info); });
    }
    std::shared_ptr<ImageLoader> m_loader;
};

class HistoryAdapter : public OwnedWindow<HistoryWindowPort, HistoryWindow> {
public:
    HistoryAdapter()
        : OwnedWindow(new HistoryWindow(HistoryManager::shared(), openers(this)))
    {
    }
    void rebuildEntries() override { get()->rebuildEntries(); }

private:
    static HistoryWindow::Openers openers(HistoryAdapter *self)
    {
        // The controller's open-recent route opens every kind: images and videos in their windows, documents and
        // pages in a viewer window.
        const auto open = [self](const MediaInfo &info) {
            if (self->onOpenMedia)
                self->onOpenMedia(info);
        };
        const auto isCompletedOutput = [](const QUrl &url) {
            const QString path = url.toLocalFile();
            const QList<WidgetTaskRecord> &records = WidgetTaskManager::shared().records();
            return std::any_of(records.begin(), records.end(), [&](const WidgetTaskRecord &record) {
                return record.phase == WidgetTaskPhase::completed && record.outputPath == path;
            });
        };
        return HistoryWindow::Openers(open, open, isCompletedOutput);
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

class PreferencesAdapter : public OwnedWindow<PreferencesWindowPort, PreferencesWindow> {
public:
    PreferencesAdapter()
        : OwnedWindow(new PreferencesWindow(Preferences::shared(), [this] {
            if (onShowOnboarding)
                onShowOnboarding();
        }))
    {
    }
};

template <typename Window>
class PlainWindow : public OwnedWindow<WindowPort, Window> {
public:
    using OwnedWindow<WindowPort, Window>::OwnedWindow;
};

} // namespace

namespace WindowAdapters {

WindowFactory desktopWindows()
{
    WindowFactory windows;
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
    windows.preferencesWindow = []() -> std::unique_ptr<PreferencesWindowPort> {
        return std::make_unique<PreferencesAdapter>();
    };
    windows.taskCenter = []() -> std::unique_ptr<TaskCenterPort> { return std::make_unique<TaskCenterAdapter>(); };
    windows.showSignIn = [](const QPointF &near) {
        if (SignInPresenter *panel = SignInPresenter::current())
            panel->show(near);
    };
    windows.taskRecords = [] { return WidgetTaskManager::shared().records(); };
    windows.activeTaskCount = [] { return WidgetTaskManager::shared().activeCount(); };
    return windows;
}

} // namespace WindowAdapters
