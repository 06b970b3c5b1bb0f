#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// Keeps one running Tobrel per user. The first process listens on a socket in the private runtime folder; a later
// launch hands its arguments (files made absolute, tobrel:// URLs as given) to the first one and exits. Only
// connections from the same user are accepted.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Socket path for this user; empty when no private folder exists.
    static QString socketPath();

    // Tries to hand `arguments` to a running instance. True when one took them.
    bool forwardToRunningInstance(const QStringList &arguments, int timeoutMs = 2000);
    // Becomes the running instance. False when the socket cannot be created.
    bool listen();

    // Turns command-line arguments into what the running instance receives: absolute file paths and URLs.
    static QStringList normalizedArguments(const QStringList &arguments, const QString &workingDirectory);

Q_SIGNALS:
    // Arguments of a later launch; an empty list is a plain relaunch.
    void argumentsReceived(const QStringList &arguments);

private:
    void acceptConnection();
    void readFrom(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
    int m_lockFd = -1;
};
