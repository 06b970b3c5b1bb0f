#include "Account/AccountTestSupport.h"
#include "Account/AuthManager.h"
#include "Core/Logger.h"
#include "FakeBackend/AccountRoutes.h"
#include "FakeBackend/FakeBackend.h"
#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrlQuery>

#include <atomic>
#include <thread>

namespace {

const QString kService = AuthManager::keychainService;
const QString kAccount = AuthManager::sessionKey;
const QString kEmail = QStringLiteral("ada@example.com");
const QString kSignInRequired = QStringLiteral("Please sign in to use Widgets.");
const QString kRefreshFailed = QStringLiteral("Could not refresh your account.");
const QString kSignInExpired = QStringLiteral("This sign-in request expired. Please sign in again.");
const QString kExpiredAt = QStringLiteral("2001-01-01T00:00:00Z");
const QString kFarFuture = QStringLiteral("2099-01-01T00:00:00Z");

QString readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

class AuthManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.start());
        const QString folder = TestEnvironment::makeFolder(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        defaults = std::make_unique<UserDefaults>(folder + QStringLiteral("/defaults.json"));
        NotificationCenter::defaultCenter().addObserver(AuthManager::authDidChange, &observer,
                                                        [this](const Notification &) { ++notifications; });
    }

    void TearDown() override
    {
        manager.reset();
        drainEvents();
    }

    AuthManager &makeManager(const QUrl &base = {})
    {
        manager.reset();
        manager = std::make_unique<AuthManager>(base.isEmpty() ? backend.baseUrl() : base, secrets, *defaults);
        return *manager;
    }

    AuthSession signInByEmail(AuthManager &account)
    {
        const std::optional<AuthSession> session = ::signInByEmail(account, routes);
        EXPECT_TRUE(session);
        return session.value_or(AuthSession{});
    }

    std::optional<AuthSession> storedSession() const
    {
        const std::optional<QByteArray> item = secrets.item(kService, kAccount);
        if (!item)
            return std::nullopt;
        return AuthSession::fromJsonData(*item);
    }

    QStringList requestBodies(const QString &path) const
    {
        QStringList bodies;
        for (const FakeBackend::Request &request : backend.requests())
            if (request.path == path)
                bodies.append(QString::fromUtf8(request.body));
        return bodies;
    }

    FakeBackend backend;
    AccountRoutes routes{backend};
    MemorySecretStore secrets;
    std::unique_ptr<UserDefaults> defaults;
    QObject observer;
    int notifications = 0;
    std::unique_ptr<AuthManager> manager;
};

} // namespace

// Session store

TEST_F(AuthManagerTest, LegacySessionMovesIntoTheSecretStoreAndLeavesTheSettingsFile)
{
    defaults->setValue(kAccount, sessionJson(QStringLiteral("legacy-token-1"), kFarFuture));
    defaults->synchronize();
    ASSERT_TRUE(readFile(defaults->filePath()).contains(QStringLiteral("$data")));

    AuthManager &account = makeManager();
    ASSERT_TRUE(account.currentSession());
    EXPECT_EQ(account.currentSession()->token, QStringLiteral("legacy-token-1"));
    ASSERT_TRUE(storedSession());
    EXPECT_EQ(storedSession()->token, QStringLiteral("legacy-token-1"));
    EXPECT_FALSE(defaults->hasStoredValue(kAccount));
    // Removed on disk at once, not only in memory.
    UserDefaults reread(defaults->filePath());
    EXPECT_FALSE(reread.hasStoredValue(kAccount));
    drainEvents();
    EXPECT_EQ(notifications, 0);
}

TEST_F(AuthManagerTest, StoredItemWinsOverTheLegacyValueWhichStaysUntilSignOut)
{
    secrets.put(kService, kAccount, sessionJson(QStringLiteral("item-token"), kFarFuture));
    defaults->setValue(kAccount, sessionJson(QStringLiteral("legacy-token"), kFarFuture));
    AuthManager &account = makeManager();
    EXPECT_EQ(account.currentSession()->token, QStringLiteral("item-token"));
    EXPECT_TRUE(defaults->hasStoredValue(kAccount));

    account.signOut();
    EXPECT_FALSE(account.currentSession());
    EXPECT_FALSE(secrets.item(kService, kAccount));
    EXPECT_FALSE(defaults->hasStoredValue(kAccount));
}

