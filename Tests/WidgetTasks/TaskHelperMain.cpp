// Runs one widget task with the manager in a process of its own, for the restart tests: they kill it with SIGKILL
// at some point of the run and start a new manager over the same files.
//
//   widget_task_helper SERVICE_URL FOLDER TOKEN INPUT
//
// FOLDER holds the runs file and the Downloads folder, as TaskFixture lays them out. Prints "RECORD <id>" once the
// run started and "PHASE <phase> <remote id or ->" after each change is on disk; waits take 20 ms of real time
// while the clock moves on by the time asked.

#include "Account/AccountTestSupport.h"
#include "Platform/UserDefaults.h"
#include "WidgetTasks/TaskFixture.h"
#include "WidgetTasks/WidgetTaskClock.h"
#include "WidgetTasks/WidgetTaskManager.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTimer>

#include <cstdio>

namespace {

class FastClock : public WidgetTaskClock {
public:
    QDateTime now() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_start.addMSecs(m_offsetMs);
    }
    void after(double seconds, QObject *context, std::function<void()> work) override
    {
        QMetaObject::invokeMethod(
            context,
            [this, context, seconds, work = std::move(work)] {
                QTimer::singleShot(20, context, [this, seconds, work] {
                    {
                        QMutexLocker lock(&m_mutex);
                        m_offsetMs += qint64(seconds * 1000);
                    }
                    work();
                });
            },
            Qt::QueuedConnection);
    }

private:
    mutable QMutex m_mutex;
    QDateTime m_start = QDateTime::currentDateTimeUtc();
    qint64 m_offsetMs = 0;
};

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QUrl service(args.at(1));
    const QString folder = args.at(2);
    const QString token = args.at(3);
    const QString input = args.at(4);

    MemorySecretStore secrets;
    secrets.put(AuthManager::keychainService, AuthManager::sessionKey,
                sessionJson(token, QStringLiteral("2099-01-01T00:00:00Z")));
    UserDefaults defaults(folder + QStringLiteral("/helper-defaults.json"));
    AuthManager account(service, secrets, defaults);
    FastClock clock;

    WidgetTaskClient::Configuration configuration;
    configuration.serviceBase = service;
    configuration.downloads = folder + QStringLiteral("/Downloads");
    configuration.requestIdleTimeoutMs = 60000;
    configuration.requestTotalTimeoutMs = 600000;
    WidgetTaskClient client(configuration, account, clock);
    WidgetTaskManager::Services services;
    services.client = &client;
    services.account = &account;
    services.clock = &clock;
    services.storePath = folder + QStringLiteral("/widget-tasks.json");
    WidgetTaskManager manager(services);
    QObject::connect(&manager, &WidgetTaskManager::didChange, &manager, [&manager] {
        manager.waitUntilSaved();
        const WidgetTaskRecord &record = manager.records().first();
        say("PHASE " + rawValue(record.phase).toUtf8() + ' ' + record.remoteTaskID.value_or(QStringLiteral("-")).toUtf8());
    });
    const WidgetManifest widget = TaskFixture::widget();
    const std::optional<QUuid> id = manager.start(widget, widget.commands.first(),
                                                  MediaInfo(QUrl::fromLocalFile(input), true, MediaInfo::Kind::image),
                                                  std::nullopt);
    if (!id)
        return 3;
    manager.waitUntilSaved();
    say("RECORD " + widgetTaskUUIDString(*id).toUtf8());
    return app.exec();
}
