#pragma once

#include <QString>

class UserDefaults;

// The settings of the widget services, typed, over the user defaults: the two Ed25519 public keys that catalog
// manifests are verified with (the service backend's base address is Preferences::serviceBaseURL()). The keys belong to the catalog's publisher and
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

    static inline const QString developerKeyID = QStringLiteral("tobrel-market-2026-02");

    static QString catalogPublicKeyKey();
    static QString developerPublicKeyKey();

private:
    UserDefaults &m_defaults;
};