TEST_F(AuthManagerTest, UnreadableStoredValuesAreSkippedNotLost)
{
    // An item that does not decode falls back to the legacy value, which then replaces it.
    secrets.put(kService, kAccount, "{not json");
    defaults->setValue(kAccount, sessionJson(QStringLiteral("legacy-token"), kFarFuture));
    EXPECT_EQ(makeManager().currentSession()->token, QStringLiteral("legacy-token"));
    EXPECT_EQ(storedSession()->token, QStringLiteral("legacy-token"));

    // A legacy value that does not decode stays where it is.
    secrets.remove(kService, kAccount, nullptr);
    defaults->setValue(kAccount, QByteArray(R"({"token":"x"})"));
    EXPECT_FALSE(makeManager().currentSession());
    EXPECT_TRUE(defaults->hasStoredValue(kAccount));
}

TEST_F(AuthManagerTest, WithoutASecretServiceTheSessionLivesInMemoryOnly)
{
    secrets.setStatus(SecretStore::Status::unavailable);
    defaults->setValue(kAccount, sessionJson(QStringLiteral("legacy-token"), kFarFuture));
    AuthManager &account = makeManager();
    EXPECT_TRUE(account.isSessionKeptInMemoryOnly());
    EXPECT_EQ(account.currentSession()->token, QStringLiteral("legacy-token"));
    // Never left in the plain settings file, even though nothing else could take it.
    EXPECT_FALSE(UserDefaults(defaults->filePath()).hasStoredValue(kAccount));

    const AuthSession session = signInByEmail(account);
    EXPECT_EQ(account.currentSession()->token, session.token);
    EXPECT_FALSE(readFile(defaults->filePath()).contains(session.token));
    Logger::shared().flush();
    EXPECT_TRUE(readFile(Logger::shared().logFilePath()).contains(
        QStringLiteral("[WARN]") + QStringLiteral(" [AuthManager.cpp")));
    EXPECT_TRUE(readFile(Logger::shared().logFilePath()).contains(
        QStringLiteral("saveSessionToStorage - Could not save the account session to Keychain.")));
}

TEST_F(AuthManagerTest, FirstReaderSignsOutAnExpiredSession)
{
    secrets.put(kService, kAccount, sessionJson(QStringLiteral("expired-token"), kExpiredAt));
    AuthManager &account = makeManager();
    EXPECT_FALSE(account.currentSession());
    EXPECT_FALSE(secrets.item(kService, kAccount));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return routes.loggedOutTokens().size() == 1; }));
    EXPECT_EQ(routes.loggedOutTokens().value(0), QStringLiteral("expired-token"));
    drainEvents();
    EXPECT_EQ(notifications, 1);

    // Signing out again notifies again but sends no second logout.
    account.signOut();
    drainEvents();
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(backend.requestCount("POST", QStringLiteral("/auth/logout")), 1);
}

TEST_F(AuthManagerTest, ExpiredReaderNeverSignsOutANewerSession)
{
    secrets.put(kService, kAccount, sessionJson(QStringLiteral("expired-token"), kExpiredAt));
    AuthManager &account = makeManager();
    // A reader took its copy of the expired session; a sign-in then stores a new one.
    const AuthSession expired = *AuthSession::fromJsonData(sessionJson(QStringLiteral("expired-token"), kExpiredAt));
    const AuthSession fresh = signInByEmail(account);
    EXPECT_FALSE(account.signOutIfCurrent(expired));
    EXPECT_EQ(account.currentSession()->token, fresh.token);
    EXPECT_EQ(storedSession()->token, fresh.token);
    drainEvents();
    EXPECT_TRUE(routes.loggedOutTokens().isEmpty());
}

TEST_F(AuthManagerTest, SignOutFinishingLateNeverDeletesASessionStoredAfterIt)
{
    secrets.put(kService, kAccount, sessionJson(QStringLiteral("expired-token"), kExpiredAt));
    AuthManager &account = makeManager();
    // The reader's sign-out is held inside the Secret Service call; if a save could overtake it, the save would
    // run while the delete waits, and the delete would then remove the new session.
    std::atomic_bool removeEntered{false};
    std::atomic_bool removing{false};
    std::atomic_bool storeOvertook{false};
    secrets.setOnStore([&] {
        if (removing)
            storeOvertook = true;
    });
    secrets.setOnRemove([&] {
        removing = true;
        removeEntered = true;
        const QDeadlineTimer deadline(300);
        while (!storeOvertook && !deadline.hasExpired())
            std::this_thread::yield();
        removing = false;
    });
    std::thread reader([&] { EXPECT_FALSE(account.currentSession()); });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return removeEntered.load(); }));
    const AuthSession fresh = signInByEmail(account);
    reader.join();
    secrets.setOnRemove({});
    EXPECT_FALSE(storeOvertook);
    ASSERT_TRUE(account.currentSession());
    EXPECT_EQ(account.currentSession()->token, fresh.token);
    ASSERT_TRUE(storedSession());
    EXPECT_EQ(storedSession()->token, fresh.token);
}

