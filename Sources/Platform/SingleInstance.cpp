#include "Platform/SingleInstance.h"

#include "Platform/StandardPaths.h"
#include "Platform/SystemLog.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QByteArray kMagic = QByteArrayLiteral("TOBREL1");
const qint64 kHeaderSize = kMagic.size() + qint64(sizeof(quint32));

bool peerIsSameUser(QLocalSocket *socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    const int fd = int(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == geteuid();
}

QByteArray encode(const QStringList &arguments)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << arguments;
    QByteArray message = kMagic;
    QDataStream header(&message, QIODevice::Append);
    header << quint32(payload.size());
    return message + payload;
}

// The size of one argument in a message's QDataStream encoding (a length, then UTF-16).
qint64 encodedSize(const QString &argument)
{
    return qint64(sizeof(quint32)) + 2 * argument.size();
}

} // namespace

QList<QStringList> SingleInstance::messages(const QStringList &arguments)
{
    QList<QStringList> result {QStringList()};
    qint64 size = sizeof(quint32);
    for (const QString &argument : arguments) {
        const qint64 more = encodedSize(argument);
        if (qint64(sizeof(quint32)) + more > maxMessageBytes) {
            SystemLog::write(SystemLog::Level::Error, QStringLiteral("Startup"),
                QStringLiteral("Dropped a launch argument of %1 characters").arg(argument.size()));
            continue;
        }
        if (size + more > maxMessageBytes && !result.constLast().isEmpty()) {
            result.append(QStringList());
            size = sizeof(quint32);
        }
        result.last().append(argument);
        size += more;
    }
    return result;
}

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::socketPath()
{
    const QString folder = StandardPaths::privateTemporaryFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/instance.sock");
}

QStringList SingleInstance::normalizedArguments(const QStringList &arguments, const QString &workingDirectory)
{
    QStringList result;
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        if (argument.startsWith(QLatin1String("tobrel:"), Qt::CaseInsensitive)) {
            result.append(argument);
            continue;
        }
        const QUrl url(argument);
        if (url.isValid() && url.scheme().size() > 1) {
            result.append(url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : argument);
            continue;
        }
        result.append(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument)));
    }
    return result;
}

bool SingleInstance::tryLock()
{
    if (m_lockFd < 0) {
        const QByteArray lockPath
            = QFile::encodeName(QFileInfo(socketPath()).absolutePath() + QStringLiteral("/instance.lock"));
        m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (m_lockFd < 0)
            return false;
    }
    return flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
}

SingleInstance::Role SingleInstance::claimOrForward(const QStringList &arguments, int patienceMs, int attemptMs)
{
    if (socketPath().isEmpty())
        return Role::Running; // no private folder: nothing to share an instance through
    // A running instance takes one small message per connection; a launch with many files sends several, each
    // acknowledged before the next, and a failed one is sent again.
    const QList<QStringList> parts = messages(arguments);
    qsizetype sent = 0;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // The lock is held by a live process only (the kernel drops it when its holder exits), so whoever gets
        // it is the one instance, and whoever does not must leave the socket alone.
        if (tryLock())
            return Role::Running;
        if (m_lockFd < 0) {
            SystemLog::write(SystemLog::Level::Error, QStringLiteral("Startup"),
                QStringLiteral("Instance lock unavailable; running without one"));
            return Role::Running;
        }
        const auto left = [&] { return int(patienceMs - waited.elapsed()); };
        if (left() <= 0)
            return Role::Unanswered;
        while (sent < parts.size() && left() > 0 && forwardOnce(parts.at(sent), qMin(attemptMs, left())))
            ++sent;
        if (sent == parts.size())
            return Role::Forwarded;
        // The running one may still be starting (not listening yet) or busy; a short pause before the next try.
        QThread::msleep(quint64(qBound(0, left(), 200)));
    }
}

bool SingleInstance::forwardOnce(const QStringList &arguments, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const auto left = [&] { return qMax(1, int(timeoutMs - elapsed.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(left()))
        return false;
    // The running instance greets first, so a stopped one never finds these arguments waiting when it resumes,
    // after this launch has already said it gave up.
    QByteArray greeting;
    while (greeting.size() < kMagic.size()) {
        if (!socket.waitForReadyRead(left()) && socket.bytesAvailable() == 0)
            return false;
        greeting += socket.read(kMagic.size() - greeting.size());
    }
    if (greeting != kMagic)
        return false;
    socket.write(encode(arguments));
    if (!socket.waitForBytesWritten(left()))
        return false;
    // Wait for the acknowledgement, so the running instance has the arguments before this process exits.
    QByteArray answer;
    while (answer.size() < 2) {
        if (!socket.waitForReadyRead(left()) && socket.bytesAvailable() == 0)
            return false;
        answer += socket.readAll();
    }
    socket.disconnectFromServer();
    return answer.startsWith("OK");
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    // Only the lock holder gets here: a socket file at the path was left by an instance that no longer runs.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const bool ok = m_server->listen(path);
    if (!ok)
        SystemLog::write(SystemLog::Level::Error, QStringLiteral("Startup"),
                         QStringLiteral("Single-instance socket failed: ") + m_server->errorString());
    else
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    // The buffers of many connections at once are freed into the allocator's heap, which keeps them: handed back to
    // the system a moment after the last connection closed (not at each one, as a busy client closes many).
    m_giveBack = new QTimer(this);
    m_giveBack->setSingleShot(true);
    m_giveBack->setInterval(1000);
    connect(m_giveBack, &QTimer::timeout, this, [this] {
        if (m_connections.isEmpty())
            ::malloc_trim(0);
    });
    return ok;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            SystemLog::write(SystemLog::Level::Error, QStringLiteral("Startup"),
                             QStringLiteral("Refused a connection from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // One small message per connection, within a few seconds: a launch sends its request at once, and a
        // client that holds its connection or announces more holds no memory for long. Few at once: the newest
        // makes room by closing the oldest.
        if (m_connections.size() >= maxConnections)
            close(m_connections.constFirst());
        m_connections.append(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
        socket->setReadBufferSize(kHeaderSize + maxMessageBytes);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(connectionLifetimeMs, socket, [this, socket] { close(socket); });
        socket->write(kMagic);
        socket->flush();
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SingleInstance::close(QLocalSocket *socket)
{
    forget(socket);
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::forget(QLocalSocket *socket)
{
    if (m_connections.removeOne(socket) && m_connections.isEmpty() && m_giveBack)
        m_giveBack->start();
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    // The message waits in the socket's own buffer (at most a header and maxMessageBytes) until it is whole, and is
    // read out only then: no second copy grows beside it while it arrives.
    const auto drop = [this, socket] { close(socket); };
    const QByteArray head = socket->peek(kHeaderSize);
    if (head.size() >= kMagic.size() && !head.startsWith(kMagic))
        return drop();
    if (head.size() < kHeaderSize)
        return;
    quint32 length = 0;
    QDataStream header(head.mid(kMagic.size(), sizeof(quint32)));
    header >> length;
    if (length > maxMessageBytes)
        return drop();
    if (socket->bytesAvailable() < kHeaderSize + qint64(length))
        return;
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const QByteArray message = socket->read(kHeaderSize + qint64(length));
    QStringList arguments;
    QDataStream stream(message.mid(kHeaderSize));
    stream >> arguments;
    if (stream.status() != QDataStream::Ok)
        return drop();
    socket->write("OK");
    socket->flush();
    Q_EMIT argumentsReceived(arguments);
}
