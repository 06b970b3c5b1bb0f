#pragma once

#include <QString>

class UserDefaults;

// The settings of the widget services, typed, over the user defaults: the two Ed25519 public keys that catalog
// manifests are verified with, and the addresses of the country lookup and the image host that uploads may use (the service backend's base address is Preferences::serviceBaseURL()). The keys belong to the catalog's publisher and
// ship empty; until they are set no manifest verifies and nothing can be installed. Reads go to the user defaults
// at each call. Any thread.
class WidgetSettings {
public:
    static WidgetSettings &shared();
    explicit WidgetSettings(UserDefaults &defaults);

    // Raw 32-byte Ed25519 public keys written as standard base64 (44 characters). The market key verifies every
    // signature whose key id is not `developerKeyID`; the developer key verifies those whose key id is.
    QString catalogPublicKey() const;
    void setCatalogPublicKey(const QString &base64);
    QString developerPublicKey() const;
    void setDeveloperPublicKey(const QString &base64);

    // The outside services a run's uploads may use. Empty means that step is skipped: no country lookup (the
    // country is "Unknown"), no image host (every input goes to the backend).
    QString countryLookupURL() const; // https address whose "/country/" answers a two-letter code
    void setCountryLookupURL(const QString &url);
    QString imageHostURL() const; // https address of the image host ("/api/1/upload")
    void setImageHostURL(const QString &url);
    QString imageHostDomain() const; // the image host's own domain (its subdomains are not accepted)
    void setImageHostDomain(const QString &domain);
    QString imageHostCDNDomain() const; // the domain (and its subdomains) the image host serves images from
    void setImageHostCDNDomain(const QString &domain);

    static inline const QString developerKeyID = QStringLiteral("tobrel-market-2026-02");

    static QString catalogPublicKeyKey();
    static QString developerPublicKeyKey();
    static QString countryLookupURLKey();
    static QString imageHostURLKey();
    static QString imageHostDomainKey();
    static QString imageHostCDNDomainKey();

private:
    UserDefaults &m_defaults;
};
