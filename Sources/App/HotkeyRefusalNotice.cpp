#include "App/HotkeyRefusalNotice.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Platform/HotkeyAvailability.h"
#include "Platform/NotificationCenter.h"
#include "Windows/KeyNames.h"

namespace {

QString named(const char *key, const QString &value)
{
    return LanguageService::tr(key).replace(QLatin1String("%@"), value);
}

QString nameOf(const Hotkey &hotkey)
{
    return KeyNames::hotkeyDisplayString(hotkey.modifiers, hotkey.keyCode);
}

} // namespace

HotkeyRefusalNotice::HotkeyRefusalNotice(Post post, std::function<void()> openPreferences, QObject *parent)
    : QObject(parent)
    , m_post(std::move(post))
    , m_openPreferences(std::move(openPreferences))
{
    NotificationCenter::defaultCenter().addObserver(HotkeyAvailability::didChange, this,
                                                    [this](const Notification &) { availabilityChanged(); });
}

HotkeyRefusalNotice::~HotkeyRefusalNotice()
{
    NotificationCenter::defaultCenter().removeObservers(this);
}

void HotkeyRefusalNotice::availabilityChanged()
{
    const HotkeyAvailability &availability = HotkeyAvailability::shared();
    if (!availability.isRefused() || m_told.contains(availability.hotkey()))
        return;
    const Hotkey hotkey = availability.hotkey();
    m_told.append(hotkey);
    const QString name = nameOf(hotkey);
    const QString summary = availability.state() == HotkeyAvailability::State::notOnKeyboard
        ? named("%@ does not exist on this keyboard", name)
        : named("%@ is taken by another program", name);
    QString body;
    QList<DesktopNotifications::Action> actions;
    if (const std::optional<Hotkey> offer = availability.offer()) {
        body = named("Tobrel cannot use it as its hotkey. Use %@ instead, or choose another in Preferences.",
                     nameOf(*offer));
        actions.append({useOfferAction, named("Use %@", nameOf(*offer))});
    } else {
        body = LanguageService::tr("Tobrel cannot use it as its hotkey. Choose another in Preferences.");
    }
    Logger::warning(QStringLiteral("HotkeyRefusalNotice: told the user that %1 is not available%2")
                        .arg(name, actions.isEmpty() ? QString()
                                                     : QStringLiteral(" and offered %1").arg(nameOf(*availability.offer()))));
    if (m_post)
        m_post(summary, body, {{kindKey, kind}}, actions);
}

bool HotkeyRefusalNotice::handleClick(const QVariantMap &userInfo)
{
    if (userInfo.value(kindKey).toString() != kind)
        return false;
    const HotkeyAvailability &availability = HotkeyAvailability::shared();
    if (userInfo.value(DesktopNotifications::actionKey).toString() == useOfferAction && availability.isRefused() &&
        availability.offer()) {
        const Hotkey offer = *availability.offer();
        Logger::info(QStringLiteral("HotkeyRefusalNotice: using %1 as the hotkey").arg(nameOf(offer)));
        useHotkey(offer);
        return true;
    }
    if (m_openPreferences)
        m_openPreferences();
    return true;
}

void HotkeyRefusalNotice::useHotkey(const Hotkey &hotkey)
{
    Preferences &preferences = Preferences::shared();
    preferences.setCustomHotkeyModifiers(hotkey.modifiers);
    preferences.setCustomHotkeyKeyCode(hotkey.keyCode);
    preferences.setActivationMode(Preferences::ActivationMode::custom);
    NotificationCenter::defaultCenter().post(Preferences::preferencesDidChange);
}