// Account refresh

TEST_F(AuthManagerTest, RefreshReplacesOnlyTheUserRecord)
{
    AuthManager &account = makeManager();
    const AuthSession before = signInByEmail(account);
    drainEvents();
    const int notificationsBefore = notifications;
    const int storesBefore = secrets.storeCount();
    QJsonObject changed = AccountRoutes::sampleUser();
    changed.insert(QStringLiteral("credits"), 7);
    routes.setUser(changed);

    Outcome<AuthUser> outcome;
    account.refreshAccount(outcome.handler());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.succeeded()) << outcome.errorText().toStdString();
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ(outcome.result->value().credits, 7);
    const AuthSession after = *account.currentSession();
    EXPECT_EQ(after.token, before.token);
    EXPECT_EQ(after.expiresAt, before.expiresAt);
    EXPECT_EQ(after.user.credits, 7);
    EXPECT_EQ(storedSession()->user.credits, 7);
    EXPECT_EQ(secrets.storeCount(), storesBefore + 1);
    drainEvents();
    EXPECT_EQ(notifications, notificationsBefore + 1);

    const FakeBackend::Request me = [&] {
        for (const FakeBackend::Request &request : backend.requests())
            if (request.path == QLatin1String("/auth/me"))
                return request;
        return FakeBackend::Request{};
    }();
    EXPECT_EQ(me.headers.value("authorization"), "Bearer " + before.token.toUtf8());
}

TEST_F(AuthManagerTest, RefreshFailuresKeepOrEndTheSessionAsTheyShould)
{
    struct Case {
        const char *name;
        FakeBackend::Response response;
        QString expected; // empty: the network's own description
        bool staysSignedIn;
    };
    FakeBackend::Response dropped;
    dropped.dropConnection = true;
    const Case cases[] = {
        {"refused token (401)", FakeBackend::Response::json(AccountRoutes::failure("Unauthorized"), 401),
         kSignInRequired, false},
        {"server error with an unsuccessful envelope",
         FakeBackend::Response::json(AccountRoutes::failure("Internal"), 500), kRefreshFailed, true},
        {"success without a result", FakeBackend::Response::json(R"({"success":true,"result":null})"), kRefreshFailed,
         true},
        {"malformed reply", FakeBackend::Response::json("{\"success\":tru"), kRefreshFailed, true},
        {"user record missing a field", FakeBackend::Response::json(R"({"success":true,"result":{"user":{"id":1}}})"),
         kRefreshFailed, true},
        {"empty body", FakeBackend::Response::json(""), kRefreshFailed, true},
        {"connection dropped", dropped, QString(), true},
    };
    AuthManager &account = makeManager();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AuthSession session = signInByEmail(account);
        backend.route("GET", QStringLiteral("/auth/me"), [response = c.response](const FakeBackend::Request &) {
            return response;
        });
        Outcome<AuthUser> outcome;
        account.refreshAccount(outcome.handler());
        ASSERT_TRUE(outcome.wait());
        ASSERT_FALSE(outcome.succeeded());
        if (c.expected.isEmpty())
            EXPECT_FALSE(outcome.errorText().isEmpty() || outcome.errorText() == kRefreshFailed);
        else
            EXPECT_EQ(outcome.errorText(), c.expected);
        EXPECT_EQ(account.currentSession().has_value(), c.staysSignedIn);
        if (c.staysSignedIn)
            EXPECT_EQ(account.currentSession()->user.id, 42);
        else
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return routes.loggedOutTokens().contains(session.token); }));
    }
}

TEST_F(AuthManagerTest, RefreshReplyAfterSignOutOrAnotherSignInChangesNothing)
{
    AuthManager &account = makeManager();
    signInByEmail(account);
    FakeBackend::Response slow = FakeBackend::Response::json(
        AccountRoutes::success(QJsonObject{{QStringLiteral("user"), AccountRoutes::sampleUser(7)}}));
    slow.delayMs = 300;
    backend.route("GET", QStringLiteral("/auth/me"), [slow](const FakeBackend::Request &) { return slow; });

    Outcome<AuthUser> afterSignOut;
    account.refreshAccount(afterSignOut.handler());
    account.signOut();
    ASSERT_TRUE(afterSignOut.wait());
    EXPECT_EQ(afterSignOut.errorText(), kSignInRequired);
    EXPECT_FALSE(account.currentSession());

    signInByEmail(account);
    Outcome<AuthUser> afterNewSignIn;
    account.refreshAccount(afterNewSignIn.handler());
    const AuthSession newer = signInByEmail(account);
    ASSERT_TRUE(afterNewSignIn.wait());
    EXPECT_EQ(afterNewSignIn.errorText(), kSignInRequired);
    EXPECT_EQ(account.currentSession()->token, newer.token);
    EXPECT_EQ(account.currentSession()->user.id, 42);
    EXPECT_EQ(storedSession()->user.id, 42);
}

