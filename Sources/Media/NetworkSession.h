#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// An ephemeral HTTP client for media downloads: its own QNetworkAccessManager on the media network thread, no cookies
// (none sent, none kept), no response cache, redirects followed only when they stay as safe (never https → http).
// Only http and https URLs are fetched. Completions run on the network thread; callers hop to where they need to be,
// and do no file work there: the network thread serves every remote image, page and service of the process.
// Requests that write their body into a file run on a download thread of their own instead, so a slow or stuck disk
// never holds up the rest. Copies share one session; a request in flight keeps the session alive until it ends.
class NetworkSession {
public:
    struct Request {
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Abort when this long passes without a byte arriving; 0 means the session's request time-out.
        int idleTimeoutMs = 0;
        // Abort when the whole transfer takes longer than this; 0 means the session's resource time-out.
        int totalTimeoutMs = 0;
        // Stop reading, and fail, as soon as the body passes this many bytes (a declared Content-Length above it
        // fails before any byte is read); negative means no limit.
        qint64 maxBytes = -1;
        // When set, the body is written into a new temporary file (temporaryDownloadTemplate) in this folder
        // instead of memory, on the download thread.
        QString downloadFolder;
        // With a download folder: fail, as soon as it is known, when writing the body would leave less than this
        // many bytes free on the folder's disk (a declared Content-Length is judged before any byte is read);
        // negative means no reserve.
        qint64 keepFreeBytes = -1;
    };

    struct Response {
        // Set when the transfer itself failed (no connection, time-out, unsupported URL, too large).
        QString errorText;
        bool timedOut = false;
        bool tooLarge = false;
        // The disk would have kept less than the request's keepFreeBytes.
        bool diskFull = false;
        // The HTTP status of the final response; 0 when there was none.
        int status = 0;
        QByteArray data;
        // The temporary file holding the body when the request named a download folder; the receiver moves or
        // removes it. Empty after a failure (the partial file is removed).
        QString filePath;

        bool isSuccess() const { return errorText.isEmpty() && status >= 200 && status < 300; }
    };

    // requestTimeoutMs: the idle time-out of each request; resourceTimeoutMs: the most a whole transfer may take.
    NetworkSession(int requestTimeoutMs, int resourceTimeoutMs);
    ~NetworkSession();

    void get(const Request &request, std::function<void(Response)> completion);

    // The name of a download's temporary file, ".tobrel-partial-XXXXXX.download" (the X six random letters or
    // digits): a shape no user gives a file of their own, so a launch can remove those a killed process left.
    static QString temporaryDownloadTemplate();
    // Whether `fileName` has exactly that shape.
    static bool isTemporaryDownloadName(const QString &fileName);

    static QString timeoutDescription() { return QStringLiteral("The request timed out."); }
    static QString diskFullDescription() { return QStringLiteral("There is not enough free disk space."); }

private:
    struct Private;
    struct Transfer;
    std::shared_ptr<Private> d;
};
