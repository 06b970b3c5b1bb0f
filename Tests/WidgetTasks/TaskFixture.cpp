#include "WidgetTasks/TaskFixture.h"

#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

TaskFixture::TaskFixture(const QString &name)
{
    backend.start();
    tasks = std::make_unique<TaskRoutes>(backend, accounts, [this] { return clock.now(); });
    folder = TestEnvironment::makeFolder(name);
    downloads = folder + QStringLiteral("/Downloads");
    QDir().mkpath(downloads);
    storePath = folder + QStringLiteral("/widget-tasks.json");
    defaults = std::make_unique<UserDefaults>(folder + QStringLiteral("/defaults.json"));
    account = std::make_unique<AuthManager>(backend.baseUrl(), secrets, *defaults);
    signInByEmail(*account, accounts);
    configuration.serviceBase = backend.baseUrl();
    configuration.countryLookupBase = backend.baseUrl();
    configuration.imageHostBase = backend.baseUrl();
    configuration.imageHostDomain = QStringLiteral("host.example.test");
    configuration.imageHostCDNDomain = QStringLiteral("cdn.example.test");
    configuration.downloads = downloads;
    configuration.clipboardFolder = folder + QStringLiteral("/run/TobrelClipboard");
    configuration.requestIdleTimeoutMs = 300;
    configuration.requestTotalTimeoutMs = 3000;
    configuration.lookupTimeoutMs = 300;
    configuration.imageHostTimeoutMs = 3000;
    installed = {widget()};
}

TaskFixture::~TaskFixture()
{
    dropManager();
    drainEvents();
    // The routes below are destroyed before the backend: its thread must not be serving with them then.
    backend.stop();
}

void TaskFixture::makeManager()
{
    client = std::make_unique<WidgetTaskClient>(configuration, *account, clock);
    WidgetTaskManager::Services services;
    services.client = client.get();
    services.account = account.get();
    services.clock = &clock;
    services.storePath = storePath;
    services.installedWidgets = [this] { return installed; };
    services.showSignIn = [this] { ++signInShown; };
    services.notify = [this](const QString &summary, const QString &body, const QVariantMap &info) {
        QVariantMap entry = info;
        entry.insert(QStringLiteral("summary"), summary);
        entry.insert(QStringLiteral("body"), body);
        notifications.append(entry);
        if (alsoNotify)
            alsoNotify(summary, body, info);
    };
    manager = std::make_unique<WidgetTaskManager>(services);
}

void TaskFixture::dropManager()
{
    manager.reset();
    client.reset();
}

bool TaskFixture::runUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (const std::optional<double> next = clock.secondsToNext())
            clock.advance(*next);
        else
            QThread::usleep(200);
    }
    return true;
}

bool TaskFixture::runUntilEnded(const QUuid &id, int timeoutMs)
{
    return runUntil(
        [&] {
            const std::optional<WidgetTaskRecord> r = record(id);
            return r && !isActive(r->phase);
        },
        timeoutMs);
}

std::optional<WidgetTaskRecord> TaskFixture::record(const QUuid &id) const
{
    return manager ? manager->record(id) : std::nullopt;
}

WidgetManifest TaskFixture::widget(const QString &id, std::optional<qint64> cost, const QStringList &outputs)
{
    QJsonObject json = CatalogRoutes::sampleManifest(id);
    std::optional<WidgetManifest> manifest = WidgetManifest::fromJSONValue(json);
    manifest->creditCost = cost;
    for (WidgetCommand &command : manifest->commands)
        command.outputs = outputs;
    return *manifest;
}

QString TaskFixture::writeInput(const QString &name, const QByteArray &bytes)
{
    return TestEnvironment::writeFile(folder + QStringLiteral("/inputs/") + name, bytes);
}

std::optional<QUuid> TaskFixture::startImage(const QString &path, const std::optional<WidgetTaskInput> &input)
{
    const WidgetManifest manifest = installed.first();
    return manager->start(manifest, manifest.commands.first(),
                          MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::image), input);
}
