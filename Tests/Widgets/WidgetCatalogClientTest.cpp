#include "Widgets/WidgetCatalogClient.h"

#include "Core/Preferences.h"
#include "FakeBackend/CatalogRoutes.h"
#include "Platform/Dispatch.h"
#include "Support/EndlessHttpServer.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <atomic>

namespace {

using Kind = WidgetCatalogError::Kind;

// What one call delivered: the result, how often the completion ran, and where.
template <typename T> struct Delivery {
    std::optional<WidgetCatalogResult<T>> result;
    int calls = 0;
    bool onMainThread = false;
    bool afterCallReturned = false;
};

class WidgetCatalogClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(backend.start()); }

    std::unique_ptr<WidgetCatalogClient> makeClient(int timeoutMs = 2000, QString base = QString())
    {
        WidgetCatalogClient::Configuration configuration;
        configuration.serviceBaseURL = base.isNull() ? backend.baseUrl().toString() : base;
        configuration.marketPublicKey = catalog.marketKey().publicKey();
        configuration.developerPublicKey = catalog.developerKey().publicKey();
        configuration.timeoutMs = timeoutMs;
        return std::make_unique<WidgetCatalogClient>(configuration);
    }

    static Delivery<QList<WidgetManifest>> list(WidgetCatalogClient &client, int waitMs = 10000)
    {
        auto delivery = std::make_shared<Delivery<QList<WidgetManifest>>>();
        auto returned = std::make_shared<bool>(false);
        client.fetchAll([delivery, returned](WidgetCatalogResult<QList<WidgetManifest>> result) {
            delivery->result = std::move(result);
            ++delivery->calls;
            delivery->onMainThread = Dispatch::isMainThread();
            delivery->afterCallReturned = *returned;
        });
        *returned = true;
        EXPECT_TRUE(TestEnvironment::waitFor([delivery] { return delivery->calls > 0; }, waitMs));
        QCoreApplication::processEvents(); // a second call would show up here
        return *delivery;
    }

    static Delivery<WidgetManifest> one(WidgetCatalogClient &client, const QString &id, int waitMs = 10000)
    {
        auto delivery = std::make_shared<Delivery<WidgetManifest>>();
        auto returned = std::make_shared<bool>(false);
        client.fetch(id, [delivery, returned](WidgetCatalogResult<WidgetManifest> result) {
            delivery->result = std::move(result);
            ++delivery->calls;
            delivery->onMainThread = Dispatch::isMainThread();
            delivery->afterCallReturned = *returned;
        });
        *returned = true;
        EXPECT_TRUE(TestEnvironment::waitFor([delivery] { return delivery->calls > 0; }, waitMs));
        QCoreApplication::processEvents();
        return *delivery;
    }

    template <typename T> static void expectDeliveredOnce(const Delivery<T> &delivery, const char *what)
    {
        EXPECT_EQ(delivery.calls, 1) << what;
        EXPECT_TRUE(delivery.onMainThread) << what;
        EXPECT_TRUE(delivery.afterCallReturned) << what;
    }

    QJsonObject publishSigned(const QString &id, const QString &keyID = CatalogRoutes::marketKeyID)
    {
        const QJsonObject manifest = catalog.signedManifest(CatalogRoutes::sampleManifest(id), keyID);
        catalog.publish(manifest);
        return manifest;
    }

    FakeBackend backend;
    CatalogRoutes catalog {backend};
};

} // namespace

TEST_F(WidgetCatalogClientTest, ListsTheCatalogWithoutVerifyingIt)
{
    publishSigned(QStringLiteral("a"));
    QJsonObject unsignedManifest = CatalogRoutes::sampleManifest(QStringLiteral("b"), QStringLiteral("Unsigned"));
    catalog.publish(unsignedManifest);
    const auto client = makeClient();

    const auto delivery = list(*client);
    expectDeliveredOnce(delivery, "list");
    ASSERT_TRUE(delivery.result && delivery.result->ok());
    ASSERT_EQ(delivery.result->value->size(), 2);
    EXPECT_EQ(delivery.result->value->at(0).id, QStringLiteral("a"));
    EXPECT_EQ(delivery.result->value->at(1).name, QStringLiteral("Unsigned"));

    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].target, QByteArray("/api/v2/widgets"));
    EXPECT_FALSE(requests[0].headers.contains("authorization"));
}

