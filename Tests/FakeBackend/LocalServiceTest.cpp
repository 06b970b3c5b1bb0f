#include "FakeBackend/LocalService.h"

#include "Core/Preferences.h"
#include "Platform/UserDefaults.h"
#include "Support/TestEnvironment.h"
#include "Widgets/WidgetRegistry.h"
#include "Widgets/WidgetSettings.h"
#include "Widgets/WidgetSignatureVerifier.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

namespace {

QJsonObject call(QNetworkAccessManager &network, const QByteArray &method, const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(5000);
    QNetworkReply *reply = network.sendCustomRequest(request, method);
    TestEnvironment::waitFor([reply] { return reply->isFinished(); }, 7000);
    const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return body;
}

} // namespace

// What the program reads back from a home the service configured: its address, keys that verify the widgets, the
// catalog's two widgets and the video widget installed, and a session for the token the service always accepts.
TEST(LocalService, ConfiguresAHomeThatTheProgramsOwnReadersAccept)
{
    LocalService service;
    ASSERT_TRUE(service.start());
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("defaults.json"));
    ASSERT_TRUE(service.configure(file, true, true));

    UserDefaults defaults(file);
    EXPECT_EQ(Preferences(defaults).serviceBaseURL(), service.baseUrl().toString());
    WidgetSettings settings(defaults);
    WidgetRegistry registry(defaults);
    ASSERT_EQ(registry.installed().size(), 3);
    const WidgetSignatureVerifier verifier(QByteArray::fromBase64(settings.catalogPublicKey().toLatin1()),
                                           QByteArray::fromBase64(settings.developerPublicKey().toLatin1()));
    for (const WidgetManifest &manifest : registry.installed())
        EXPECT_FALSE(verifier.validate(manifest)) << manifest.id.toStdString();
    EXPECT_TRUE(defaults.data(QStringLiteral("tobrel.auth.session")).contains(LocalService::standingToken.toUtf8()));
    EXPECT_TRUE(service.accounts.isTokenAccepted(LocalService::standingToken));
}

// Faults and the state behind them are reachable over HTTP while the service runs, so a person (or a journey in
// another process) can break a route and count the charges.
TEST(LocalService, ControlRoutesInjectFaultsAndReportCharges)
{
    LocalService service;
    ASSERT_TRUE(service.start());
    QNetworkAccessManager network;
    const QUrl base = service.baseUrl();
    EXPECT_TRUE(call(network, "POST", base.resolved(QUrl(QStringLiteral("/local/fault?route=submit&kind=status&status=503"))))
                    .value(QStringLiteral("success")).toBool());
    EXPECT_FALSE(call(network, "POST", base.resolved(QUrl(QStringLiteral("/local/fault?route=nowhere&kind=drop"))))
                     .value(QStringLiteral("success")).toBool());

    QNetworkRequest submit(base.resolved(QUrl(QStringLiteral("/api/v2/tasks"))));
    submit.setRawHeader("Authorization", "Bearer " + LocalService::standingToken.toUtf8());
    submit.setRawHeader("Idempotency-Key", "K1");
    submit.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray body = R"({"widgetID":"com.tobrel.local.sharpen","expectedCreditCost":1})";
    for (int attempt = 0; attempt < 3; ++attempt) {
        QNetworkReply *reply = network.post(submit, body);
        TestEnvironment::waitFor([reply] { return reply->isFinished(); }, 7000);
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), attempt == 0 ? 503 : 200);
        reply->deleteLater();
    }
    const QJsonObject state = call(network, "GET", base.resolved(QUrl(QStringLiteral("/local/state"))));
    EXPECT_EQ(state.value(QStringLiteral("submissions")).toInt(), 2); // the refused one never reached the service
    EXPECT_EQ(state.value(QStringLiteral("charges")).toInt(), 1); // one key, one charge
    EXPECT_EQ(state.value(QStringLiteral("credits")).toInt(), 99);
}
