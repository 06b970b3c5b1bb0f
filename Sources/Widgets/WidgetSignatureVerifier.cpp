#include "Widgets/WidgetSignatureVerifier.h"

#include "Widgets/WidgetManifest.h"
#include "Widgets/WidgetSettings.h"

#include <openssl/evp.h>

#include <memory>

namespace {

struct PKeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyDeleter>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

constexpr int kPublicKeySize = 32;
constexpr int kSignatureSize = 64;

PKey makePublicKey(const QByteArray &raw)
{
    if (raw.size() != kPublicKeySize)
        return nullptr;
    return PKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char *>(raw.constData()), raw.size()));
}

int base64Digit(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

} // namespace

WidgetSignatureVerifier::WidgetSignatureVerifier(QByteArray marketPublicKey, QByteArray developerPublicKey)
    : m_marketPublicKey(std::move(marketPublicKey))
    , m_developerPublicKey(std::move(developerPublicKey))
{
}

WidgetSignatureVerifier WidgetSignatureVerifier::fromSettings()
{
    const WidgetSettings &settings = WidgetSettings::shared();
    return WidgetSignatureVerifier(decodeBase64(settings.catalogPublicKey()).value_or(QByteArray()),
                                   decodeBase64(settings.developerPublicKey()).value_or(QByteArray()));
}

std::optional<QByteArray> WidgetSignatureVerifier::decodeBase64(const QString &text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    while (padding < text.size() && padding < 3 && text.at(text.size() - 1 - padding) == u'=')
        ++padding;
    if (padding > 2)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size() / 4 * 3);
    quint32 accumulator = 0;
    int bits = 0;
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        const int digit = base64Digit(text.at(i).unicode());
        if (digit < 0)
            return std::nullopt;
        accumulator = (accumulator << 6) | quint32(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.append(char((accumulator >> bits) & 0xFF));
        }
    }
    return bytes;
}

std::optional<QByteArray> WidgetSignatureVerifier::decodeBase64URL(const QString &text)
{
    QString standard = text;
    standard.replace(u'-', u'+').replace(u'_', u'/');
    while (standard.size() % 4 != 0)
        standard.append(u'=');
    return decodeBase64(standard);
}

bool WidgetSignatureVerifier::isValidPublicKey(const QByteArray &publicKey)
{
    return makePublicKey(publicKey) != nullptr;
}

bool WidgetSignatureVerifier::verifyEd25519(const QByteArray &publicKey, const QByteArray &message,
                                            const QByteArray &signature)
{
    if (signature.size() != kSignatureSize)
        return false;
    const PKey key = makePublicKey(publicKey);
    if (!key)
        return false;
    const MdCtx context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Ed25519 verifies in one shot; the Update/Final pair is refused for it.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size())) == 1;
}

std::optional<WidgetSignatureVerifier::Failure> WidgetSignatureVerifier::validate(const WidgetManifest &manifest) const
{
    if (manifest.signature.algorithm != QLatin1String("Ed25519"))
        return Failure::invalidSignature;
    const auto signature = decodeBase64URL(manifest.signature.value);
    if (!signature)
        return Failure::invalidSignature;
    const QByteArray &key =
        manifest.signature.keyID == WidgetSettings::developerKeyID ? m_developerPublicKey : m_marketPublicKey;
    if (!isValidPublicKey(key))
        return Failure::invalidPublicKey;
    const auto message = manifest.unsignedJSON();
    if (!message)
        return Failure::canonicalForm;
    if (!verifyEd25519(key, *message, *signature))
        return Failure::invalidSignature;
    return std::nullopt;
}
