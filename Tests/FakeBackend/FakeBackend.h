#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QThread;

// A stand-in for the Tobrel service on 127.0.0.1: a small HTTP/1.1 server on a thread of its own. Tests register
// routes (method + anchored path pattern) and read back what was asked. A route registered later wins over an
// earlier one for the same request, so a test can replace a normal answer by a fault. Each area of the service
// adds its routes in a file of its own (see CatalogRoutes, AccountRoutes…).
class FakeBackend {
public:
    struct Request {
        QByteArray method;
        QString path; // decoded, without the query
        QByteArray target; // the request target as sent, still percent-encoded
        QUrlQuery query;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body; // for a streamed body only its first bytes (the part headers of an upload)
        QRegularExpressionMatch match; // captures of the route's pattern
        qint64 bodySize = 0;
        // Bodies larger than streamedBodyThreshold() are not kept: they are hashed as they arrive. The digest
        // (SHA-256) covers the file part of a multipart body (between its part headers and the closing
        // boundary), else the whole body.
        bool bodyStreamed = false;
        QByteArray bodyDigest;
    };

    struct Response {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;           // wait before answering
        bool dropConnection = false; // close without any answer
        int stallAfterBytes = -1;  // send this much of the body, then hang until the client gives up

        static Response json(const QByteArray &body, int status = 200);
        static Response text(const QByteArray &body, int status = 200);
    };

    using Handler = std::function<Response(const Request &)>;

    FakeBackend();
    ~FakeBackend();

    // Listens on 127.0.0.1, on the given port or (0) one the system picks.
    bool start(quint16 port = 0);
    // Stops serving and waits for the server thread; routes that live beside the backend may be destroyed after.
    void stop();
    QUrl baseUrl() const; // "http://127.0.0.1:PORT"
    quint16 port() const;

    void route(const QByteArray &method, const QString &pathPattern, Handler handler);

    // Bodies above this size are hashed as they arrive instead of being held (default 1 MiB).
    void setStreamedBodyThreshold(qint64 bytes);
    qint64 streamedBodyThreshold() const;

    // Resets the connection of the next `times` requests (-1: every one) to `path` once `afterBytes` of their body
    // have arrived and more is on its way: the network dropping in the middle of an upload. Such a request never
    // reaches a route; cutBodyCount() counts them.
    void cutBodies(const QString &path, qint64 afterBytes, int times = 1);
    int cutBodyCount() const;
    void clearBodyCuts();

    QList<Request> requests() const;
    int requestCount(const QByteArray &method, const QString &path) const;
    void clearRequests();

    // Called on the server thread.
    Response handle(Request request);

private:
    struct Route {
        QByteArray method;
        QRegularExpression pattern;
        Handler handler;
    };
    struct Server;
    struct BodyCut {
        QString path;
        qint64 afterBytes = 0;
        int times = 1;
    };
    // The byte count after which a request's body is cut, if a cut applies to it (one use taken).
    std::optional<qint64> takeBodyCut(const QString &path);
    void countCutBody();

    mutable QMutex m_mutex;
    QList<Route> m_routes;
    QList<Request> m_requests;
    QList<BodyCut> m_bodyCuts;
    int m_cutBodies = 0;
    std::unique_ptr<QThread> m_thread;
    Server *m_server = nullptr;
    quint16 m_port = 0;
    qint64 m_streamedBodyThreshold = 1024 * 1024;
};