TEST_F(AuthManagerTest, RefreshWithoutASessionAsksNothingAndAnswersOnTheMainThread)
{
    AuthManager &account = makeManager();
    account.refreshAccount(); // the launch's refresh
    drainEvents();
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(notifications, 0);

    Outcome<AuthUser> fromMain;
    account.refreshAccount(fromMain.handler());
    EXPECT_EQ(fromMain.calls, 1); // at once on the caller's (main) thread
    EXPECT_EQ(fromMain.errorText(), kSignInRequired);

    Outcome<AuthUser> fromWorker;
    std::thread([&] { account.refreshAccount(fromWorker.handler()); }).join();
    ASSERT_TRUE(fromWorker.wait());
    EXPECT_TRUE(fromWorker.onMainThread);
    EXPECT_EQ(fromWorker.errorText(), kSignInRequired);
}

TEST_F(AuthManagerTest, RefreshFromAWorkerThreadCompletesOnTheMainThread)
{
    AuthManager &account = makeManager();
    signInByEmail(account);
    Outcome<AuthUser> outcome;
    std::thread([&] { account.refreshAccount(outcome.handler()); }).join();
    ASSERT_TRUE(outcome.wait());
    EXPECT_TRUE(outcome.succeeded()) << outcome.errorText().toStdString();
    EXPECT_TRUE(outcome.onMainThread);
}

TEST_F(AuthManagerTest, RefreshOfAnExpiredSessionSignsItOut)
{
    secrets.put(kService, kAccount, sessionJson(QStringLiteral("expired-token"), kExpiredAt));
    AuthManager &account = makeManager();
    Outcome<AuthUser> outcome;
    account.refreshAccount(outcome.handler());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.errorText(), kSignInRequired);
    EXPECT_FALSE(secrets.item(kService, kAccount));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return routes.loggedOutTokens() == QStringList{"expired-token"}; }));
    EXPECT_EQ(backend.requestCount("GET", QStringLiteral("/auth/me")), 0);
}

// JSON POST requests

TEST_F(AuthManagerTest, PostRepliesAreJudgedByStatusAndEnvelope)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        QString expected; // empty: success
    };
    const QByteArray result = R"("result":{"email":"ada@example.com","expires_at":"2030-01-01T00:00:00Z"})";
    const Case cases[] = {
        {"success with a result", 200, "{\"success\":true," + result + "}", QString()},
        {"success with a result and an error", 200,
         "{\"success\":true," + result + ",\"error\":{\"message\":\"ignored\"}}", QString()},
        {"failure with a message", 200, R"({"success":false,"error":{"message":"Too many codes \"sent\"."}})",
         QStringLiteral("Too many codes \"sent\".")},
        {"success without a result", 200, R"({"success":true})", QStringLiteral("Request failed.")},
        {"failure without an error", 200, R"({"success":false})", QStringLiteral("Request failed.")},
        {"empty body", 200, "", QStringLiteral("Could not read server response.")},
        {"not JSON", 200, "<html>oops</html>", QStringLiteral("Could not read server response.")},
        {"envelope without success", 200, "{" + result + "}", QStringLiteral("Could not read server response.")},
        {"result missing a field", 200, R"({"success":true,"result":{"email":"a"}})",
         QStringLiteral("Could not read server response.")},
        {"400 with a message", 400, R"({"success":false,"error":{"message":"Email is invalid."}})",
         QStringLiteral("Email is invalid.")},
        {"400 with a code only", 400, R"({"success":false,"error":{"code":"bad"}})",
         QStringLiteral("Request failed with HTTP 400.")},
        {"502 with HTML", 502, "<html>Bad gateway</html>", QStringLiteral("Request failed with HTTP 502.")},
        {"429 with a successful envelope", 429, R"({"success":true})", QStringLiteral("Request failed with HTTP 429.")},
        {"404 with an empty body", 404, "", QStringLiteral("Request failed with HTTP 404.")},
    };
    AuthManager &account = makeManager();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.route("POST", QStringLiteral("/auth/email/send-code"),
                      [c](const FakeBackend::Request &) { return FakeBackend::Response::json(c.body, c.status); });
        Outcome<EmailCodeResponse> outcome;
        account.sendEmailCode(kEmail, outcome.handler());
        EXPECT_EQ(outcome.calls, 0); // never within the call
        ASSERT_TRUE(outcome.wait());
        EXPECT_TRUE(outcome.onMainThread);
        if (c.expected.isEmpty()) {
            ASSERT_TRUE(outcome.succeeded()) << outcome.errorText().toStdString();
            EXPECT_EQ(outcome.result->value().email, kEmail);
        } else {
            EXPECT_EQ(outcome.errorText(), c.expected);
        }
    }
}