TEST_F(WidgetCatalogClientTest, FetchesOneVerifiedManifest)
{
    const QJsonObject published = publishSigned(QStringLiteral("3f1c0c52-7d5e-4a53-9b3e-1d2c3b4a5f60"));
    publishSigned(QStringLiteral("dev"), CatalogRoutes::developerKeyID);
    const auto client = makeClient();

    const auto delivery = one(*client, QStringLiteral("3f1c0c52-7d5e-4a53-9b3e-1d2c3b4a5f60"));
    expectDeliveredOnce(delivery, "manifest");
    ASSERT_TRUE(delivery.result && delivery.result->ok());
    EXPECT_EQ(*delivery.result->value, *WidgetManifest::fromJSON(QJsonDocument(published).toJson()));
    EXPECT_EQ(backend.requests().last().target, QByteArray("/api/v2/widgets/3f1c0c52-7d5e-4a53-9b3e-1d2c3b4a5f60"));

    EXPECT_TRUE(one(*client, QStringLiteral("dev")).result->ok());
}

TEST_F(WidgetCatalogClientTest, AcceptsOnlyManifestsWhoseSignatureVerifies)
{
    // Unsigned, tampered after signing, and signed with the wrong key for its key id.
    catalog.publish(CatalogRoutes::sampleManifest(QStringLiteral("unsigned")));
    QJsonObject tampered = catalog.signedManifest(CatalogRoutes::sampleManifest(QStringLiteral("tampered")));
    tampered.insert(QStringLiteral("creditCost"), 0);
    catalog.publish(tampered);
    QJsonObject wrongKey = catalog.signedManifest(CatalogRoutes::sampleManifest(QStringLiteral("wrong-key")));
    QJsonObject signature = wrongKey.value(QStringLiteral("signature")).toObject();
    signature.insert(QStringLiteral("keyID"), CatalogRoutes::developerKeyID);
    wrongKey.insert(QStringLiteral("signature"), signature);
    catalog.publish(wrongKey);
    const auto client = makeClient();

    for (const char *id : {"unsigned", "tampered", "wrong-key"}) {
        const auto delivery = one(*client, QString::fromLatin1(id));
        ASSERT_TRUE(delivery.result) << id;
        ASSERT_FALSE(delivery.result->ok()) << id;
        EXPECT_EQ(delivery.result->error->widget(), WidgetError::invalidSignature) << id;
    }

    // What the signature covers is the decoded record, not the bytes: a pretty-printed reply with a member the
    // model does not know still verifies.
    QJsonObject extended = publishSigned(QStringLiteral("extended"));
    extended.insert(QStringLiteral("promotion"), QStringLiteral("new"));
    const QByteArray pretty =
        QJsonDocument(QJsonObject {{QStringLiteral("success"), true}, {QStringLiteral("result"), extended}})
            .toJson(QJsonDocument::Indented);
    catalog.answerManifest(QStringLiteral("extended"), FakeBackend::Response::json(pretty));
    EXPECT_TRUE(one(*client, QStringLiteral("extended")).result->ok());
}

TEST_F(WidgetCatalogClientTest, WithoutConfiguredKeysNothingIsAccepted)
{
    publishSigned(QStringLiteral("a"));
    WidgetCatalogClient::Configuration configuration;
    configuration.serviceBaseURL = backend.baseUrl().toString();
    WidgetCatalogClient client(configuration);
    const auto delivery = one(client, QStringLiteral("a"));
    ASSERT_FALSE(delivery.result->ok());
    EXPECT_EQ(delivery.result->error->kind(), Kind::publicKey);
    EXPECT_EQ(delivery.result->error->errorDescription(),
              QStringLiteral("The Widget signature could not be verified."));
}

