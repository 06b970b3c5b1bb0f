#include "FakeBackend/TaskRoutes.h"

#include "FakeBackend/AccountRoutes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrl>

namespace {

using Request = FakeBackend::Request;
using Response = FakeBackend::Response;

QString bearerOf(const Request &request)
{
    const QByteArray header = request.headers.value("authorization");
    return header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)) : QString();
}

Response success(const QJsonValue &result)
{
    return Response::json(AccountRoutes::success(result));
}

Response failure(const QString &message, int status, const QString &code = {})
{
    return Response::json(AccountRoutes::failure(message, code), status);
}

QUrl fileURLAt(QUrl base, const QString &name)
{
    base.setPath(QStringLiteral("/files/") + name);
    return base;
}

QList<TaskRoutes::Step> completedWith(const QUrl &file)
{
    const QJsonArray items{QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                                       {QStringLiteral("url"), file.toString()}}};
    return {TaskRoutes::Step{0, QJsonObject{{QStringLiteral("status"), QStringLiteral("completed")},
                                            {QStringLiteral("result"), items}}}};
}

} // namespace

struct TaskRoutes::State {
    QMutex mutex;
    AccountRoutes *accounts = nullptr;
    std::function<QDateTime()> clock;
    QJsonObject config{{QStringLiteral("locationBasedUpload"), false}};
    QString location = QStringLiteral("US");
    QByteArray lookupCountry = "US";
    QList<QList<Step>> queuedScripts;
    // None: complete at once with "result.png", addressed when the task is made (the port is known only once the
    // backend listens, which may be after these routes are made).
    std::optional<QList<Step>> defaultScript;
    QMap<QString, QList<Step>> widgetScripts; // by the submission's widget id
    struct File {
        QByteArray bytes;
        QByteArray mime;
        QByteArray disposition;
    };
    QMap<QString, File> files;
    QMap<Route, QList<Fault>> faults;
    QList<Upload> uploads;
    QList<Task> tasks;
    QMap<QString, QString> taskByKey;
    QStringList deleted;
    int charges = 0;
    int submissions = 0;
    int imageHostUploads = 0;
    int counter = 0;

    std::optional<Fault> takeFault(Route route)
    {
        QList<Fault> &list = faults[route];
        if (list.isEmpty())
            return std::nullopt;
        Fault fault = list.first();
        if (list.first().times > 0 && --list.first().times == 0)
            list.removeFirst();
        return fault;
    }

    // Applies a fault to what `handle` would answer. `handle` runs unless the fault drops before handling.
    static Response answer(const std::optional<Fault> &fault, const std::function<Response()> &handle)
    {
        if (!fault)
            return handle();
        Response response;
        switch (fault->kind) {
        case FaultKind::drop:
            response.dropConnection = true;
            return response;
        case FaultKind::acceptThenDrop:
            response = handle();
            response.dropConnection = true;
            return response;
        case FaultKind::status:
            // Without a body of its own, a refusal carries no message, as a failing server's often does not.
            response = Response::json(fault->body.isEmpty() ? QByteArray(R"({"success":false})") : fault->body,
                                      fault->status);
            response.stallAfterBytes = fault->stallAfterBytes;
            return response;
        case FaultKind::delay:
            response = handle();
            response.delayMs = fault->delayMs;
            return response;
        case FaultKind::stall:
            response = handle();
            if (fault->stallAfterBytes >= 0)
                response.stallAfterBytes = fault->stallAfterBytes;
            else
                response.delayMs = 24 * 3600 * 1000;
            return response;
        }
        return handle();
    }

    bool authorized(const Request &request) const { return accounts->isTokenAccepted(bearerOf(request)); }

    QJsonObject taskAnswer(const Task &task) const
    {
        const double elapsed = double(task.createdAt.msecsTo(clock())) / 1000.0;
        QJsonObject result{{QStringLiteral("taskID"), task.id}, {QStringLiteral("status"), QStringLiteral("running")}};
        if (task.cancelled) {
            result.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
            return result;
        }
        for (const Step &step : task.script)
            if (step.atSeconds <= elapsed) {
                result = QJsonObject{{QStringLiteral("taskID"), task.id}};
                for (auto it = step.result.begin(); it != step.result.end(); ++it)
                    result.insert(it.key(), it.value());
                if (!result.contains(QStringLiteral("status")))
                    result.insert(QStringLiteral("status"), QStringLiteral("running"));
            }
        return result;
    }