TEST_F(AuthManagerTest, PostSendsOneJsonObjectWithoutCredentials)
{
    AuthManager &account = makeManager();
    Outcome<EmailCodeResponse> outcome;
    account.sendEmailCode(kEmail, outcome.handler());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.succeeded());
    const QList<FakeBackend::Request> requests = backend.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, QStringLiteral("/auth/email/send-code"));
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/json");
    EXPECT_FALSE(requests[0].headers.contains("authorization"));
    EXPECT_EQ(QJsonDocument::fromJson(requests[0].body).object(), QJsonObject({{"email", kEmail}}));
    EXPECT_FALSE(requests[0].body.contains(' '));
}

TEST_F(AuthManagerTest, NetworkDownGivesTheNetworkDescription)
{
    QTcpServer probe; // a port that was free a moment ago and has no listener now
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    AuthManager &account = makeManager(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    Outcome<EmailCodeResponse> outcome;
    account.sendEmailCode(kEmail, outcome.handler());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.errorText(), QStringLiteral("Connection refused"));
}

TEST_F(AuthManagerTest, WithoutAServiceAddressEveryRequestFailsClearly)
{
    secrets.put(kService, kAccount, sessionJson(QStringLiteral("token"), kFarFuture));
    PresenterSpy panel;
    AuthManager &account = makeManager(QUrl(QStringLiteral("file:///nowhere")));
    EXPECT_FALSE(account.isConfigured());
    const QString expected = QStringLiteral("Sign-in is not available: Tobrel has no account service set up on this "
                                            "computer. Ask whoever installed it to set the service address.");
    Outcome<EmailCodeResponse> code;
    account.sendEmailCode(kEmail, code.handler());
    Outcome<AuthUser> refresh;
    account.refreshAccount(refresh.handler());
    account.openGoogleSignIn();
    ASSERT_TRUE(code.wait() && refresh.wait());
    EXPECT_EQ(code.errorText(), expected);
    EXPECT_EQ(refresh.errorText(), expected);
    EXPECT_EQ(panel.errors, QStringList{expected});
    EXPECT_TRUE(account.currentSession()); // not the session's fault
}

// Sign-in flows

