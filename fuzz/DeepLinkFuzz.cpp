// A tobrel:// link as the browser hands it over, read against a waiting sign-in: only a link to auth/callback whose
// query names the waiting one's state yields a code or an error.
#include "Account/AuthManager.h"
#include "FuzzSupport.h"


TOBREL_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    static const QString state = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    for (const QString &link : {text, QStringLiteral("tobrel://auth/callback?") + text}) {
        const QUrl url(link, QUrl::StrictMode);
        using Kind = AuthManager::CallbackReading::Kind;
        if (AuthManager::readCallback(url, std::nullopt).kind > Kind::expired)
            abort(); // nothing waits, nothing goes through
        const AuthManager::CallbackReading reading = AuthManager::readCallback(url, state);
        if (reading.kind == Kind::code || reading.kind == Kind::error) {
            if (url.host() != QLatin1String("auth") || url.path() != QLatin1String("/callback") || !url.hasQuery())
                abort();
        }
        if (reading.kind == Kind::code && reading.text.isEmpty())
            abort();
    }
    return 0;
}
