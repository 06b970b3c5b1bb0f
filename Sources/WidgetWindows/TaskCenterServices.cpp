#include "WidgetWindows/TaskCenterServices.h"

#include "Core/Preferences.h"
#include "Platform/FileReveal.h"
#include "Widgets/WidgetRegistry.h"
#include "WidgetTasks/WidgetTaskClient.h"
#include "WidgetTasks/WidgetTaskManager.h"

#include <QDesktopServices>
#include <QObject>

TaskCenterServices TaskCenterServices::live()
{
    TaskCenterServices services;
    services.records = [] { return WidgetTaskManager::shared().records(); };
    services.activeCount = [] { return WidgetTaskManager::shared().activeCount(); };
    services.cancel = [](const QUuid &id) { WidgetTaskManager::shared().cancel(id); };
    services.retry = [](const QUuid &id) { WidgetTaskManager::shared().retry(id); };
    services.remove = [](const QUuid &id) { WidgetTaskManager::shared().remove(id); };
    services.clear = [] { WidgetTaskManager::shared().clear(); };
    services.fetchResultURL = [](const QString &taskID, std::function<void(std::optional<QUrl>)> completion) {
        WidgetTaskManager::shared().client().fetchResultURL(
            taskID, [completion = std::move(completion)](const WidgetTaskResult<QUrl> &result) {
                completion(result.value);
            });
    };
    services.reveal = [](const QString &path, std::function<void(bool)> done) {
        FileReveal::reveal({path}, std::move(done));
    };
    services.open = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    services.installedWidgets = [] { return WidgetRegistry::shared().installed(); };
    services.backendHost = [] { return QUrl(Preferences::shared().serviceBaseURL()).host(); };
    services.observe = [](QObject *context, std::function<void()> changed) {
        QObject::connect(&WidgetTaskManager::shared(), &WidgetTaskManager::didChange, context,
                         [changed = std::move(changed)] { changed(); });
    };
    return services;
}
