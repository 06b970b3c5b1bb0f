#include "Account/AccountTestSupport.h"
#include "Account/AuthManager.h"
#include "App/AppDelegate.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "FakeBackend/AccountRoutes.h"
#include "FakeBackend/FakeBackend.h"
#include "Platform/SecretStore.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUrlQuery>

namespace {

QString logText()
{
    Logger::shared().flush();
    QFile file(Logger::shared().logFilePath());
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The controller's side of the sign-in: the launch refreshes the account, and a tobrel:// URL handed over by a
// later launch reaches the account manager, whose answer closes the panel or shows the failure in it.
TEST(SignInCallback, LaunchRefreshesAndCallbacksReachTheAccountManager)
{
    if (qEnvironmentVariableIsEmpty("TOBREL_DESKTOP_SESSION"))
        GTEST_SKIP() << "needs the desktop session's keyring (tools/desktop-session)";
    FakeBackend backend;
    AccountRoutes routes(backend);
    ASSERT_TRUE(backend.start());
    SecretStore::system().remove(AuthManager::keychainService, AuthManager::sessionKey);
    Preferences::shared().setServiceBaseURL(backend.baseUrl().toString());
    AuthManager &account = AuthManager::shared();
    ASSERT_EQ(account.apiBase(), backend.baseUrl());
    PresenterSpy panel;
    FakeBrowser browser;

    ASSERT_TRUE(signInByEmail(account, routes));
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return backend.requestCount("GET", QStringLiteral("/auth/me")) == 1; }));

    account.openGoogleSignIn();
    ASSERT_TRUE(browser.waitForOpened(1));
    const QUrl callback = followSignInPage(QUrl(browser.openedUrls().value(0)));
    const QString code = QUrlQuery(callback).queryItemValue(QStringLiteral("code"));
    ASSERT_FALSE(code.isEmpty());
    delegate.handleLaunchArguments({callback.toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.finished == 1; }));
    EXPECT_EQ(account.currentSession()->token, routes.issuedTokens().value(1));

    // The same callback again: the sign-in is over, and the panel shows why.
    delegate.handleGetURLEvent(callback.toString(QUrl::FullyEncoded));
    const QString expired = QStringLiteral("This sign-in request expired. Please sign in again.");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.errors.size() == 1; }));
    EXPECT_EQ(panel.errors.value(0), expired);

    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("AppDelegate: Received deep link <redacted ")));
    EXPECT_TRUE(log.contains(QStringLiteral("AppDelegate: Auth callback exchanged for session")));
    EXPECT_TRUE(log.contains(QStringLiteral("AppDelegate: Auth callback failed: ") + expired));
    EXPECT_FALSE(log.contains(code));
    for (const QString &token : routes.issuedTokens())
        EXPECT_FALSE(log.contains(token));

    account.signOut();
}
