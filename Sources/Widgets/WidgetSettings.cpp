#include "Widgets/WidgetSettings.h"

#include "Core/Preferences.h"
#include "Platform/UserDefaults.h"

WidgetSettings &WidgetSettings::shared()
{
    static WidgetSettings instance(UserDefaults::standard());
    return instance;
}

WidgetSettings::WidgetSettings(UserDefaults &defaults)
    : m_defaults(defaults)
{
    m_defaults.registerDefaults({
        {catalogPublicKeyKey(), QString()},
        {developerPublicKeyKey(), QString()},
    });
}

QString WidgetSettings::catalogPublicKeyKey()
{
    return Preferences::key(".widgets.catalogPublicKey");
}

QString WidgetSettings::developerPublicKeyKey()
{
    return Preferences::key(".widgets.developerPublicKey");
}

QString WidgetSettings::catalogPublicKey() const
{
    return m_defaults.string(catalogPublicKeyKey()).trimmed();
}

void WidgetSettings::setCatalogPublicKey(const QString &base64)
{
    m_defaults.setValue(catalogPublicKeyKey(), base64);
}

QString WidgetSettings::developerPublicKey() const
{
    return m_defaults.string(developerPublicKeyKey()).trimmed();
}

void WidgetSettings::setDeveloperPublicKey(const QString &base64)
{
    m_defaults.setValue(developerPublicKeyKey(), base64);
}
