#pragma once

#include "Media/MediaInfo.h"
#include "Widgets/WidgetTaskRecord.h"
#include "WidgetTasks/WidgetTaskProtocol.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AuthManager;
class QObject;
class WidgetTaskClock;

// The cancellation token of one run: set on the main thread, read by the run's network steps.
class WidgetTaskCancellation {
public:
    void cancel()
    {
        QMutexLocker lock(&m_lock);
        m_cancelled = true;
    }
    bool isCancelled() const
    {
        QMutexLocker lock(&m_lock);
        return m_cancelled;
    }

private:
    mutable QMutex m_lock;
    bool m_cancelled = false;
};

// What a finished run hands over: a file or folder it wrote under Downloads/Tobrel, or the http(s) address of a
// single result for the manager to download. Local results are never taken from a server's address.
struct WidgetTaskOutput {
    enum class Kind { local, remote };
    Kind kind = Kind::local;
    QString localPath;
    QUrl remoteURL;
    static WidgetTaskOutput local(const QString &path) { return {Kind::local, path, {}}; }
    static WidgetTaskOutput remote(const QUrl &url) { return {Kind::remote, {}, url}; }
};

// The client of the service backend's task API: one widget run from the account checks to its single
// completion (inputs prepared and uploaded by route, the task submitted and polled, results prepared), resuming
// and cancelling a known task, and downloads into Downloads/Tobrel. Its network runs on a thread of its own; every
// callback of a run is called there, so callers move to their own thread. Waits (poll delays, upload pauses) and
// the poll time limit follow the given clock. Made on the main thread; `run` and `resume` are called there.
class WidgetTaskClient {
public:
    struct Configuration {
        QUrl serviceBase; // the backend; "/api/v2" is appended. Not http(s): every run fails at once.
        QUrl countryLookupBase; // empty: the lookup fails
        QUrl imageHostBase; // empty: the image-host route is never taken
        QString imageHostDomain;
        QString imageHostCDNDomain;
        QString downloads; // the user's Downloads folder
        QString clipboardFolder; // where the program's windows leave pasted images
        int requestIdleTimeoutMs = 60000; // no bytes moving for this long ends a request (the request time-out)
        int requestTotalTimeoutMs = 180000;
        int lookupTimeoutMs = 5000; // country, location and upload configuration
        int imageHostTimeoutMs = 120000;

        // From the preferences, the widget settings and the standard folders.
        static Configuration standard();
    };

    struct RunRequest {
        QString widgetID;
        QString commandID;
        QUrl mediaURL;
        MediaInfo::Kind mediaKind = MediaInfo::Kind::image;
        qint64 expectedCreditCost = 1;
        std::optional<WidgetTaskInput> input;
    };

    using Completion = std::function<void(const WidgetTaskResult<WidgetTaskOutput> &)>;
    struct Callbacks {
        std::function<void(WidgetTaskPhase, qint64)> progress;
        std::function<void(const std::optional<WidgetQueueInfo> &)> queue;
        std::function<void(const QString &)> submitted;
        // Called on the network thread before a submission leaves, with its idempotency key and body; it leaves
        // once `send` is called (from any thread). Without it the submission leaves at once.
        std::function<void(const QString &key, const QJsonObject &body, std::function<void()> send)> submitting;
        // The service finished the task (and charged for it): called before its result is fetched, with the
        // address of the result (a single file's, else the first item's that has one; none for a text the answer
        // carries). Whatever fails after this fails in the download.
        std::function<void(const std::optional<QUrl> &)> resultReady;
        Completion completion;
    };

    static constexpr double pollTimeLimitSeconds = 1800;

    WidgetTaskClient(Configuration configuration, AuthManager &account, WidgetTaskClock &clock);
    ~WidgetTaskClient();
    WidgetTaskClient(const WidgetTaskClient &) = delete;
    WidgetTaskClient &operator=(const WidgetTaskClient &) = delete;

    const Configuration &configuration() const;
    QUrl apiBase() const; // empty when the service address is not http(s)

    // Called (on the main thread) when a submission is refused because the widget's price changed, so its
    // manifest can be fetched and installed again.
    void setPriceChangedHandler(std::function<void(const QString &widgetID)> handler);

    // A new run. Its account checks run on the main thread first; a missing session completes before returning.
    void run(const RunRequest &request, std::shared_ptr<WidgetTaskCancellation> cancellation, Callbacks callbacks);
    // Polls a task the backend already has, from a new start time.
    void resume(const QString &taskID, std::shared_ptr<WidgetTaskCancellation> cancellation, Callbacks callbacks);
    // Sends a submission whose answer was lost again, with the key it first went with (the service answers the
    // task that key already made, or makes it now), then polls the task. Needs a signed-in session.
    void resubmit(const QString &widgetID, const QString &key, const QJsonObject &body,
                  std::shared_ptr<WidgetTaskCancellation> cancellation, Callbacks callbacks);
    // Asks the backend to delete a task; the answer is only logged.
    void cancel(const QString &taskID);
    // A fresh https address of a finished task's result. The completion runs on the network thread.
    void fetchResultURL(const QString &taskID, std::function<void(const WidgetTaskResult<QUrl> &)> completion);
    // Downloads a result into Downloads/Tobrel as "base.ext" (or "base k.ext"); the extension comes from the
    // suggested name, the type or the address, else "bin". Non-2xx answers fail. Completes on the network thread.
    void downloadResult(const QUrl &url, const QString &baseName,
                        std::function<void(const WidgetTaskResult<QString> &)> completion);

    // The id of a task as one percent-encoded path segment under "tasks".
    QUrl taskURL(const QString &taskID) const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};
