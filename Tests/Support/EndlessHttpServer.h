#pragma once

#include <QTcpServer>
#include <QUrl>

// An HTTP server on 127.0.0.1 that answers every request with a 200 whose body never ends: it sends as fast as the
// client reads. With `declaredLength`, the answer declares that Content-Length (and still never stops).
class EndlessHttpServer : public QTcpServer {
public:
    explicit EndlessHttpServer(qint64 declaredLength = -1);

    QUrl url(const QString &path) const;
    // Body bytes handed to the sockets so far, over all connections.
    qint64 sent() const { return m_sent; }

private:
    qint64 m_sent = 0;
};