TEST_F(WidgetCatalogClientTest, MapsEveryFailedReply)
{
    const QByteArray validManifest =
        QJsonDocument(catalog.signedManifest(CatalogRoutes::sampleManifest(QStringLiteral("x")))).toJson();
    QJsonObject broken = CatalogRoutes::sampleManifest(QStringLiteral("x"));
    broken.remove(QStringLiteral("author"));
    const QByteArray brokenManifest = QJsonDocument(broken).toJson(QJsonDocument::Compact);
    const QByteArray pagination = R"("pagination":{"page":1,"limit":50,"total":1,"totalPages":1})";

    struct Expected {
        std::optional<Kind> kind; // nothing: success
        std::optional<WidgetError> widget;
        qsizetype listSize = 0;
    };
    const Expected ok {std::nullopt, std::nullopt, 0};
    const Expected unavailable {Kind::widget, WidgetError::unavailable};
    const Expected invalidManifest {Kind::widget, WidgetError::invalidManifest};
    const Expected decoding {Kind::decoding, std::nullopt};
    const Expected network {Kind::network, std::nullopt};
    struct Row {
        const char *name;
        FakeBackend::Response response;
        Expected list;
        Expected manifest;
    };
    FakeBackend::Response dropped;
    dropped.dropConnection = true;
    const Row rows[] = {
        {"404 with an error body", CatalogRoutes::failure(QStringLiteral("Not found"), 404), unavailable, unavailable},
        {"500 with a JSON body", FakeBackend::Response::json(R"({"success":true,"result":null})", 500), unavailable,
         unavailable},
        {"200 with an empty body", FakeBackend::Response::json(QByteArray()), decoding, decoding},
        {"204 without a body", FakeBackend::Response::json(QByteArray(), 204), decoding, decoding},
        {"200 with text", FakeBackend::Response::text("<html>maintenance</html>"), decoding, decoding},
        {"200 with a JSON array", FakeBackend::Response::json("[]"), decoding, decoding},
        {"no success member", FakeBackend::Response::json(R"({"result":null})"), decoding, decoding},
        {"success as text", FakeBackend::Response::json(R"({"success":"true"})"), decoding, decoding},
        {"success false", FakeBackend::Response::json(R"({"success":false,"error":{"message":"down"}})"), unavailable,
         unavailable},
        {"success without result", FakeBackend::Response::json(R"({"success":true})"), ok, invalidManifest},
        {"success with a null result", FakeBackend::Response::json(R"({"success":true,"result":null})"), ok,
         invalidManifest},
        {"result that does not decode",
         FakeBackend::Response::json(R"({"success":true,"result":{"widgets":[)" + brokenManifest + "]," + pagination +
                                     "}}"),
         decoding, decoding},
        {"manifest missing a required member",
         FakeBackend::Response::json(R"({"success":true,"result":)" + brokenManifest + "}"), decoding, decoding},
        {"list without pagination", FakeBackend::Response::json(R"({"success":true,"result":{"widgets":[]}})"),
         decoding, decoding},
        {"list with pagination as text",
         FakeBackend::Response::json(R"({"success":true,"result":{"widgets":[],"pagination":{"page":"1",)"
                                     R"("limit":50,"total":0,"totalPages":0}}})"),
         decoding, decoding},
        {"undecodable result under success false",
         FakeBackend::Response::json(R"({"success":false,"result":)" + brokenManifest + "}"), decoding, decoding},
        {"a signed manifest where a list is expected",
         FakeBackend::Response::json(R"({"success":true,"result":)" + validManifest + "}"), decoding, ok},
        {"connection dropped", dropped, network, network},
    };
    const auto client = makeClient();
    for (const Row &row : rows) {
        catalog.answerList(row.response);
        catalog.answerManifest(QStringLiteral("x"), row.response);
        const auto listed = list(*client);
        const auto fetched = one(*client, QStringLiteral("x"));
        expectDeliveredOnce(listed, row.name);
        expectDeliveredOnce(fetched, row.name);
        ASSERT_TRUE(listed.result && fetched.result) << row.name;

        EXPECT_EQ(listed.result->ok(), !row.list.kind) << row.name;
        if (listed.result->error) {
            EXPECT_EQ(listed.result->error->kind(), row.list.kind) << row.name;
            EXPECT_EQ(listed.result->error->widget(), row.list.widget) << row.name;
        } else {
            EXPECT_EQ(listed.result->value->size(), row.list.listSize) << row.name;
        }
        EXPECT_EQ(fetched.result->ok(), !row.manifest.kind) << row.name;
        if (fetched.result->error) {
            EXPECT_EQ(fetched.result->error->kind(), row.manifest.kind) << row.name;
            EXPECT_EQ(fetched.result->error->widget(), row.manifest.widget) << row.name;
            EXPECT_FALSE(fetched.result->error->errorDescription().isEmpty()) << row.name;
        }
    }
}