    Task *task(const QString &id)
    {
        for (Task &task : tasks)
            if (task.id == id)
                return &task;
        return nullptr;
    }
};

TaskRoutes::TaskRoutes(FakeBackend &backend, AccountRoutes &accounts, std::function<QDateTime()> clock)
    : m_state(std::make_shared<State>())
    , m_backend(backend)
{
    m_state->accounts = &accounts;
    m_state->clock = clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); };
    const std::shared_ptr<State> state = m_state;
    const auto unauthorized = [] { return failure(QStringLiteral("Unauthorized"), 401, QStringLiteral("unauthorized")); };

    backend.route("GET", QStringLiteral("/api/v2/tobrel_config"), [state, unauthorized](const Request &request) {
        QMutexLocker lock(&state->mutex);
        return State::answer(state->takeFault(Route::config), [&] {
            return state->authorized(request) ? success(state->config) : unauthorized();
        });
    });

    backend.route("GET", QStringLiteral("/api/v2/location"), [state, unauthorized](const Request &request) {
        QMutexLocker lock(&state->mutex);
        return State::answer(state->takeFault(Route::location), [&] {
            return state->authorized(request) ? success(QJsonObject{{QStringLiteral("location"), state->location}})
                                              : unauthorized();
        });
    });

    backend.route("POST", QStringLiteral("/api/v2/uploads"), [state, unauthorized](const Request &request) {
        QMutexLocker lock(&state->mutex);
        return State::answer(state->takeFault(Route::uploads), [&] {
            if (!state->authorized(request))
                return unauthorized();
            Upload upload;
            upload.token = bearerOf(request);
            upload.contentType = request.headers.value("content-type");
            const int headEnd = request.body.indexOf("\r\n\r\n");
            upload.partHead = headEnd >= 0 ? request.body.left(headEnd + 4) : request.body;
            upload.fileDigest = request.bodyDigest;
            upload.size = request.bodySize;
            state->uploads.append(upload);
            const QString url = QStringLiteral("https://uploads.example.test/u/%1").arg(state->uploads.size());
            return success(QJsonObject{{QStringLiteral("url"), url}});
        });
    });

    backend.route("POST", QStringLiteral("/api/v2/tasks"), [&backend, state, unauthorized](const Request &request) {
        QMutexLocker lock(&state->mutex);
        return State::answer(state->takeFault(Route::submit), [&] {
            ++state->submissions;
            if (!state->authorized(request))
                return unauthorized();
            const QString key = QString::fromUtf8(request.headers.value("idempotency-key"));
            if (key.isEmpty())
                return failure(QStringLiteral("Idempotency-Key is required."), 400);
            Task *task = state->task(state->taskByKey.value(key));
            if (!task) {
                const QJsonObject submission = QJsonDocument::fromJson(request.body).object();
                const qint64 cost = submission.value(QStringLiteral("expectedCreditCost")).toInteger();
                if (!state->accounts->charge(cost))
                    return failure(QStringLiteral("Not enough credits."), 402, QStringLiteral("insufficient_credits"));
                ++state->charges;
                Task created;
                created.id = QStringLiteral("task-%1").arg(++state->counter);
                created.idempotencyKey = key;
                created.submission = submission;
                created.token = bearerOf(request);
                created.createdAt = state->clock();
                const QString widgetID = submission.value(QStringLiteral("widgetID")).toString();
                if (!state->queuedScripts.isEmpty())
                    created.script = state->queuedScripts.takeFirst();
                else if (state->widgetScripts.contains(widgetID))
                    created.script = state->widgetScripts.value(widgetID);
                else
                    created.script = state->defaultScript.value_or(
                        completedWith(fileURLAt(backend.baseUrl(), QStringLiteral("result.png"))));
                state->tasks.append(created);
                state->taskByKey.insert(key, created.id);
                task = &state->tasks.last();
            }
            QJsonObject accepted{{QStringLiteral("taskID"), task->id}, {QStringLiteral("status"), QStringLiteral("queued")}};
            return success(accepted);
        });
    });

    backend.route("GET", QStringLiteral("/api/v2/tasks/([^/]+)"), [state, unauthorized](const Request &request) {
        QMutexLocker lock(&state->mutex);
        return State::answer(state->takeFault(Route::poll), [&] {
            if (!state->authorized(request))
                return unauthorized();
            Task *task = state->task(request.match.captured(1));
            if (!task)
                return failure(QStringLiteral("This task is no longer known."), 404, QStringLiteral("not_found"));
            ++task->polls;
            return success(state->taskAnswer(*task));
        });
    });

    backend.route("DELETE", QStringLiteral("/api/v2/tasks/([^/]+)"), [state, unauthorized](const Request &request) {
        QMutexLocker lock(&state->mutex);
        return State::answer(state->takeFault(Route::cancel), [&] {
            if (!state->authorized(request))
                return unauthorized();
            const QString id = request.match.captured(1);
            state->deleted.append(id);
            Task *task = state->task(id);
            if (!task)
                return failure(QStringLiteral("Task not found."), 404, QStringLiteral("not_found"));
            task->cancelled = true;
            return success(QJsonObject{{QStringLiteral("taskID"), id}});
        });
    });

    backend.route("GET", QStringLiteral("/files/(.+)"), [state](const Request &request) {
        QMutexLocker lock(&state->mutex);
        return State::answer(state->takeFault(Route::files), [&] {
            const auto it = state->files.constFind(request.match.captured(1));
            if (it == state->files.cend())
                return Response::text("<html>Not Found</html>", 404);
            Response response;
            response.contentType = it->mime;
            response.body = it->bytes;
            if (!it->disposition.isEmpty())
                response.headers.append({"Content-Disposition", it->disposition});
            return response;
        });
    });

    backend.route("GET", QStringLiteral("/country/"), [state](const Request &) {
        QMutexLocker lock(&state->mutex);
        return State::answer(state->takeFault(Route::lookup), [&] { return Response::text(state->lookupCountry); });
    });

    backend.route("POST", QStringLiteral("/api/1/upload"), [state](const Request &) {
        QMutexLocker lock(&state->mutex);
        return State::answer(state->takeFault(Route::imageHost), [&] {
            ++state->imageHostUploads;
            const QString url = QStringLiteral("https://i.cdn.example.test/%1.png").arg(state->imageHostUploads);
            return Response::json(QJsonDocument(QJsonObject{{QStringLiteral("status_code"), 200},
                                                            {QStringLiteral("image"),
                                                             QJsonObject{{QStringLiteral("url"), url}}}})
                                      .toJson(QJsonDocument::Compact));
        });
    });
}

