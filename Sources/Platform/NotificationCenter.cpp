#include "Platform/NotificationCenter.h"

#include "Platform/Dispatch.h"

#include <QMutexLocker>

#include <vector>

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString &name, QObject *context, Handler handler,
                                                          const QObject *sender)
{
    QMutexLocker lock(&m_mutex);
    const Token token = m_nextToken++;
    m_entries[token] = Entry{name, QPointer<QObject>(context), context != nullptr, sender, std::move(handler)};
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    QMutexLocker lock(&m_mutex);
    m_entries.erase(token);
}

void NotificationCenter::removeObservers(const QObject *context)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.hasContext && it->second.context.data() == context)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

void NotificationCenter::post(const QString &name, QObject *object, const QVariantMap &userInfo)
{
    Notification notification{name, QPointer<QObject>(object), userInfo};
    if (Dispatch::isMainThread())
        deliver(notification);
    else
        Dispatch::main([this, notification] { deliver(notification); });
}

void NotificationCenter::deliver(const Notification &notification)
{
    // Copy the matching handlers first: a handler may add or remove observers while it runs.
    std::vector<std::pair<Token, Handler>> matching;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            Entry &entry = it->second;
            if (entry.hasContext && !entry.context) {
                it = m_entries.erase(it);
                continue;
            }
            if (entry.name == notification.name && (!entry.sender || entry.sender == notification.object.data()))
                matching.emplace_back(it->first, entry.handler);
            ++it;
        }
    }
    for (auto &[token, handler] : matching) {
        {
            QMutexLocker lock(&m_mutex);
            auto it = m_entries.find(token);
            if (it == m_entries.end() || (it->second.hasContext && !it->second.context))
                continue;
        }
        handler(notification);
    }
}
