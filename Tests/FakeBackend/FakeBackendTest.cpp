#include "FakeBackend/FakeBackend.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

Answer fetch(QNetworkAccessManager &network, const QUrl &url, int timeoutMs = 3000)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = network.get(request);
    TestEnvironment::waitFor([reply] { return reply->isFinished(); }, timeoutMs + 2000);
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                  reply->error()};
    reply->deleteLater();
    return answer;
}

} // namespace

TEST(FakeBackend, AnswersRoutesAndLetsALaterRouteInjectAFault)
{
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    backend.route("GET", QStringLiteral("/api/v2/items/([^/]+)"), [](const FakeBackend::Request &request) {
        return FakeBackend::Response::json("{\"id\":\"" + request.match.captured(1).toUtf8() + "\"}");
    });
    QNetworkAccessManager network;
    const QUrl base = backend.baseUrl();

    Answer ok = fetch(network, base.resolved(QUrl(QStringLiteral("/api/v2/items/a%20b"))));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, QByteArray("{\"id\":\"a b\"}"));

    EXPECT_EQ(fetch(network, base.resolved(QUrl(QStringLiteral("/nothing")))).status, 404);

    backend.route("GET", QStringLiteral("/api/v2/items/.*"),
                  [](const FakeBackend::Request &) { return FakeBackend::Response::json("{}", 503); });
    EXPECT_EQ(fetch(network, base.resolved(QUrl(QStringLiteral("/api/v2/items/x")))).status, 503);
    EXPECT_EQ(backend.requestCount("GET", QStringLiteral("/api/v2/items/x")), 1);
}

TEST(FakeBackend, StalledBodyTimesOutTheClient)
{
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    backend.route("GET", QStringLiteral("/slow"), [](const FakeBackend::Request &) {
        FakeBackend::Response response = FakeBackend::Response::text(QByteArray(1000, 'x'));
        response.stallAfterBytes = 10;
        return response;
    });
    QNetworkAccessManager network;
    const Answer answer = fetch(network, backend.baseUrl().resolved(QUrl(QStringLiteral("/slow"))), 300);
    EXPECT_NE(answer.error, QNetworkReply::NoError);
}
