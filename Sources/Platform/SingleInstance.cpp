#include "Platform/SingleInstance.h"

#include "Platform/StandardPaths.h"
#include "Platform/SystemLog.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QByteArray kMagic = QByteArrayLiteral("TOBREL1");
constexpr qint64 kMaxMessage = 4 * 1024 * 1024;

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

} // namespace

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
        const QUrl url(argument);
        if (url.isValid() && url.scheme().size() > 1) {
            result.append(url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : argument);
            continue;
        }
        result.append(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument)));
    }
    return result;
}

bool SingleInstance::forwardToRunningInstance(const QStringList &arguments, int timeoutMs)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    // Hold the launch lock while deciding, so two launches at once cannot both become the first instance.
    if (m_lockFd < 0) {
        const QByteArray lockPath = QFile::encodeName(QFileInfo(path).absolutePath() + QStringLiteral("/instance.lock"));
        m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_lockFd >= 0)
            flock(m_lockFd, LOCK_EX);
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(encode(arguments));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Wait for the acknowledgement, so the running instance has the arguments before this process exits.
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    const bool accepted = socket.readAll().startsWith("OK");
    socket.disconnectFromServer();
    return accepted;
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    // Only reached after a connection attempt failed under the launch lock: the socket file, if any, is stale.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const bool ok = m_server->listen(path);
    if (!ok)
        SystemLog::write(SystemLog::Level::Error, QStringLiteral("Startup"),
                         QStringLiteral("Single-instance socket failed: ") + m_server->errorString());
    else
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    if (m_lockFd >= 0) {
        flock(m_lockFd, LOCK_UN);
        ::close(m_lockFd);
        m_lockFd = -1;
    }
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    const qint64 headerSize = kMagic.size() + qint64(sizeof(quint32));
    QByteArray buffered = socket->property("buffer").toByteArray() + socket->readAll();
    if (buffered.size() > kMaxMessage + headerSize || (buffered.size() >= kMagic.size() && !buffered.startsWith(kMagic))) {
        socket->abort();
        return;
    }
    if (buffered.size() < headerSize) {
        socket->setProperty("buffer", buffered);
        return;
    }
    quint32 length = 0;
    QDataStream header(buffered.mid(kMagic.size(), sizeof(quint32)));
    header >> length;
    if (length > kMaxMessage) {
        socket->abort();
        return;
    }
    if (buffered.size() < headerSize + qint64(length)) {
        socket->setProperty("buffer", buffered);
        return;
    }
    QStringList arguments;
    QDataStream stream(buffered.mid(headerSize, length));
    stream >> arguments;
    socket->setProperty("buffer", QByteArray());
    if (stream.status() != QDataStream::Ok) {
        socket->abort();
        return;
    }
    socket->write("OK");
    socket->flush();
    Q_EMIT argumentsReceived(arguments);
}
