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
        const int left = int(patienceMs - waited.elapsed());
        if (left <= 0)
            return Role::Unanswered;
        if (forwardOnce(arguments, qMin(attemptMs, left)))
            return Role::Forwarded;
        // The running one may still be starting (not listening yet) or busy; a short pause before the next try.
        QThread::msleep(quint64(qBound(0, int(patienceMs - waited.elapsed()), 200)));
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
        socket->write(kMagic);
        socket->flush();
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
