#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct WidgetManifest;

// Checks the catalog's Ed25519 signature of a manifest: the algorithm must be "Ed25519", the base64url value must
// decode strictly to the signature bytes, and they must verify over the manifest's canonical unsigned JSON under
// the public key its key id selects (the developer key for WidgetSettings::developerKeyID, the market key for any
// other id). Made with the two raw 32-byte keys; a key of any other length verifies nothing. Any thread.
class WidgetSignatureVerifier {
public:
    enum class Failure {
        invalidSignature, // wrong algorithm, undecodable value, or the signature does not verify
        invalidPublicKey, // the selected key is not a 32-byte Ed25519 key (unset or malformed setting)
        canonicalForm, // the manifest has no canonical form
    };

    WidgetSignatureVerifier(QByteArray marketPublicKey, QByteArray developerPublicKey);
    // The keys from the settings (base64 text); an unset or malformed key becomes empty.
    static WidgetSignatureVerifier fromSettings();

    // Nothing when the signature verifies.
    std::optional<Failure> validate(const WidgetManifest &manifest) const;

    // Strict standard base64: only the alphabet, length a multiple of 4, at most two "=" and only at the end.
    static std::optional<QByteArray> decodeBase64(const QString &text);
    // base64url as the catalog writes it: "-" and "_" become "+" and "/", "=" pads to a multiple of 4, then
    // decodeBase64(). A character outside both alphabets fails.
    static std::optional<QByteArray> decodeBase64URL(const QString &text);

    static bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
    static bool isValidPublicKey(const QByteArray &publicKey);

private:
    QByteArray m_marketPublicKey;
    QByteArray m_developerPublicKey;
};