void TaskRoutes::setConfig(const QJsonObject &config)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->config = config;
}

void TaskRoutes::setLocation(const QString &location)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->location = location;
}

void TaskRoutes::setLookupCountry(const QByteArray &text)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->lookupCountry = text;
}

void TaskRoutes::queueScript(const QList<Step> &script)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->queuedScripts.append(script);
}

void TaskRoutes::setDefaultScript(const QList<Step> &script)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->defaultScript = script;
}

void TaskRoutes::setWidgetScript(const QString &widgetID, const QList<Step> &script)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->widgetScripts.insert(widgetID, script);
}

QList<TaskRoutes::Step> TaskRoutes::completedWithFile(const QString &name) const
{
    return completedWith(fileURL(name));
}

void TaskRoutes::publishFile(const QString &name, const QByteArray &bytes, const QByteArray &mime,
                             const QByteArray &contentDisposition)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->files.insert(name, State::File{bytes, mime, contentDisposition});
}

QUrl TaskRoutes::fileURL(const QString &name) const
{
    return fileURLAt(m_backend.baseUrl(), name);
}

void TaskRoutes::addFault(Route route, const Fault &fault)
{
    if (fault.kind == FaultKind::cutBody) {
        static const QMap<Route, QString> paths{{Route::uploads, QStringLiteral("/api/v2/uploads")},
                                                {Route::submit, QStringLiteral("/api/v2/tasks")},
                                                {Route::imageHost, QStringLiteral("/api/1/upload")}};
        if (paths.contains(route))
            m_backend.cutBodies(paths.value(route), fault.stallAfterBytes >= 0 ? fault.stallAfterBytes : 1024,
                                fault.times);
        return;
    }
    QMutexLocker lock(&m_state->mutex);
    m_state->faults[route].append(fault);
}

void TaskRoutes::clearFaults()
{
    m_backend.clearBodyCuts();
    QMutexLocker lock(&m_state->mutex);
    m_state->faults.clear();
}

QList<TaskRoutes::Upload> TaskRoutes::uploads() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->uploads;
}

QList<TaskRoutes::Task> TaskRoutes::tasks() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->tasks;
}

int TaskRoutes::charges() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->charges;
}

QStringList TaskRoutes::deletedTaskIDs() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->deleted;
}

int TaskRoutes::submissions() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->submissions;
}

int TaskRoutes::imageHostUploads() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->imageHostUploads;
}
