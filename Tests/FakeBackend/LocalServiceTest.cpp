#include "FakeBackend/LocalService.h"

#include "Core/Preferences.h"
#include "Platform/UserDefaults.h"
#include "Support/TestEnvironment.h"
#include "Widgets/WidgetRegistry.h"
#include "Widgets/WidgetSettings.h"
#include "Widgets/WidgetSignatureVerifier.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

namespace {

struct Answer {
    int status = 0;
    QByteArray type;
    QByteArray body;
};

Answer send(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &method,
            const QByteArray &body = {})
{
    request.setTransferTimeout(5000);
    request.setRawHeader("Authorization", "Bearer " + LocalService::standingToken.toUtf8());
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    TestEnvironment::waitFor([reply] { return reply->isFinished(); }, 7000);
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
    reply->deleteLater();
    return answer;
}

QJsonObject call(QNetworkAccessManager &network, const QByteArray &method, const QUrl &url)
{
    return QJsonDocument::fromJson(send(network, QNetworkRequest(url), method).body).object();
}

} // namespace

// What the program reads back from a home the service configured: its address, keys that verify the widgets, the
// catalog's two widgets, Steady and Palette installed, and a session for the token the service always accepts.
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
    ASSERT_EQ(registry.installed().size(), 4);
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

// Every widget the service lists, in its catalog or installed by configure, runs to a result whose files the
// service serves. (The video widget had no script of its own, and the default one named a file on port 0: the
// program said "Could not connect to the server." for a run the service had charged.)
TEST(LocalService, EveryWidgetItListsCompletesWithResultsItServes)
{
    LocalService service;
    ASSERT_TRUE(service.start());
    service.setTaskSeconds(0);
    QNetworkAccessManager network;
    const QUrl base = service.baseUrl();
    // The catalog's two are among them.
    const QList<QJsonObject> listed = service.installable();
    for (const QJsonObject &manifest : std::as_const(listed)) {
        const QString id = manifest.value(QStringLiteral("id")).toString();
        SCOPED_TRACE(id.toStdString());
        QNetworkRequest submit(base.resolved(QUrl(QStringLiteral("/api/v2/tasks"))));
        submit.setRawHeader("Idempotency-Key", id.toUtf8());
        submit.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const Answer made = send(network, submit, "POST",
                                 QJsonDocument(QJsonObject{{QStringLiteral("widgetID"), id},
                                                           {QStringLiteral("expectedCreditCost"), 1}})
                                     .toJson(QJsonDocument::Compact));
        ASSERT_EQ(made.status, 200) << made.body.toStdString();
        const QString task = QJsonDocument::fromJson(made.body)[QStringLiteral("result")][QStringLiteral("taskID")]
                                 .toString();
        const QJsonObject answer =
            call(network, "GET", base.resolved(QUrl(QStringLiteral("/api/v2/tasks/") + task)))
                .value(QStringLiteral("result")).toObject();
        ASSERT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("completed"))
            << QJsonDocument(answer).toJson().toStdString();
        const QJsonArray items = answer.value(QStringLiteral("result")).toArray();
        ASSERT_FALSE(items.isEmpty());
        for (const QJsonValue &item : items) {
            const QString type = item[QStringLiteral("type")].toString();
            if (type == QLatin1String("text")) {
                EXPECT_FALSE(item[QStringLiteral("text")].toString().isEmpty());
                continue;
            }
            const QUrl file(item[QStringLiteral("url")].toString());
            EXPECT_EQ(file.port(), base.port()) << file.toString().toStdString();
            const Answer fetched = send(network, QNetworkRequest(file), "GET");
            EXPECT_EQ(fetched.status, 200) << file.toString().toStdString();
            EXPECT_TRUE(fetched.type.startsWith(type.toUtf8() + '/')) << fetched.type.toStdString();
            EXPECT_FALSE(fetched.body.isEmpty());
        }
    }
    EXPECT_EQ(listed.size(), 4);
}
