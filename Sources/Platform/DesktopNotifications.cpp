#include "Platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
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

    QString serverOwner() const
    {
        if (!bus.isConnected() || !bus.interface())
            return {};
        const QDBusReply<QString> owner = bus.interface()->serviceOwner(serviceName);
        return owner.isValid() ? owner.value() : QString();
    }

    QStringList serverCapabilities(const QString &owner)
    {
        if (owner != capabilitiesOwner) {
            QDBusMessage call = QDBusMessage::createMethodCall(owner, objectPath, interfaceName,
                                                               QStringLiteral("GetCapabilities"));
            const QDBusReply<QStringList> reply = bus.call(call, QDBus::Block, callTimeoutMs);
            capabilities = reply.isValid() ? reply.value() : QStringList();
            capabilitiesOwner = owner;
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
