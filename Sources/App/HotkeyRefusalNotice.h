#pragma once

#include "Platform/DesktopNotifications.h"
#include "Platform/KeyboardEventTap.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>

// Tells the user at once when the desktop refuses the hotkey (HotkeyAvailability): a desktop notification that
// names the combination and, where one is free, offers another in one click ("Use Ctrl+Alt+Space"); a click on
// the notification itself opens the settings, which say the same under the hotkey row. One notification per
// refused combination and run. Main thread.
class HotkeyRefusalNotice : public QObject {
    Q_OBJECT
public:
    using Post = std::function<void(const QString &summary, const QString &body, const QVariantMap &userInfo,
                                    const QList<DesktopNotifications::Action> &actions)>;

    static inline const QString kindKey = QStringLiteral("kind");
    static inline const QString kind = QStringLiteral("hotkeyRefused");
    static inline const QString useOfferAction = QStringLiteral("use-offered-hotkey");

    HotkeyRefusalNotice(Post post, std::function<void()> openPreferences, QObject *parent = nullptr);
    ~HotkeyRefusalNotice() override;

    // A click on one of our notifications; true when it was one of this notice's (then it is handled).
    bool handleClick(const QVariantMap &userInfo);

    // Makes `hotkey` the custom shortcut, picks the custom mode and announces the change.
    static void useHotkey(const Hotkey &hotkey);

private:
    void availabilityChanged();

    Post m_post;
    std::function<void()> m_openPreferences;
    QList<Hotkey> m_told;
};
