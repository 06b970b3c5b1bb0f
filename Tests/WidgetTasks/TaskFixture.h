#pragma once

#include "Account/AccountTestSupport.h"
#include "FakeBackend/AccountRoutes.h"
#include "FakeBackend/CatalogRoutes.h"
#include "FakeBackend/FakeBackend.h"
#include "FakeBackend/TaskRoutes.h"
#include "Platform/UserDefaults.h"
#include "WidgetTasks/ManualTaskClock.h"
#include "WidgetTasks/WidgetTaskClient.h"
#include "WidgetTasks/WidgetTaskManager.h"

#include <QVariantMap>

#include <memory>

// The fake service with a signed-in user, a client and a manager over a private Downloads folder and runs file,
// all on a clock the test moves. `runUntil` turns the event loop and jumps the clock to each pending wait, so
// half an hour of polling passes in milliseconds.
class TaskFixture {
public:
    explicit TaskFixture(const QString &name);
    ~TaskFixture();

    // Makes the client and the manager (over the same runs file each time).
    void makeManager();
    void dropManager();

    bool runUntil(const std::function<bool()> &condition, int timeoutMs = 10000);
    // Waits for the record to reach an end phase (not active).
    bool runUntilEnded(const QUuid &id, int timeoutMs = 10000);
    std::optional<WidgetTaskRecord> record(const QUuid &id) const;

    static WidgetManifest widget(const QString &id = QStringLiteral("upscale"), std::optional<qint64> cost = 2,
                                 const QStringList &outputs = {QStringLiteral("image")});
    QString writeInput(const QString &name, const QByteArray &bytes = "input-bytes");
    std::optional<QUuid> startImage(const QString &path, const std::optional<WidgetTaskInput> &input = {});

    FakeBackend backend;
    AccountRoutes accounts{backend};
    ManualTaskClock clock;
    std::unique_ptr<TaskRoutes> tasks;
    MemorySecretStore secrets;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AuthManager> account;
    QString folder;
    QString downloads;
    QString storePath;
    WidgetTaskClient::Configuration configuration;
    std::unique_ptr<WidgetTaskClient> client;
    std::unique_ptr<WidgetTaskManager> manager;
    QList<WidgetManifest> installed;
    QList<QVariantMap> notifications;
    // Also hands each completion notification here (the desktop test passes it to the real server).
    std::function<void(const QString &, const QString &, const QVariantMap &)> alsoNotify;
    int signInShown = 0;
};