TEST_F(WidgetCatalogClientTest, GivesUpAfterItsTimeOut)
{
    EXPECT_EQ(WidgetCatalogClient::Configuration().timeoutMs, 8000);
    publishSigned(QStringLiteral("slow"));
    FakeBackend::Response late = CatalogRoutes::success(QJsonObject());
    late.delayMs = 3000;
    catalog.answerList(late);
    FakeBackend::Response stalled = FakeBackend::Response::json(QByteArray(4000, ' ') + "{}");
    stalled.stallAfterBytes = 100;
    catalog.answerManifest(QStringLiteral("slow"), stalled);
    const auto client = makeClient(300);

    for (int i = 0; i < 2; ++i) {
        QElapsedTimer timer;
        timer.start();
        const bool isList = i == 0;
        const auto error = isList ? list(*client).result->error : one(*client, QStringLiteral("slow")).result->error;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::network);
        EXPECT_TRUE(error->timedOut());
        EXPECT_EQ(error->errorDescription(), QStringLiteral("The request timed out."));
        EXPECT_GE(timer.elapsed(), 250);
        EXPECT_LT(timer.elapsed(), 2500);
    }
}

TEST_F(WidgetCatalogClientTest, StopsReadingAnAnswerPastItsCap)
{
    // Endless bodies, with and without a declared length past the cap: the client ends each near the cap.
    for (const qint64 declared : {qint64(-1), WidgetCatalogClient::maximumAnswerBytes + 1}) {
        EndlessHttpServer endless(declared);
        ASSERT_TRUE(endless.isListening());
        // 16 MiB through loopback can take many seconds on a small, busy machine: wait past the client's own
        // time-out, so that a slow answer still ends in the client's verdict, not the test's.
        const int timeoutMs = 30000;
        const auto client = makeClient(timeoutMs, endless.url(QString()).toString());
        const auto listed = list(*client, timeoutMs + 5000);
        ASSERT_TRUE(listed.result && listed.result->error) << declared;
        EXPECT_EQ(listed.result->error->kind(), Kind::decoding) << declared;
        EXPECT_LT(endless.sent(), 2 * WidgetCatalogClient::maximumAnswerBytes) << declared;
        const auto fetched = one(*client, QStringLiteral("big"), timeoutMs + 5000);
        ASSERT_TRUE(fetched.result && fetched.result->error) << declared;
        EXPECT_EQ(fetched.result->error->kind(), Kind::decoding) << declared;
    }
}

