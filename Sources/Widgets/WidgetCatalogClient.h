#pragma once

#include "Widgets/WidgetManifest.h"
#include "Widgets/WidgetSignatureVerifier.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QObject;

// Why a catalog request failed. `widget` carries one of the WidgetError cases; the others carry what went wrong
// underneath. errorDescription() is the text shown to the user, translated when it is asked for.
class WidgetCatalogError {
public:
    enum class Kind {
        widget, // WidgetError: unavailable, invalidManifest or invalidSignature
        network, // the request did not complete: refused, offline, timed out…
        decoding, // the body is not the expected JSON
        publicKey, // the key the signature selects is not configured or malformed
    };

    static WidgetCatalogError widgetError(WidgetError error);
    static WidgetCatalogError networkError(QNetworkReply::NetworkError error, bool timedOut, const QString &detail);
    static WidgetCatalogError decodingError(const QString &detail);
    static WidgetCatalogError publicKeyError();

    Kind kind() const { return m_kind; }
    std::optional<WidgetError> widget() const { return m_widget; }
    QNetworkReply::NetworkError network() const { return m_network; }
    bool timedOut() const { return m_timedOut; }
    QString detail() const { return m_detail; } // for the log, never shown
    QString errorDescription() const;

private:
    Kind m_kind = Kind::widget;
    std::optional<WidgetError> m_widget;
    QNetworkReply::NetworkError m_network = QNetworkReply::NoError;
    bool m_timedOut = false;
    QString m_detail;
};

// Exactly one of value and error is set.
template <typename T> struct WidgetCatalogResult {
    std::optional<T> value;
    std::optional<WidgetCatalogError> error;
    bool ok() const { return value.has_value(); }
};

// Reads the service backend's public widget catalog: the list of published widgets (for browsing; not verified)
// and single manifests, which are returned only after their Ed25519 signature verifies. `shared()` takes the
// backend address and the keys from WidgetSettings when it is first used. Requests carry no authorization, skip
// any cache and give up after 8 s without progress. Call from any thread; every completion runs exactly once, on
// the main thread, never on the caller's stack. A reply that arrives after the client is gone is dropped.
class WidgetCatalogClient {
public:
    struct Configuration {
        QString serviceBaseURL; // "https://host[/prefix]"
        QByteArray marketPublicKey; // raw 32 bytes
        QByteArray developerPublicKey; // raw 32 bytes
        int timeoutMs = 8000;
    };

    // The most an answer may hold; a larger one is not read on and fails as unreadable.
    static constexpr qint64 maximumAnswerBytes = 16 * 1024 * 1024;

    static WidgetCatalogClient &shared();
    explicit WidgetCatalogClient(Configuration configuration);
    ~WidgetCatalogClient();

    using ListCompletion = std::function<void(WidgetCatalogResult<QList<WidgetManifest>>)>;
    using ManifestCompletion = std::function<void(WidgetCatalogResult<WidgetManifest>)>;

    void fetchAll(ListCompletion completion);
    void fetch(const QString &widgetID, ManifestCompletion completion);

    // "<base>/api/v2/widgets"; empty when the base address is not an http(s) URL with a host.
    QUrl baseURL() const { return m_baseURL; }
    // The catalog address of one widget: its id percent-encoded as a single path segment, so an id from the
    // unverified list cannot reach another path or add a query. Empty for an id that cannot name a segment.
    QUrl manifestURL(const QString &widgetID) const;

    // The reply handling, separate from the transport.
    static WidgetCatalogResult<QList<WidgetManifest>> parseList(const QByteArray &body);
    WidgetCatalogResult<WidgetManifest> parseManifest(const QByteArray &body) const;

private:
    using ReplyHandler = std::function<void(QNetworkReply *)>;
    void get(const QUrl &url, ReplyHandler handler);
    static std::optional<WidgetCatalogError> transportFailure(QNetworkReply *reply);

    QUrl m_baseURL;
    WidgetSignatureVerifier m_verifier;
    int m_timeoutMs = 8000;
    std::unique_ptr<QObject> m_context; // lives on the main thread; owns the network manager
    QNetworkAccessManager *m_network = nullptr;
};
