#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>

// One notification: a name, the object that posted it (may be empty) and optional details.
struct Notification {
    QString name;
    QPointer<QObject> object;
    QVariantMap userInfo;
};

// The process-wide broadcast channel between subsystems, addressed by string names such as
// "Preferences.preferencesDidChange". Observers always run on the main thread: a post from the main thread
// delivers before post() returns, a post from another thread is delivered at the next turn of the main loop.
// An observer registered with a context object is removed when that object is destroyed.
class NotificationCenter {
public:
    using Token = quint64;
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    // `sender` filters by posting object; null accepts every poster.
    Token addObserver(const QString &name, QObject *context, Handler handler, const QObject *sender = nullptr);
    void removeObserver(Token token);
    void removeObservers(const QObject *context);

    void post(const QString &name, QObject *object = nullptr, const QVariantMap &userInfo = {});

private:
    NotificationCenter() = default;
    void deliver(const Notification &notification);

    struct Entry {
        QString name;
        QPointer<QObject> context;
        bool hasContext = false;
        const QObject *sender = nullptr;
        Handler handler;
    };
    QMutex m_mutex;
    std::map<Token, Entry> m_entries;
    Token m_nextToken = 1;
};