TEST_F(WidgetCatalogClientTest, TransportFailuresArriveOnTheMainThreadToo)
{
    // A port nobody listens on.
    quint16 closedPort = 0;
    {
        FakeBackend gone;
        ASSERT_TRUE(gone.start());
        closedPort = gone.port();
    }
    const auto refused = makeClient(2000, QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    const auto delivery = one(*refused, QStringLiteral("a"));
    expectDeliveredOnce(delivery, "refused");
    ASSERT_TRUE(delivery.result->error);
    EXPECT_EQ(delivery.result->error->kind(), Kind::network);
    EXPECT_FALSE(delivery.result->error->timedOut());
    EXPECT_EQ(delivery.result->error->errorDescription(), QStringLiteral("Could not connect to the server."));

    // No usable base address: nothing is requested, the answer still comes later on the main thread.
    for (const char *base : {"", "ftp://example.com", "not a url", "file:///tmp"}) {
        const auto client = makeClient(2000, QString::fromLatin1(base));
        const auto listed = list(*client);
        expectDeliveredOnce(listed, base);
        EXPECT_EQ(listed.result->error->widget(), WidgetError::unavailable) << base;
        expectDeliveredOnce(one(*client, QStringLiteral("a")), base);
    }
}

TEST_F(WidgetCatalogClientTest, CallsFromAnotherThreadCompleteOnTheMainThread)
{
    publishSigned(QStringLiteral("a"));
    const auto client = makeClient();
    std::atomic<int> calls = 0;
    std::atomic<bool> main = false;
    Dispatch::background([&client, &calls, &main] {
        client->fetch(QStringLiteral("a"), [&calls, &main](WidgetCatalogResult<WidgetManifest> result) {
            main = Dispatch::isMainThread() && result.ok();
            ++calls;
        });
    });
    ASSERT_TRUE(TestEnvironment::waitFor([&calls] { return calls > 0; }, 5000));
    EXPECT_TRUE(main);
}

TEST_F(WidgetCatalogClientTest, AReplyAfterTheClientIsGoneIsDropped)
{
    FakeBackend::Response late = CatalogRoutes::success(QJsonObject());
    late.delayMs = 200;
    catalog.answerManifest(QStringLiteral("a"), late);
    auto client = makeClient();
    bool called = false;
    client->fetch(QStringLiteral("a"), [&called](WidgetCatalogResult<WidgetManifest>) { called = true; });
    ASSERT_TRUE(TestEnvironment::waitFor([this] { return backend.requests().size() == 1; }, 2000));
    client.reset();

    // A later request answered after the first one would have been.
    FakeBackend::Response later = CatalogRoutes::failure(QStringLiteral("later"), 404);
    later.delayMs = 400;
    catalog.answerManifest(QStringLiteral("b"), later);
    const auto other = makeClient();
    EXPECT_TRUE(one(*other, QStringLiteral("b")).result);
    EXPECT_FALSE(called);
}

TEST_F(WidgetCatalogClientTest, AWidgetIDFromTheListIsOnePathSegment)
{
    // A base address with a path keeps it.
    const auto prefixed = makeClient(2000, backend.baseUrl().toString() + QStringLiteral("/svc/"));
    EXPECT_EQ(prefixed->manifestURL(QStringLiteral("a/b")).toString(QUrl::FullyEncoded).toStdString(),
              (backend.baseUrl().toString() + QStringLiteral("/svc/api/v2/widgets/a%2Fb")).toStdString());

    const auto client = makeClient();

    struct Row {
        const char *id;
        const char *target;
    };
    const Row rows[] = {
        {"a/b?c=1#d", "/api/v2/widgets/a%2Fb%3Fc%3D1%23d"},
        {"../../auth/me", "/api/v2/widgets/..%2F..%2Fauth%2Fme"},
        {"with space & ünïcode", "/api/v2/widgets/with%20space%20%26%20%C3%BCn%C3%AFcode"},
        {"%2F", "/api/v2/widgets/%252F"},
    };
    for (const Row &row : rows) {
        const QString id = QString::fromUtf8(row.id);
        catalog.answerManifest(id, CatalogRoutes::success(catalog.signedManifest(CatalogRoutes::sampleManifest(id))));
        backend.clearRequests();
        const auto delivery = one(*client, id);
        ASSERT_EQ(backend.requests().size(), 1) << row.id;
        EXPECT_EQ(backend.requests().first().target, QByteArray(row.target)) << row.id;
        EXPECT_TRUE(backend.requests().first().query.isEmpty()) << row.id;
        ASSERT_TRUE(delivery.result->ok()) << row.id;
        EXPECT_EQ(delivery.result->value->id, id);
    }

    // Ids that cannot name a segment are not requested at all.
    backend.clearRequests();
    for (const char *id : {"", ".", ".."}) {
        const auto delivery = one(*client, QString::fromLatin1(id));
        expectDeliveredOnce(delivery, id);
        EXPECT_EQ(delivery.result->error->widget(), WidgetError::invalidManifest) << id;
    }
    EXPECT_TRUE(backend.requests().isEmpty());
}