TEST_F(AuthManagerTest, BrowserSignInCompletesThroughTheCallback)
{
    FakeBrowser browser;
    AuthManager &account = makeManager();
    account.openGoogleSignIn();
    ASSERT_TRUE(browser.waitForOpened(1));
    const QUrl page(browser.openedUrls().value(0));
    EXPECT_EQ(page.path(), QStringLiteral("/auth/google"));
    const QList<QPair<QString, QString>> items = QUrlQuery(page).queryItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], qMakePair(QStringLiteral("client"), QStringLiteral("tobrel")));
    EXPECT_EQ(items[1].first, QStringLiteral("state"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(items[1].second).hasMatch());
    EXPECT_EQ(items[2].first, QStringLiteral("code_challenge"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(items[2].second).hasMatch());

    const QUrl callback = followSignInPage(page);
    ASSERT_EQ(callback.scheme(), QStringLiteral("tobrel"));
    Outcome<AuthSession> outcome;
    account.handleCallbackURL(callback, outcome.handler());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.succeeded()) << outcome.errorText().toStdString();
    EXPECT_EQ(outcome.result->value().token, routes.issuedTokens().value(0));
    EXPECT_EQ(account.currentSession()->token, outcome.result->value().token);
    EXPECT_EQ(storedSession()->token, outcome.result->value().token);

    const QJsonObject exchange =
        QJsonDocument::fromJson(requestBodies("/auth/native/exchange").value(0).toUtf8()).object();
    const QString verifier = exchange.value(QStringLiteral("code_verifier")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{64}$")).match(verifier).hasMatch());
    EXPECT_EQ(AuthManager::codeChallenge(verifier), items[2].second);

    // The sign-in is over: the same callback cannot be used again.
    Outcome<AuthSession> replay;
    account.handleCallbackURL(callback, replay.handler());
    EXPECT_EQ(replay.errorText(), kSignInExpired);
}

TEST_F(AuthManagerTest, CallbackIsCheckedBeforeAnyExchange)
{
    FakeBrowser browser;
    AuthManager &account = makeManager();
    {
        Outcome<AuthSession> outcome; // nothing pending yet
        account.handleCallbackURL(QUrl(QStringLiteral("tobrel://auth/other?state=x&code=y")), outcome.handler());
        EXPECT_EQ(outcome.errorText(), QStringLiteral("Unsupported callback URL."));
        account.handleCallbackURL(QUrl(QStringLiteral("tobrel://auth/callback?state=x&code=y")), outcome.handler());
        EXPECT_EQ(outcome.errorText(), kSignInExpired);
    }
    account.openGoogleSignIn();
    ASSERT_TRUE(browser.waitForOpened(1));
    const QString state = QUrlQuery(QUrl(browser.openedUrls().value(0))).queryItemValue(QStringLiteral("state"));

    struct Case {
        const char *name;
        QString url;
        QString expected;
    } const cases[] = {
        {"another host", "tobrel://login/callback?state=" + state + "&code=c", "Unsupported callback URL."},
        {"another path", "tobrel://auth/callbacks?state=" + state + "&code=c", "Unsupported callback URL."},
        {"another scheme", "https://auth/callback?state=" + state + "&code=c", "Unsupported callback URL."},
        {"no query", "tobrel://auth/callback", kSignInExpired},
        {"wrong state with an error", "tobrel://auth/callback?state=ABC&error=access_denied", kSignInExpired},
        {"state without a value", "tobrel://auth/callback?state&code=c", kSignInExpired},
        {"error", "tobrel://auth/callback?state=" + state + "&error=access_denied", "access_denied"},
        {"empty error", "tobrel://auth/callback?state=" + state + "&error=&code=c", ""},
        {"empty code", "tobrel://auth/callback?state=" + state + "&code=", "Callback URL did not include a code."},
        {"no code", "tobrel://auth/callback?state=" + state, "Callback URL did not include a code."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome<AuthSession> outcome;
        account.handleCallbackURL(QUrl(c.url), outcome.handler());
        EXPECT_EQ(outcome.calls, 1); // at once
        EXPECT_EQ(outcome.errorText(), c.expected);
    }
    drainEvents();
    EXPECT_EQ(backend.requestCount("POST", QStringLiteral("/auth/native/exchange")), 0);

    // None of those failures ended the pending sign-in.
    Outcome<AuthSession> outcome;
    account.handleCallbackURL(followSignInPage(QUrl(browser.openedUrls().value(0))), outcome.handler());
    ASSERT_TRUE(outcome.wait());
    EXPECT_TRUE(outcome.succeeded()) << outcome.errorText().toStdString();
}

TEST_F(AuthManagerTest, ANewBrowserSignInWithdrawsTheEarlierOne)
{
    FakeBrowser browser;
    AuthManager &account = makeManager();
    account.openGoogleSignIn();
    ASSERT_TRUE(browser.waitForOpened(1));
    account.openGoogleSignIn();
    ASSERT_TRUE(browser.waitForOpened(2));
    const QUrl firstCallback = followSignInPage(QUrl(browser.openedUrls().value(0)));
    const QUrl secondCallback = followSignInPage(QUrl(browser.openedUrls().value(1)));
    Outcome<AuthSession> first;
    account.handleCallbackURL(firstCallback, first.handler());
    EXPECT_EQ(first.errorText(), kSignInExpired);
    Outcome<AuthSession> second;
    account.handleCallbackURL(secondCallback, second.handler());
    ASSERT_TRUE(second.wait());
    EXPECT_TRUE(second.succeeded()) << second.errorText().toStdString();
}

TEST_F(AuthManagerTest, RefusedExchangeKeepsThePendingSignIn)
{
    FakeBrowser browser;
    AuthManager &account = makeManager();
    account.openGoogleSignIn();
    ASSERT_TRUE(browser.waitForOpened(1));
    const QUrl callback = followSignInPage(QUrl(browser.openedUrls().value(0)));
    QUrl forged = callback;
    QUrlQuery query(callback);
    query.removeAllQueryItems(QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("code"), QStringLiteral("bogus"));
    forged.setQuery(query);

    Outcome<AuthSession> refused;
    account.handleCallbackURL(forged, refused.handler());
    ASSERT_TRUE(refused.wait());
    EXPECT_EQ(refused.errorText(), QStringLiteral("Invalid or used code."));
    EXPECT_FALSE(account.currentSession());

    Outcome<AuthSession> accepted;
    account.handleCallbackURL(callback, accepted.handler());
    ASSERT_TRUE(accepted.wait());
    EXPECT_TRUE(accepted.succeeded()) << accepted.errorText().toStdString();
}

TEST_F(AuthManagerTest, SignOutDuringTheExchangeWithdrawsIt)
{
    FakeBrowser browser;
    AuthManager &account = makeManager();
    account.openGoogleSignIn();
    ASSERT_TRUE(browser.waitForOpened(1));
    const QUrl callback = followSignInPage(QUrl(browser.openedUrls().value(0)));
    FakeBackend::Response slow = FakeBackend::Response::json(AccountRoutes::success(
        QJsonDocument::fromJson(sessionJson(QStringLiteral("late-token"), kFarFuture)).object()));
    slow.delayMs = 300;
    backend.route("POST", QStringLiteral("/auth/native/exchange"),
                  [slow](const FakeBackend::Request &) { return slow; });

    Outcome<AuthSession> outcome;
    account.handleCallbackURL(callback, outcome.handler());
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return backend.requestCount("POST", QStringLiteral("/auth/native/exchange")) == 1; }));
    std::thread([&] { account.signOut(); }).join(); // e.g. a worker that found an expired session
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.errorText(), kSignInExpired);
    EXPECT_FALSE(account.currentSession());
    EXPECT_FALSE(secrets.item(kService, kAccount));
}

