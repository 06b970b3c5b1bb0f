#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

// Desktop notifications through the session's notification server (org.freedesktop.Notifications). `post` shows
// one at once and answers the server's id; `clicked` reports the user info of a notification the user clicked.
// A click counts only when it comes from the connection that owns the server's name at that moment and names a
// notification this object posted that the server has not closed yet, so another program on the bus cannot
// forge one. The name's owner is followed through the bus's NameOwnerChanged, so neither a post nor a
// click waits on the bus for it. Servers that read the body as markup get it escaped. `shared()` uses the session bus; tests may make
// their own over another connection name. Main thread only.
class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");

    static DesktopNotifications &shared();
    // Over the session bus connection named `connectionName` (the default one when empty).
    explicit DesktopNotifications(const QString &connectionName = QString(), QObject *parent = nullptr);
    ~DesktopNotifications() override;

    // A button of a notification: `key` comes back in the user info of the click as "action"; `label` is shown.
    struct Action {
        QString key;
        QString label;
    };
    static inline const QString actionKey = QStringLiteral("action");

    // Shows a notification; the whole notification is clickable where the server supports actions, and `actions`
    // add buttons. Answers the server's id, 0 when no server took it (none running, or it did not answer within a
    // second).
    quint32 post(const QString &summary, const QString &body, const QVariantMap &userInfo,
                 const QList<Action> &actions = {});
    // Ids posted here that the server has not reported closed.
    QList<quint32> openIDs() const;

    // The text a server that reads markup shows as `text`.
    static QString escapedBody(const QString &text);

    struct Private; // holds the bus connection; declared here so the signal receiver can reach it

Q_SIGNALS:
    // A click on the notification, or (with "action" set in `userInfo`) on one of its buttons.
    void clicked(const QVariantMap &userInfo);

private:
    std::unique_ptr<Private> d;
};
