#include "Widgets/WidgetManifest.h"
#include "Widgets/WidgetSignatureVerifier.h"

#include "FakeBackend/CatalogRoutes.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using Failure = WidgetSignatureVerifier::Failure;

class WidgetSignatureCheck : public ::testing::Test {
protected:
    FakeBackend backend; // not started: only the catalog's keys and signer are used here
    CatalogRoutes catalog {backend};
    WidgetSignatureVerifier verifier {catalog.marketKey().publicKey(), catalog.developerKey().publicKey()};

    static WidgetManifest decode(const QJsonObject &object)
    {
        auto manifest = WidgetManifest::fromJSON(QJsonDocument(object).toJson());
        EXPECT_TRUE(manifest);
        return manifest.value_or(WidgetManifest());
    }

    WidgetManifest signedSample(const QString &keyID = CatalogRoutes::marketKeyID) const
    {
        return decode(catalog.signedManifest(CatalogRoutes::sampleManifest(QStringLiteral("w")), keyID));
    }
};

QByteArray fromHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(Ed25519, VerifiesTheReferenceVectorsAndNothingElse)
{
    // RFC 8032, section 7.1, tests 1 and 2.
    const QByteArray key1 = fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray sig1 = fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33b"
                                    "acc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    const QByteArray key2 = fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    EXPECT_TRUE(WidgetSignatureVerifier::verifyEd25519(key1, QByteArray(), sig1));
    EXPECT_TRUE(
        WidgetSignatureVerifier::verifyEd25519(key2, fromHex("72"),
                                               fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb37622"
                                                       "23ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302a"
                                                       "eeb00d291612bb0c00")));
    EXPECT_FALSE(WidgetSignatureVerifier::verifyEd25519(key1, QByteArray("x"), sig1));
    EXPECT_FALSE(WidgetSignatureVerifier::verifyEd25519(key2, QByteArray(), sig1));
    EXPECT_FALSE(WidgetSignatureVerifier::verifyEd25519(key1, QByteArray(), sig1.left(63)));
    EXPECT_FALSE(WidgetSignatureVerifier::verifyEd25519(key1.left(31), QByteArray(), sig1));
    EXPECT_FALSE(WidgetSignatureVerifier::isValidPublicKey(QByteArray()));
}

TEST(Base64, StrictDecoding)
{
    EXPECT_EQ(WidgetSignatureVerifier::decodeBase64(QStringLiteral("aGk=")), QByteArray("hi"));
    EXPECT_EQ(WidgetSignatureVerifier::decodeBase64(QStringLiteral("aGk/")), QByteArray::fromBase64("aGk/"));
    EXPECT_EQ(WidgetSignatureVerifier::decodeBase64URL(QStringLiteral("aGk")), QByteArray("hi"));
    EXPECT_EQ(WidgetSignatureVerifier::decodeBase64URL(QStringLiteral("_-8")), QByteArray::fromBase64("/+8="));
    for (const char *bad : {"aGk", "aG k=", "aGk=\n", "a=Gk", "aG==k===", "aGk*", "aGk===="})
        EXPECT_FALSE(WidgetSignatureVerifier::decodeBase64(QString::fromLatin1(bad))) << bad;
    for (const char *bad : {"aG k", "aGk.", "a", "aGk\t", "aGk%3D"})
        EXPECT_FALSE(WidgetSignatureVerifier::decodeBase64URL(QString::fromLatin1(bad))) << bad;
}

TEST_F(WidgetSignatureCheck, SignaturesMadeByEitherKeyVerify)
{
    EXPECT_EQ(verifier.validate(signedSample()), std::nullopt);
    EXPECT_EQ(verifier.validate(signedSample(CatalogRoutes::developerKeyID)), std::nullopt);
    // Any key id but the developer one selects the market key, one that differs only in letter case included.
    for (const char *keyID : {"", "another-key", "TOBREL-MARKET-2026-02"})
        EXPECT_EQ(verifier.validate(signedSample(QString::fromLatin1(keyID))), std::nullopt) << keyID;

    // The signature value is not part of the signed bytes; its padding and the standard alphabet also decode.
    WidgetManifest manifest = signedSample();
    ASSERT_EQ(manifest.signature.value.size(), 86);
    manifest.signature.value += QStringLiteral("==");
    EXPECT_EQ(verifier.validate(manifest), std::nullopt);
    manifest.signature.value.replace(u'-', u'+').replace(u'_', u'/');
    EXPECT_EQ(verifier.validate(manifest), std::nullopt);
}

