#include "Platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcNotifications, "tobrel.notifications")

namespace {
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
constexpr int callTimeoutMs = 1000;
} // namespace

// Receives the server's signals with the message in reach (QDBusContext), so the sender can be checked.
class NotificationSignalReceiver : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    explicit NotificationSignalReceiver(DesktopNotifications::Private *owner)
        : m_owner(owner)
    {
    }

public Q_SLOTS:
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);

private:
    bool fromServer() const;
    DesktopNotifications::Private *m_owner;
};

struct DesktopNotifications::Private {
    DesktopNotifications *q = nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    std::unique_ptr<NotificationSignalReceiver> receiver;
    QHash<quint32, QVariantMap> open; // our ids the server has not closed
    QHash<quint32, QStringList> actionKeys; // the buttons each of them was posted with
    QString capabilitiesOwner; // whose capabilities below are
    QStringList capabilities;

    // The server's name owner, known without a round trip once the first answer came: asked asynchronously at
    // construction and kept current by the bus's NameOwnerChanged. Only a call before that first answer blocks.
    QDBusServiceWatcher *ownerWatcher = nullptr;
    bool ownerKnown = false;
    QString owner;

    void setOwner(const QString &value)
    {
        ownerKnown = true;
        if (value == owner)
            return;
        owner = value;
        if (!owner.isEmpty())
            fetchCapabilities(owner);
    }

    void watchOwner(QObject *context)
    {
        ownerWatcher = new QDBusServiceWatcher(serviceName, bus, QDBusServiceWatcher::WatchForOwnerChange, context);
        QObject::connect(ownerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, context,
                         [this](const QString &, const QString &, const QString &newOwner) { setOwner(newOwner); });
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
        call << serviceName;
        auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs), context);
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, context, [this](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            // A change reported meanwhile is newer than this answer.
            if (ownerKnown)
                return;
            const QDBusPendingReply<QString> reply = *w;
            setOwner(reply.isValid() ? reply.value() : QString());
        });
    }

    QString serverOwner()
    {
        if (ownerKnown || !bus.isConnected() || !bus.interface())
            return owner;
        const QDBusReply<QString> reply = bus.interface()->serviceOwner(serviceName);
        setOwner(reply.isValid() ? reply.value() : QString());
        return owner;
    }

    // Asks a new owner for its capabilities ahead of the first post, without waiting for the answer.
    void fetchCapabilities(const QString &server)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(server, objectPath, interfaceName,
                                                           QStringLiteral("GetCapabilities"));
        auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs), q);
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, q, [this, server](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<QStringList> reply = *w;
            if (reply.isValid() && server == owner && capabilitiesOwner != server) {
                capabilities = reply.value();
                capabilitiesOwner = server;
            }
        });
    }

    QStringList serverCapabilities(const QString &server)
    {
        if (server != capabilitiesOwner) {
            QDBusMessage call = QDBusMessage::createMethodCall(server, objectPath, interfaceName,
                                                               QStringLiteral("GetCapabilities"));
            const QDBusReply<QStringList> reply = bus.call(call, QDBus::Block, callTimeoutMs);
            capabilities = reply.isValid() ? reply.value() : QStringList();
            capabilitiesOwner = server;
        }
        return capabilities;
    }
};

bool NotificationSignalReceiver::fromServer() const
{
    if (!calledFromDBus())
        return false;
    const QString sender = message().service();
    return !sender.isEmpty() && sender == m_owner->serverOwner();
}

void NotificationSignalReceiver::actionInvoked(uint id, const QString &actionKey)
{
    if (!fromServer()) {
        qCWarning(lcNotifications) << "Ignored a notification click from a connection that is not the server";
        return;
    }
    const auto it = m_owner->open.constFind(id);
    if (it == m_owner->open.cend())
        return;
    QVariantMap userInfo = it.value();
    if (actionKey != QLatin1String("default")) {
        if (!m_owner->actionKeys.value(id).contains(actionKey))
            return;
        userInfo.insert(DesktopNotifications::actionKey, actionKey);
    }
    Q_EMIT m_owner->q->clicked(userInfo);
}

void NotificationSignalReceiver::notificationClosed(uint id, uint)
{
    if (fromServer()) {
        m_owner->open.remove(id);
        m_owner->actionKeys.remove(id);
    }
}

DesktopNotifications &DesktopNotifications::shared()
{
    static DesktopNotifications *instance = new DesktopNotifications;
    return *instance;
}

DesktopNotifications::DesktopNotifications(const QString &connectionName, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    if (!connectionName.isEmpty())
        d->bus = QDBusConnection(connectionName);
    d->receiver = std::make_unique<NotificationSignalReceiver>(d.get());
    if (!d->bus.isConnected())
        return;
    d->watchOwner(this);
    // Every sender is let through here and checked in the receiver against the name's current owner.
    d->bus.connect(QString(), objectPath, interfaceName, QStringLiteral("ActionInvoked"), d->receiver.get(),
                   SLOT(actionInvoked(uint, QString)));
    d->bus.connect(QString(), objectPath, interfaceName, QStringLiteral("NotificationClosed"), d->receiver.get(),
                   SLOT(notificationClosed(uint, uint)));
}

DesktopNotifications::~DesktopNotifications() = default;

QString DesktopNotifications::escapedBody(const QString &text)
{
    return text.toHtmlEscaped();
}

quint32 DesktopNotifications::post(const QString &summary, const QString &body, const QVariantMap &userInfo,
                                   const QList<Action> &buttons)
{
    const QString owner = d->serverOwner();
    if (owner.isEmpty()) {
        qCWarning(lcNotifications) << "No notification server on the session bus";
        return 0;
    }
    const QStringList capabilities = d->serverCapabilities(owner);
    const QString shownBody =
        capabilities.contains(QLatin1String("body-markup")) ? escapedBody(body) : body;
    QStringList actions;
    QStringList keys;
    if (capabilities.contains(QLatin1String("actions"))) {
        actions << QStringLiteral("default") << QString();
        for (const Action &button : buttons) {
            if (button.key.isEmpty() || button.key == QLatin1String("default"))
                continue;
            actions << button.key << button.label;
            keys << button.key;
        }
    }
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("tobrel")}};

    QDBusMessage call = QDBusMessage::createMethodCall(owner, objectPath, interfaceName, QStringLiteral("Notify"));
    call << QStringLiteral("Tobrel") << quint32(0) << QString() << summary << shownBody << actions << hints
         << qint32(-1);
    const QDBusReply<quint32> reply = d->bus.call(call, QDBus::Block, callTimeoutMs);
    if (!reply.isValid()) {
        qCWarning(lcNotifications) << "Notification not shown:" << reply.error().message();
        return 0;
    }
    d->open.insert(reply.value(), userInfo);
    d->actionKeys.insert(reply.value(), keys);
    return reply.value();
}

QList<quint32> DesktopNotifications::openIDs() const
{
    return d->open.keys();
}

#include "DesktopNotifications.moc"
