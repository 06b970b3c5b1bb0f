#pragma once

#include "FakeBackend/FakeBackend.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// An Ed25519 key pair made fresh by OpenSSL for one test: the catalog's signer in the fake service.
class TestSigningKey {
public:
    TestSigningKey();
    ~TestSigningKey();
    TestSigningKey(const TestSigningKey &) = delete;
    TestSigningKey &operator=(const TestSigningKey &) = delete;

    QByteArray publicKey() const; // raw, 32 bytes
    QString publicKeyBase64() const; // standard base64, 44 characters, as the settings hold it
    QByteArray sign(const QByteArray &message) const; // 64 bytes

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The widget catalog of the fake service: GET /api/v2/widgets (the list with pagination) and
// GET /api/v2/widgets/<id> (one manifest, looked up by the raw path segment, percent escapes decoded; a segment
// with a "/" in it names nothing). Answers use the service's envelope {"success", "result"} and failures
// {"success": false, "error": {"message", "code"}}. Manifests are served exactly as published, so a test signs
// them (signedManifest) or tampers with them first. Faults: register a later route on the backend
// (answerList/answerManifest, or FakeBackend::route directly); it wins over these. Other areas of the service
// (accounts, tasks) add their routes to the same backend from files of their own.
class CatalogRoutes {
public:
    static inline const QString marketKeyID = QStringLiteral("tobrel-market-2025-01");
    static inline const QString developerKeyID = QStringLiteral("tobrel-market-2026-02");

    explicit CatalogRoutes(FakeBackend &backend);
    ~CatalogRoutes();

    const TestSigningKey &marketKey() const;
    const TestSigningKey &developerKey() const;

    // A complete manifest that decodes, unsigned ("signature" holds placeholders).
    static QJsonObject sampleManifest(const QString &id, const QString &name = QStringLiteral("Upscale"));
    // The bytes the signer signs, written independently of the client: the manifest without its top-level
    // "signature", members sorted by UTF-16 code units at every depth, compact, "/" and non-ASCII as they are,
    // integral numbers without a fraction.
    static QByteArray canonicalJSON(const QJsonObject &manifest);
    static QString base64url(const QByteArray &bytes); // without padding
    // The manifest with "signature" set by the key that `keyID` selects (the developer key for
    // developerKeyID, the market key otherwise).
    QJsonObject signedManifest(QJsonObject manifest, const QString &keyID = marketKeyID) const;

    void publish(const QJsonObject &manifest);
    void clear();

    // From now on the list, or the manifest of one widget id, is answered with `response`.
    void answerList(const FakeBackend::Response &response);
    void answerManifest(const QString &id, const FakeBackend::Response &response);

    static FakeBackend::Response success(const QJsonValue &result);
    static FakeBackend::Response failure(const QString &message, int status, const QString &code = QString());
    // The widget id of a /api/v2/widgets/<id> request, from the raw target; empty when it names no single segment.
    static QString widgetID(const FakeBackend::Request &request);

private:
    struct State;
    FakeBackend &m_backend;
    std::shared_ptr<State> m_state;
};