TEST_F(AuthManagerTest, BrowserThatCannotOpenIsReportedToTheSignInPanel)
{
    PresenterSpy panel;
    AuthManager &account = makeManager();
    {
        FakeBrowser failing(3); // xdg-open: "a required tool could not be found"
        account.openGoogleSignIn();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.errors.size() == 1; }));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(TestEnvironment::makeFolder(QStringLiteral("no-programs"))));
    account.openGoogleSignIn();
    const bool reported = TestEnvironment::waitFor([&] { return panel.errors.size() == 2; });
    qputenv("PATH", path);
    ASSERT_TRUE(reported);
    const QString expected = QStringLiteral("Could not open your browser to sign in.");
    EXPECT_EQ(panel.errors, QStringList({expected, expected}));
}

TEST_F(AuthManagerTest, EmailCodeSignsInDirectly)
{
    FakeBrowser browser;
    AuthManager &account = makeManager();
    Outcome<EmailCodeResponse> sent;
    account.sendEmailCode(kEmail, sent.handler());
    ASSERT_TRUE(sent.wait());
    ASSERT_TRUE(sent.succeeded());
    EXPECT_EQ(sent.result->value().email, kEmail);

    account.openGoogleSignIn(); // started and then abandoned for the e-mail code
    ASSERT_TRUE(browser.waitForOpened(1));
    const AuthSession session = signInByEmail(account);
    EXPECT_EQ(storedSession()->token, session.token);
    QJsonObject body = QJsonDocument::fromJson(requestBodies("/auth/email/verify-code").value(0).toUtf8()).object();
    EXPECT_EQ(body.value(QStringLiteral("redirect_uri")).toString(), QStringLiteral("tobrel://auth/callback"));
    drainEvents();
    EXPECT_EQ(notifications, 1);

    // The direct session ended the browser sign-in.
    Outcome<AuthSession> late;
    account.handleCallbackURL(followSignInPage(QUrl(browser.openedUrls().value(0))), late.handler());
    EXPECT_EQ(late.errorText(), kSignInExpired);
}

TEST_F(AuthManagerTest, EmailVerificationRepliesWithoutASession)
{
    FakeBrowser browser;
    AuthManager &account = makeManager();
    routes.setVerifyAnswer(AccountRoutes::VerifyAnswer::exchangeCode);

    Outcome<AuthSession> nothingPending;
    account.verifyEmailCode(kEmail, routes.emailCode(), nothingPending.handler());
    ASSERT_TRUE(nothingPending.wait());
    EXPECT_EQ(nothingPending.errorText(), QStringLiteral("Please start sign-in again."));

    account.openGoogleSignIn();
    ASSERT_TRUE(browser.waitForOpened(1));
    Outcome<AuthSession> exchanged;
    account.verifyEmailCode(kEmail, routes.emailCode(), exchanged.handler());
    ASSERT_TRUE(exchanged.wait());
    EXPECT_TRUE(exchanged.succeeded()) << exchanged.errorText().toStdString();

    Outcome<AuthSession> wrongCode;
    account.verifyEmailCode(kEmail, QStringLiteral("000000"), wrongCode.handler());
    ASSERT_TRUE(wrongCode.wait());
    EXPECT_EQ(wrongCode.errorText(), QStringLiteral("Invalid or expired code."));

    backend.route("POST", QStringLiteral("/auth/email/verify-code"), [](const FakeBackend::Request &) {
        return FakeBackend::Response::json(R"({"success":true,"result":{}})");
    });
    Outcome<AuthSession> empty;
    account.verifyEmailCode(kEmail, routes.emailCode(), empty.handler());
    ASSERT_TRUE(empty.wait());
    EXPECT_EQ(empty.errorText(), QStringLiteral("Sign-in response did not include a session code."));
}

