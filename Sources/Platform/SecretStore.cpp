#include "Platform/SecretStore.h"

#include <libsecret/secret.h>

namespace {

// Items are found by these two attributes. The schema name is stored with each item, so another program's item
// with the same service and account is never read or replaced.
const SecretSchema *schema()
{
    static const SecretSchema value = {
        "com.tobrel.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

// A missing session bus or a bus on which nothing provides org.freedesktop.secrets comes back as a D-Bus or
// I/O error; anything the service itself answers (a locked collection, a dismissed prompt) is a secret error.
SecretStore::Status statusOf(GError *error, QString *errorText)
{
    if (errorText)
        *errorText = QString::fromUtf8(error->message);
    const bool unreachable = error->domain == G_DBUS_ERROR ||
                             (error->domain == G_IO_ERROR && error->code != G_IO_ERROR_CANCELLED);
    g_error_free(error);
    return unreachable ? SecretStore::Status::unavailable : SecretStore::Status::failed;
}

class SecretServiceStore final : public SecretStore {
public:
    Status lookup(const QString &service, const QString &account, QByteArray *secret, QString *errorText) override
    {
        GError *error = nullptr;
        const QByteArray serviceName = service.toUtf8();
        const QByteArray accountName = account.toUtf8();
        SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service",
                                                                serviceName.constData(), "account",
                                                                accountName.constData(), nullptr);
        if (error)
            return statusOf(error, errorText);
        if (!value)
            return Status::notFound;
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        if (secret)
            *secret = QByteArray(bytes, qsizetype(length));
        secret_value_unref(value);
        return Status::ok;
    }

    Status store(const QString &service, const QString &account, const QString &label, const QByteArray &secret,
                 QString *errorText) override
    {
        GError *error = nullptr;
        const QByteArray serviceName = service.toUtf8();
        const QByteArray accountName = account.toUtf8();
        const QByteArray labelText = label.toUtf8();
        // The value is copied into the service's non-pageable memory.
        SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
        // Storing under the same attributes replaces the secret of the existing item.
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, labelText.constData(), value, nullptr,
                                          &error, "service", serviceName.constData(), "account",
                                          accountName.constData(), nullptr);
        secret_value_unref(value);
        if (error)
            return statusOf(error, errorText);
        return Status::ok;
    }

    Status remove(const QString &service, const QString &account, QString *errorText) override
    {
        GError *error = nullptr;
        const QByteArray serviceName = service.toUtf8();
        const QByteArray accountName = account.toUtf8();
        const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service",
                                                            serviceName.constData(), "account",
                                                            accountName.constData(), nullptr);
        if (error)
            return statusOf(error, errorText);
        return removed ? Status::ok : Status::notFound;
    }
};

} // namespace

SecretStore &SecretStore::system()
{
    static SecretServiceStore *instance = new SecretServiceStore;
    return *instance;
}
