#include "Support/TrickleHttpServer.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int tickMs = 100;

} // namespace

TrickleHttpServer::TrickleHttpServer(QByteArray body, qint64 slowBytes, int slowMs, qint64 stallAfter)
    : m_body(std::move(body))
    , m_slowBytes(std::min<qint64>(slowBytes, m_body.size()))
    , m_slowMs(std::max(slowMs, tickMs))
    , m_stallAfter(stallAfter)
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                QByteArray request = socket->property("request").toByteArray() + socket->readAll();
                socket->setProperty("request", request);
                if (socket->property("answered").toBool() || !request.contains("\r\n\r\n"))
                    return;
                socket->setProperty("answered", true);
                static const QRegularExpression range(QStringLiteral("(?i)\\r\\nrange:\\s*bytes=(\\d+)-"));
                const QRegularExpressionMatch found = range.match(QString::fromLatin1(request));
                answer(socket, found.hasMatch() ? std::min<qint64>(found.captured(1).toLongLong(), m_body.size()) : 0);
            });
        }
    });
    listen(QHostAddress::LocalHost);
}

void TrickleHttpServer::answer(QTcpSocket *socket, qint64 from)
{
    QByteArray head = from > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    head += "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: "
        + QByteArray::number(m_body.size() - from) + "\r\n";
    if (from > 0)
        head += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(m_body.size() - 1) + '/'
            + QByteArray::number(m_body.size()) + "\r\n";
    socket->write(head + "\r\n");
    const qint64 perTick = std::max<qint64>(1, m_slowBytes * tickMs / m_slowMs);
    auto *timer = new QTimer(socket);
    timer->setInterval(tickMs);
    auto at = std::make_shared<qint64>(from);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, at, perTick] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        qint64 end = *at < m_slowBytes ? std::min(*at + perTick, m_slowBytes) : m_body.size();
        if (m_stallAfter >= 0)
            end = std::min(end, m_stallAfter);
        if (end > *at) {
            socket->write(m_body.mid(*at, end - *at));
            m_sent += end - *at;
            *at = end;
        }
        if (*at >= m_body.size() || *at == m_stallAfter)
            timer->stop();
    });
    timer->start();
}

QUrl TrickleHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}