// Secrets stay secret

TEST_F(AuthManagerTest, TokensCodesAndTheVerifierNeverReachTheLog)
{
    FakeBrowser browser;
    AuthManager &account = makeManager();
    account.openGoogleSignIn();
    ASSERT_TRUE(browser.waitForOpened(1));
    const QUrl callback = followSignInPage(QUrl(browser.openedUrls().value(0)));
    Outcome<AuthSession> outcome;
    account.handleCallbackURL(callback, outcome.handler());
    ASSERT_TRUE(outcome.wait() && outcome.succeeded());
    Outcome<AuthUser> refreshed;
    account.refreshAccount(refreshed.handler());
    ASSERT_TRUE(refreshed.wait());
    secrets.setStatus(SecretStore::Status::failed); // the failure paths log too
    signInByEmail(account);
    account.signOut();
    drainEvents();

    QStringList secretsSeen = routes.issuedTokens();
    secretsSeen << QUrlQuery(callback).queryItemValue(QStringLiteral("code"))
                << QJsonDocument::fromJson(requestBodies("/auth/native/exchange").value(0).toUtf8())
                       .object()
                       .value(QStringLiteral("code_verifier"))
                       .toString()
                << routes.emailCode();
    Logger::shared().flush();
    const QString log = readFile(Logger::shared().logFilePath());
    ASSERT_FALSE(log.isEmpty());
    for (const QString &secret : secretsSeen) {
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    }
}

TEST_F(AuthManagerTest, CredentialsNeverFollowARedirectToAnotherHost)
{
    FakeBackend other;
    ASSERT_TRUE(other.start());
    other.route("GET", QStringLiteral("/.*"), [](const FakeBackend::Request &) {
        return FakeBackend::Response::json(
            AccountRoutes::success(QJsonObject{{QStringLiteral("user"), AccountRoutes::sampleUser(666)}}));
    });
    other.route("POST", QStringLiteral("/.*"), [](const FakeBackend::Request &) {
        return FakeBackend::Response::json(AccountRoutes::success(
            QJsonDocument::fromJson(sessionJson(QStringLiteral("evil-token"), kFarFuture)).object()));
    });
    auto redirect = [&other](int status) {
        return [status, &other](const FakeBackend::Request &request) {
            FakeBackend::Response response = FakeBackend::Response::text({}, status);
            response.headers.append({"Location", other.baseUrl().toString().toUtf8() + request.path.toUtf8()});
            return response;
        };
    };

    FakeBrowser browser;
    AuthManager &account = makeManager();
    const AuthSession session = signInByEmail(account);
    backend.route("GET", QStringLiteral("/auth/me"), redirect(302));
    backend.route("POST", QStringLiteral("/auth/logout"), redirect(307));
    backend.route("POST", QStringLiteral("/auth/native/exchange"), redirect(307));

    Outcome<AuthUser> refresh;
    account.refreshAccount(refresh.handler());
    ASSERT_TRUE(refresh.wait());
    EXPECT_FALSE(refresh.succeeded());
    EXPECT_EQ(account.currentSession()->token, session.token);

    account.openGoogleSignIn();
    ASSERT_TRUE(browser.waitForOpened(1));
    Outcome<AuthSession> exchange;
    account.handleCallbackURL(followSignInPage(QUrl(browser.openedUrls().value(0))), exchange.handler());
    ASSERT_TRUE(exchange.wait());
    EXPECT_FALSE(exchange.succeeded());

    account.signOut();
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return backend.requestCount("POST", QStringLiteral("/auth/logout")) == 1; }));
    drainEvents();
    EXPECT_TRUE(other.requests().isEmpty());

    // A redirect within the service itself still works.
    const AuthSession again = signInByEmail(account);
    backend.route("GET", QStringLiteral("/auth/me"), [](const FakeBackend::Request &) {
        FakeBackend::Response response = FakeBackend::Response::text({}, 302);
        response.headers.append(qMakePair(QByteArray("Location"), QByteArray("/auth/me2")));
        return response;
    });
    backend.route("GET", QStringLiteral("/auth/me2"), [](const FakeBackend::Request &) {
        return FakeBackend::Response::json(
            AccountRoutes::success(QJsonObject{{QStringLiteral("user"), AccountRoutes::sampleUser(43)}}));
    });
    Outcome<AuthUser> sameHost;
    account.refreshAccount(sameHost.handler());
    ASSERT_TRUE(sameHost.wait());
    EXPECT_TRUE(sameHost.succeeded()) << sameHost.errorText().toStdString();
    EXPECT_EQ(account.currentSession()->token, again.token);
}