TEST_F(WidgetSignatureCheck, EveryTamperedFieldFails)
{
    // The published manifest gains members the model reads, and is then changed in one place after signing.
    QJsonObject published = CatalogRoutes::sampleManifest(QStringLiteral("w"));
    const QJsonObject signedObject = catalog.signedManifest(published);
    struct Row {
        const char *name;
        std::function<void(WidgetManifest &)> tamper;
    };
    const Row rows[] = {
        {"schemaVersion", [](WidgetManifest &m) { m.schemaVersion = 2; }},
        {"id", [](WidgetManifest &m) { m.id += u'x'; }},
        {"version", [](WidgetManifest &m) { m.version = QStringLiteral("1.2.1"); }},
        {"name", [](WidgetManifest &m) { m.name += u' '; }},
        {"summary", [](WidgetManifest &m) { m.summary.clear(); }},
        {"author", [](WidgetManifest &m) { m.author = QStringLiteral("Someone"); }},
        {"iconURL changed", [](WidgetManifest &m) { m.iconURL = QStringLiteral("https://evil.example/i.png"); }},
        {"iconURL removed", [](WidgetManifest &m) { m.iconURL.reset(); }},
        {"official", [](WidgetManifest &m) { m.official = !m.official; }},
        {"execution", [](WidgetManifest &m) { m.execution.mode = QStringLiteral("local"); }},
        {"command removed", [](WidgetManifest &m) { m.commands.clear(); }},
        {"command taskType", [](WidgetManifest &m) { m.commands[0].taskType = QStringLiteral("image.other.v1"); }},
        {"command inputTypes", [](WidgetManifest &m) { m.commands[0].inputTypes.append(QStringLiteral("video")); }},
        {"command outputs", [](WidgetManifest &m) { m.commands[0].outputs = {QStringLiteral("text")}; }},
        {"command showResultURL", [](WidgetManifest &m) { m.commands[0].showResultURL.reset(); }},
        {"command requiresUpload", [](WidgetManifest &m) { m.commands[0].requiresUpload = false; }},
        {"command parameter",
         [](WidgetManifest &m) {
             m.commands[0].parameterSchema.insert(QStringLiteral("extra"), JSONValue::fromNumber(1));
         }},
        {"privacy uploadsMedia", [](WidgetManifest &m) { m.privacy.uploadsMedia = false; }},
        {"privacy notice", [](WidgetManifest &m) { m.privacy.notice = QStringLiteral("Nothing is uploaded."); }},
        {"minimumTobrelVersion", [](WidgetManifest &m) { m.minimumTobrelVersion = QStringLiteral("0.1"); }},
        {"updatedAt", [](WidgetManifest &m) { m.updatedAt = QStringLiteral("2027-01-01T00:00:00Z"); }},
        {"localized name",
         [](WidgetManifest &m) { (*m.localizations)[QStringLiteral("zh-Hans")].name = QStringLiteral("免费"); }},
        {"localizations removed", [](WidgetManifest &m) { m.localizations.reset(); }},
        {"creditCost lowered", [](WidgetManifest &m) { m.creditCost = 0; }},
        {"creditCost removed", [](WidgetManifest &m) { m.creditCost.reset(); }},
    };
    const WidgetManifest original = decode(signedObject);
    ASSERT_EQ(verifier.validate(original), std::nullopt);
    for (const Row &row : rows) {
        WidgetManifest manifest = original;
        row.tamper(manifest);
        ASSERT_NE(manifest, original) << row.name;
        EXPECT_EQ(verifier.validate(manifest), Failure::invalidSignature) << row.name;
    }
}

TEST_F(WidgetSignatureCheck, WrongKeyAlgorithmOrEncodingFails)
{
    // Signed by the market key but labelled with the developer key id, and the other way round.
    WidgetManifest manifest = signedSample();
    manifest.signature.keyID = CatalogRoutes::developerKeyID;
    EXPECT_EQ(verifier.validate(manifest), Failure::invalidSignature);
    manifest = signedSample(CatalogRoutes::developerKeyID);
    manifest.signature.keyID = CatalogRoutes::marketKeyID;
    EXPECT_EQ(verifier.validate(manifest), Failure::invalidSignature);

    for (const char *algorithm : {"ed25519", "Ed448", "", "Ed25519 "}) {
        manifest = signedSample();
        manifest.signature.algorithm = QString::fromLatin1(algorithm);
        EXPECT_EQ(verifier.validate(manifest), Failure::invalidSignature) << algorithm;
    }

    const QString value = signedSample().signature.value;
    const QString badValues[] = {
        value.left(40) + u' ' + value.mid(41), // a space
        value.left(40) + u'*' + value.mid(41), // outside both alphabets
        value.left(40) + u'=' + value.mid(41), // padding in the middle
        value + u'\n', // a trailing line break
        value.left(85), // 85 characters: not 64 bytes
        value + QStringLiteral("AA"), // 66 bytes
        value.left(43), // 32 bytes
        QString(),
    };
    for (const QString &bad : badValues) {
        manifest = signedSample();
        manifest.signature.value = bad;
        EXPECT_EQ(verifier.validate(manifest), Failure::invalidSignature) << bad.toStdString();
    }
    // One flipped signature byte.
    manifest = signedSample();
    QByteArray bytes = *WidgetSignatureVerifier::decodeBase64URL(manifest.signature.value);
    bytes[10] = char(bytes[10] ^ 0x01);
    manifest.signature.value = CatalogRoutes::base64url(bytes);
    EXPECT_EQ(verifier.validate(manifest), Failure::invalidSignature);
}

TEST_F(WidgetSignatureCheck, UnsetKeysVerifyNothing)
{
    const WidgetSignatureVerifier unset {QByteArray(), QByteArray()};
    EXPECT_EQ(unset.validate(signedSample()), Failure::invalidPublicKey);
    EXPECT_EQ(unset.validate(signedSample(CatalogRoutes::developerKeyID)), Failure::invalidPublicKey);
    // The settings ship without keys.
    EXPECT_EQ(WidgetSignatureVerifier::fromSettings().validate(signedSample()), Failure::invalidPublicKey);
    const WidgetSignatureVerifier shortKey {catalog.marketKey().publicKey().left(31), QByteArray()};
    EXPECT_EQ(shortKey.validate(signedSample()), Failure::invalidPublicKey);
}
