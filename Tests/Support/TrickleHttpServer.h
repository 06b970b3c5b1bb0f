#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

// An HTTP server on 127.0.0.1 that serves one body to every request (a "Range: bytes=N-" from N on), as a slow link
// does: its first `slowBytes` bytes trickle out over `slowMs`, a little every 100 ms, and the rest follows at once.
// With `stallAfter` at 0 or more, each answer stops after that many bytes of the body and the connection stays open
// with nothing more: a stream that stands still.
class TrickleHttpServer : public QTcpServer {
public:
    TrickleHttpServer(QByteArray body, qint64 slowBytes, int slowMs, qint64 stallAfter = -1);

    QUrl url(const QString &path) const;
    // Body bytes handed to the sockets so far, over all connections.
    qint64 sent() const { return m_sent; }

private:
    void answer(class QTcpSocket *socket, qint64 from);

    QByteArray m_body;
    qint64 m_slowBytes = 0;
    int m_slowMs = 0;
    qint64 m_stallAfter = -1;
    qint64 m_sent = 0;
};
