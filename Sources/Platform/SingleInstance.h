#pragma once

#include <QObject>
#include <QList>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QTimer;

// Keeps one running Tobrel per user. The instance lock in the private runtime folder decides: the process holding
// it is the running instance, for as long as it lives, and listens on a socket next to it. A later launch hands its
// arguments (files made absolute, tobrel: links as given) to that one and exits; when it does not answer (stopped,
// busy, out of file descriptors) the launch keeps trying for a while and then gives up, never taking the socket
// of a live instance. Only connections from the same user are accepted, each for one message of at most
// maxMessageBytes within connectionLifetimeMs; a launch with more arguments than fit sends several. What all
// connections hold together is bounded: at most maxConnections at once (one more closes the oldest), each holding at
// most its one message, and the memory goes back to the system once the last of them has closed.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Socket path for this user; empty when no private folder exists.
    static QString socketPath();

    enum class Role {
        Running, // this process holds the lock: call listen() once the application object exists
        Forwarded, // the running instance took the arguments
        Unanswered, // an instance holds the lock but did not take them in time
    };

    // Takes the instance lock, or else hands `arguments` to the instance holding it: each attempt waits up to
    // `attemptMs` for an answer, and attempts go on until `patienceMs` has passed.
    Role claimOrForward(const QStringList &arguments, int patienceMs = 6000, int attemptMs = 2000);
    // Listens for later launches; only after claimOrForward() answered Running. A socket file found there was
    // left by an instance that is gone, and is replaced. False when the socket cannot be created.
    bool listen();

    // Turns command-line arguments into what the running instance receives: absolute file paths, and URLs as given
    // (anything in the tobrel: scheme is passed on untouched, malformed or not: it is never a file).
    static QStringList normalizedArguments(const QStringList &arguments, const QString &workingDirectory);

    // The arguments of one launch as the messages it sends, in order, each within maxMessageBytes (an argument
    // that alone does not fit is dropped); one empty message for none.
    static QList<QStringList> messages(const QStringList &arguments);

    // A forwarded request is small: a message announcing more closes its connection at once.
    static constexpr qint64 maxMessageBytes = 256 * 1024;
    // Every connection is closed this long after it was accepted, answered or not.
    static constexpr int connectionLifetimeMs = 5000;
    // Connections open at once. A launch is answered within milliseconds, so a new connection that finds them all
    // taken closes the oldest: a client holding many can never keep a launch out for long.
    static constexpr int maxConnections = 8;

Q_SIGNALS:
    // Arguments of a later launch; an empty list is a plain relaunch.
    void argumentsReceived(const QStringList &arguments);

private:
    bool tryLock();
    bool forwardOnce(const QStringList &arguments, int timeoutMs);
    void acceptConnection();
    void readFrom(QLocalSocket *socket);
    void close(QLocalSocket *socket);
    void forget(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
    QList<QLocalSocket *> m_connections; // oldest first
    QTimer *m_giveBack = nullptr;
    int m_lockFd = -1;
};
