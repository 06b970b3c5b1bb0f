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
        {countryLookupURLKey(), QString()},
        {imageHostURLKey(), QString()},
        {imageHostDomainKey(), QString()},
        {imageHostCDNDomainKey(), QString()},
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

QString WidgetSettings::countryLookupURLKey()
{
    return Preferences::key(".widgets.countryLookupURL");
}

QString WidgetSettings::countryLookupURL() const
{
    return m_defaults.string(countryLookupURLKey()).trimmed();
}

void WidgetSettings::setCountryLookupURL(const QString &value)
{
    m_defaults.setValue(countryLookupURLKey(), value);
}

QString WidgetSettings::imageHostURLKey()
{
    return Preferences::key(".widgets.imageHostURL");
}

QString WidgetSettings::imageHostURL() const
{
    return m_defaults.string(imageHostURLKey()).trimmed();
}

void WidgetSettings::setImageHostURL(const QString &value)
{
    m_defaults.setValue(imageHostURLKey(), value);
}

QString WidgetSettings::imageHostDomainKey()
{
    return Preferences::key(".widgets.imageHostDomain");
}

QString WidgetSettings::imageHostDomain() const
{
    return m_defaults.string(imageHostDomainKey()).trimmed();
}

void WidgetSettings::setImageHostDomain(const QString &value)
{
    m_defaults.setValue(imageHostDomainKey(), value);
}

QString WidgetSettings::imageHostCDNDomainKey()
{
    return Preferences::key(".widgets.imageHostCDNDomain");
}

QString WidgetSettings::imageHostCDNDomain() const
{
    return m_defaults.string(imageHostCDNDomainKey()).trimmed();
}

void WidgetSettings::setImageHostCDNDomain(const QString &value)
{
    m_defaults.setValue(imageHostCDNDomainKey(), value);
}
