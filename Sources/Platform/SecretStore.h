#pragma once

#include <QByteArray>
#include <QString>

// Secrets kept by the desktop's Secret Service (GNOME Keyring, KWallet…): one item per service and account name,
// in the user's default collection. `SecretStore::system()` is the real store; its calls are synchronous (they wait
// on D-Bus) and may be made from any thread. There is deliberately no fallback: without a Secret Service the calls
// answer `unavailable` and nothing is written anywhere else. Tests substitute a store of their own.
class SecretStore {
public:
    enum class Status {
        ok,
        notFound,    // the service answered, but holds no such item
        unavailable, // no Secret Service could be reached (no session bus, nothing provides it)
        failed,      // the service refused or failed (locked collection, dismissed prompt…)
    };

    static SecretStore &system();

    virtual ~SecretStore() = default;

    // The secret stored for service and account; `secret` is left untouched unless the answer is `ok`.
    virtual Status lookup(const QString &service, const QString &account, QByteArray *secret,
                          QString *errorText = nullptr) = 0;
    // Creates the item, or replaces the secret of the existing one. `label` is what keyring tools show.
    virtual Status store(const QString &service, const QString &account, const QString &label,
                         const QByteArray &secret, QString *errorText = nullptr) = 0;
    // `notFound` when there was nothing to remove.
    virtual Status remove(const QString &service, const QString &account, QString *errorText = nullptr) = 0;
};
