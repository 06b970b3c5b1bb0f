#pragma once

#include "FakeBackend/FakeBackend.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AccountRoutes;

// The widget task endpoints of the fake service, with the state behind them, on the same backend as the account
// and catalog routes:
//
//   GET    /api/v2/tobrel_config          → {"locationBasedUpload", "freeimageKey"}
//   GET    /api/v2/location               → {"location"}
//   POST   /api/v2/uploads (multipart)    → {"url"}: part headers kept, file bytes hashed, not stored
//   POST   /api/v2/tasks                  → a new task; one charge per Idempotency-Key, to the AccountRoutes user
//   GET    /api/v2/tasks/<id>             → the task's scripted answer at the test clock's time
//   DELETE /api/v2/tasks/<id>             → cancels it
//   GET    /files/<name>                  → a result file the test published
//   GET    /country/                      → the country lookup's plain-text code
//   POST   /api/1/upload                  → the image host
//
// Every backend route needs a bearer token AccountRoutes accepts. Each route can be given faults: drop the
// connection before handling, handle then drop (the task is made and charged, the answer is lost), answer a
// status, delay or stall (never answer, or stop part-way through a file), or cut a request's body.
class TaskRoutes {
public:
    enum class Route { config, location, uploads, submit, poll, cancel, files, lookup, imageHost };
    // cutBody: the connection is reset part-way through the request's body (after stallAfterBytes, default 1 KiB);
    // for the routes with one path (uploads, submit, imageHost).
    enum class FaultKind { drop, acceptThenDrop, status, delay, stall, cutBody };
    struct Fault {
        FaultKind kind = FaultKind::status;
        int status = 500;
        QByteArray body;
        int delayMs = 0;
        int stallAfterBytes = -1; // for files: stop after this many bytes; for cutBody: cut after so many
        int times = 1; // how many requests get it; -1: every one
    };

    // One answer of a task's poll script: from `atSeconds` after its creation (test clock) on, until the next.
    struct Step {
        double atSeconds = 0;
        QJsonObject result; // merged over {"taskID", "status": "running"}
    };

    TaskRoutes(FakeBackend &backend, AccountRoutes &accounts, std::function<QDateTime()> clock);

    void setConfig(const QJsonObject &config); // default {"locationBasedUpload": false}
    void setLocation(const QString &location); // default "US"
    void setLookupCountry(const QByteArray &text); // default "US"
    // Answers of the next tasks made, in order; after that, `defaultScript()`.
    void queueScript(const QList<Step> &script);
    void setDefaultScript(const QList<Step> &script);
    // The answers of every task of one widget that no queued script takes.
    void setWidgetScript(const QString &widgetID, const QList<Step> &script);
    // A script that completes at once with one image result served by publishFile.
    QList<Step> completedWithFile(const QString &name) const;

    void publishFile(const QString &name, const QByteArray &bytes, const QByteArray &mime,
                     const QByteArray &contentDisposition = {});
    QUrl fileURL(const QString &name) const;

    void addFault(Route route, const Fault &fault);
    void clearFaults();

    struct Upload {
        QString token;
        QByteArray contentType;
        QByteArray partHead; // the part's headers as sent
        QByteArray fileDigest;
        qint64 size = 0;
    };
    struct Task {
        QString id;
        QString idempotencyKey;
        QJsonObject submission;
        QString token;
        QDateTime createdAt;
        QList<Step> script;
        bool cancelled = false;
        int polls = 0;
    };

    QList<Upload> uploads() const;
    QList<Task> tasks() const;
    int charges() const;
    QStringList deletedTaskIDs() const;
    int submissions() const; // POSTs that reached the handler (resends included)
    int imageHostUploads() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    FakeBackend &m_backend;
};
