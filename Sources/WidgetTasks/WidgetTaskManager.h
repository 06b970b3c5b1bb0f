#pragma once

#include "Media/MediaInfo.h"
#include "Widgets/WidgetManifest.h"
#include "Widgets/WidgetTaskRecord.h"
#include "WidgetTasks/WidgetTaskClient.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AuthManager;
class WidgetTaskClock;
class WidgetTaskStore;

// The one list of widget runs, newest first: starts runs, writes their reports into the records, delivers their
// results into Downloads/Tobrel, cancels, retries and, at creation, resumes what the last launch left running.
// Every change saves "widget-tasks.json" and emits `didChange` (also posted as "WidgetTaskManager.didChange").
// Reports of a run reach the list only while that run's cancellation token is still the record's, so a run that
// was reset or replaced can neither revive its record nor deliver into it. `shared()` wires the real services;
// tests build one over their own. Main thread only.
class WidgetTaskManager : public QObject {
    Q_OBJECT

public:
    static inline const QString didChangeNotification = QStringLiteral("WidgetTaskManager.didChange");

    struct Services {
        WidgetTaskClient *client = nullptr;
        AuthManager *account = nullptr;
        WidgetTaskClock *clock = nullptr;
        QString storePath; // the runs' file
        std::function<QList<WidgetManifest>()> installedWidgets;
        std::function<void()> showSignIn; // the sign-in panel near the pointer
        // Shows the completion notification (summary, body, user info with "recordID"); none: not shown.
        std::function<void(const QString &, const QString &, const QVariantMap &)> notify;
    };

    static WidgetTaskManager &shared();
    explicit WidgetTaskManager(Services services, QObject *parent = nullptr);
    ~WidgetTaskManager() override;

    const QList<WidgetTaskRecord> &records() const { return m_records; }
    std::optional<WidgetTaskRecord> record(const QUuid &id) const;
    int activeCount() const;
    static bool isSameMedia(const QUrl &a, const QUrl &b);
    QList<WidgetTaskRecord> activeRecords(const QUrl &url) const;
    std::optional<WidgetTaskRecord> latestRecord(const QUrl &url) const;
    std::optional<WidgetTaskRecord> completedRecord(const QUrl &url) const;
    QList<QUrl> completedOutputs(const QUrl &url) const;

    void remove(const QUuid &id);
    void clear();
    // Removes the failed, interrupted and expired runs of these media, except runs the service may have charged
    // (it has their task, or their submission's answer was lost): closing a window never loses a paid run.
    void clearFailed(const QList<QUrl> &urls);

    // Starts the command on the media: none when nobody is signed in (the sign-in panel opens) or the same work
    // is still running.
    std::optional<QUuid> start(const WidgetManifest &widget, const WidgetCommand &command, const MediaInfo &media,
                               const std::optional<WidgetTaskInput> &input);
    void cancel(const QUuid &id);
    void retry(const QUuid &id);

    // The name a downloaded result is saved under: the source file's stem, ".", the command name; "/" and ":"
    // become "-".
    static QString resultBaseName(const std::optional<QUrl> &source, const QString &command);

    WidgetTaskClient &client() { return *m_services.client; }
    // Waits until every save handed to the file so far is on disk.
    void waitUntilSaved();

Q_SIGNALS:
    void didChange();

private:
    using Token = std::shared_ptr<WidgetTaskCancellation>;

    int indexOf(const QUuid &id) const;
    void changed();
    void update(const QUuid &id, WidgetTaskPhase phase, qint64 progress, const std::optional<QString> &error);
    QDateTime now() const;
    WidgetTaskClient::Callbacks callbacks(const QUuid &id, const Token &token, bool withSubmitted);
    // Runs `work` on the main thread if `token` is still the record's token by then.
    void whileCurrent(const QUuid &id, const Token &token, std::function<void()> work);
    void handleRemoteResult(const QUuid &id, const WidgetTaskResult<WidgetTaskOutput> &result);
    // Ends the run as failed (expired, for that error) where it stands, and tells the user.
    void fail(const QUuid &id, const WidgetTaskError &error);
    void download(const QUuid &id, const QUrl &url);
    void finish(const QUuid &id, const QString &output, const std::optional<QUrl> &remoteURL);
    void resumePendingTasks(const QList<QUuid> &leftovers);
    void resubmit(const WidgetTaskRecord &record);

    Services m_services;
    std::unique_ptr<WidgetTaskStore> m_store;
    QList<WidgetTaskRecord> m_records;
    QHash<QUuid, Token> m_cancellations;
};
