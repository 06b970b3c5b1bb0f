#include "Support/EndlessHttpServer.h"

#include <QTcpSocket>

EndlessHttpServer::EndlessHttpServer(qint64 declaredLength)
{
    connect(this, &QTcpServer::newConnection, this, [this, declaredLength] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, declaredLength] {
                socket->readAll();
                if (socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
                head += declaredLength >= 0 ? "Content-Length: " + QByteArray::number(declaredLength) + "\r\n\r\n"
                                            : QByteArray("Connection: close\r\n\r\n");
                socket->write(head);
                const auto more = [this, socket] {
                    if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < (1 << 20)) {
                        socket->write(QByteArray(256 * 1024, 'z'));
                        m_sent += 256 * 1024;
                    }
                };
                connect(socket, &QTcpSocket::bytesWritten, socket, more);
                more();
            });
        }
    });
    listen(QHostAddress::LocalHost);
}

QUrl EndlessHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}
