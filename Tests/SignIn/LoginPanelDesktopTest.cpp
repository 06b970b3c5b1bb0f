#include "Account/AccountTestSupport.h"
#include "Account/AuthManager.h"
#include "Core/LanguageService.h"
#include "Core/ScreenManager.h"
#include "FakeBackend/AccountRoutes.h"
#include "FakeBackend/FakeBackend.h"
#include "Platform/UserDefaults.h"
#include "SignIn/LoginPanel.h"
#include "SignIn/SignInPages.h"
#include "Support/TestEnvironment.h"
#include "Web/WebPageScheme.h"
#include "Web/WebTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

const QString kEmail = QStringLiteral("ada@example.com");

// The panel over a manager of its own, against the fake service, installed as the sign-in presenter.
class LoginPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.start());
        const QString folder = TestEnvironment::makeFolder(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        defaults = std::make_unique<UserDefaults>(folder + QStringLiteral("/defaults.json"));
        makePanel(backend.baseUrl());
    }
    void TearDown() override
    {
        SignInPresenter::setProvider({});
        panel.reset();
        manager.reset();
        drainEvents();
        backend.stop();
    }
    void makePanel(const QUrl &base)
    {
        panel.reset();
        manager = std::make_unique<AuthManager>(base, secrets, *defaults);
        panel = std::make_unique<LoginPanel>(*manager);
        SignInPresenter::setProvider([this] { return panel.get(); });
    }
    QWebEnginePage *page() const { return panel->webView()->page(); }
    QVariant js(const QString &script) const { return WebTest::run(page(), script); }
    QString status() const { return js(QStringLiteral("document.getElementById('status').textContent")).toString(); }
    QString tone() const { return js(QStringLiteral("document.getElementById('status').className")).toString(); }
    // Waits until the page the panel rendered last has loaded.
    bool waitForPage()
    {
        return TestEnvironment::waitFor([this] { return page()->url() == panel->pageUrl() && !panel->isLoadingShown(); },
                                        15000)
               && WebTest::waitForScript(page(), QStringLiteral("document.readyState === 'complete'"));
    }
    bool showAndWait()
    {
        panel->show(QPointF(40, 40));
        return waitForPage();
    }
    bool signIn() { return ::signInByEmail(*manager, routes).has_value(); }

    FakeBackend backend;
    AccountRoutes routes{backend};
    MemorySecretStore secrets;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AuthManager> manager;
    std::unique_ptr<LoginPanel> panel;
};

} // namespace

TEST_F(LoginPanelTest, SignedOutShowsTheSignInPageCentredAboveOthers)
{
    ASSERT_TRUE(showAndWait());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->title(), LanguageService::tr("Sign In"));
    EXPECT_EQ(QRectF(panel->geometry()), ScreenManager::centeredFrame(QSizeF(400, 500), QPointF(40, 40)));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(js(QStringLiteral("!!window.TobrelAuth && !!document.getElementById('sendBtn')")).toBool());
    EXPECT_FALSE(panel->isFailureShown());
    EXPECT_FALSE(panel->webView()->acceptDrops());

    // Escape and the close button only hide it.
    QTest::keyClick(panel->webView()->focusProxy(), Qt::Key_Escape);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !panel->isVisible(); }));
}

TEST_F(LoginPanelTest, AnExpiredSessionIsSignedOutOnShow)
{
    secrets.put(AuthManager::keychainService, AuthManager::sessionKey,
                sessionJson(QStringLiteral("old"), QStringLiteral("2001-01-01T00:00:00Z")));
    makePanel(backend.baseUrl());
    ASSERT_TRUE(showAndWait());
    EXPECT_EQ(panel->title(), LanguageService::tr("Sign In"));
    EXPECT_FALSE(secrets.item(AuthManager::keychainService, AuthManager::sessionKey));
}

TEST_F(LoginPanelTest, AccountPageFollowsTheRefresh)
{
    QJsonObject user = AccountRoutes::sampleUser();
    user[QStringLiteral("name")] = QStringLiteral("Before");
    routes.setUser(user);
    ASSERT_TRUE(signIn());
    user[QStringLiteral("name")] = QStringLiteral("After");
    routes.setUser(user);

    // Refreshed while open: rendered again with the fresh record.
    ASSERT_TRUE(showAndWait());
    EXPECT_EQ(panel->title(), LanguageService::tr("Account"));
    ASSERT_TRUE(WebTest::waitForScript(page(), QStringLiteral("document.querySelector('h1').textContent === 'After'")));
    EXPECT_FALSE(js(QStringLiteral("'TobrelAuth' in window")).toBool());

    // A network failure keeps the page.
    backend.route("GET", QStringLiteral("/auth/me"), [](const FakeBackend::Request &) {
        FakeBackend::Response response;
        response.dropConnection = true;
        return response;
    });
    // (The network layer may send a GET again once when the connection drops.)
    const auto refreshes = [&] { return backend.requestCount("GET", QStringLiteral("/auth/me")); };
    int before = refreshes();
    ASSERT_TRUE(showAndWait());
    const QUrl kept = panel->pageUrl();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return refreshes() > before; }));
    drainEvents();
    QTest::qWait(300);
    EXPECT_EQ(panel->pageUrl(), kept);
    EXPECT_TRUE(manager->currentSession());

    // Answered after the panel closed: nothing is rendered.
    backend.route("GET", QStringLiteral("/auth/me"), [user](const FakeBackend::Request &) {
        FakeBackend::Response response = FakeBackend::Response::json(AccountRoutes::success(QJsonObject{{"user", user}}));
        response.delayMs = 400;
        return response;
    });
    before = refreshes();
    ASSERT_TRUE(showAndWait());
    const QUrl closedOn = panel->pageUrl();
    panel->hide();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return refreshes() > before; }));
    QTest::qWait(800);
    EXPECT_EQ(panel->pageUrl(), closedOn);

    // A 401 signs out and turns the open page into the sign-in page.
    backend.route("GET", QStringLiteral("/auth/me"), [](const FakeBackend::Request &) {
        return FakeBackend::Response::json(AccountRoutes::failure(QStringLiteral("Unauthorized")), 401);
    });
    ASSERT_TRUE(showAndWait());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel->title() == LanguageService::tr("Sign In"); }));
    EXPECT_FALSE(manager->currentSession());
}

TEST_F(LoginPanelTest, EmailSignInEndToEnd)
{
    ASSERT_TRUE(showAndWait());
    // Enter before a code was sent runs sendCode: without an address it only complains.
    js(QStringLiteral("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'}))"));
    EXPECT_EQ(status(), LanguageService::tr("Enter your email address."));
    EXPECT_EQ(tone(), QStringLiteral("error"));

    js(QStringLiteral("document.getElementById('email').value = '  %1 '; TobrelAuth.sendCode()").arg(kEmail));
    ASSERT_TRUE(WebTest::waitForScript(page(), QStringLiteral("document.getElementById('codeWrap').style.display === 'block'")));
    EXPECT_EQ(js(QStringLiteral("document.activeElement.id")).toString(), QStringLiteral("code"));
    EXPECT_EQ(tone(), QStringLiteral("ok"));
    EXPECT_FALSE(js(QStringLiteral("document.getElementById('sendBtn').disabled")).toBool());
    EXPECT_EQ(backend.requestCount("POST", QStringLiteral("/auth/email/send-code")), 1);

    // Codes the page refuses: nothing is posted.
    for (const char *code : {"12345", "12a456", ""}) {
        js(QStringLiteral("document.getElementById('code').value = '%1'; TobrelAuth.verifyCode()")
               .arg(QLatin1String(code)));
        EXPECT_EQ(status(), LanguageService::tr("Enter the 6 digit code from your email.")) << code;
    }
    js(QStringLiteral("document.getElementById('email').value = ' '; document.getElementById('code').value = '%1';"
                      "TobrelAuth.verifyCode()")
           .arg(routes.emailCode()));
    EXPECT_EQ(status(), LanguageService::tr("Enter the 6 digit code from your email.")) << "no address";

    // A wrong code: the failure shows and the buttons come back.
    js(QStringLiteral("document.getElementById('email').value = '%1'; document.getElementById('code').value = "
                      "'000000'; TobrelAuth.verifyCode()").arg(kEmail));
    ASSERT_TRUE(WebTest::waitForScript(page(), QStringLiteral("document.getElementById('status').className === 'error'")));
    EXPECT_FALSE(js(QStringLiteral("document.getElementById('verifyBtn').disabled")).toBool());
    EXPECT_EQ(backend.requestCount("POST", QStringLiteral("/auth/email/verify-code")), 1);

    // Enter after the code was sent runs verifyCode.
    js(QStringLiteral("document.getElementById('code').value = '%1';"
                      "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'}))").arg(routes.emailCode()));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !panel->isVisible(); }, 10000));
    const std::optional<AuthSession> session = manager->currentSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->user.email, kEmail);
    EXPECT_TRUE(secrets.item(AuthManager::keychainService, AuthManager::sessionKey));
}

TEST_F(LoginPanelTest, BusyDisablesOnlyThePrimaryButtons)
{
    ASSERT_TRUE(showAndWait());
    js(QStringLiteral("TobrelAuth.setBusy(true)"));
    const QString disabled = QStringLiteral("['googleBtn','email','sendBtn','code','verifyBtn']"
                                            ".map(function (id) { return document.getElementById(id).disabled; })"
                                            ".join(',')");
    EXPECT_EQ(js(disabled).toString(), QStringLiteral("false,false,true,false,true"));
    js(QStringLiteral("TobrelAuth.setBusy(false)"));
    EXPECT_EQ(js(disabled).toString(), QStringLiteral("false,false,false,false,false"));
    js(QStringLiteral("TobrelAuth.setStatus('x', 'info'); TobrelAuth.setStatus()"));
    EXPECT_EQ(status(), QString());
    EXPECT_EQ(tone(), QString());
}

TEST_F(LoginPanelTest, TextsFromOutsideShowLiterallyAndPostNothing)
{
    ASSERT_TRUE(signIn());
    const QString logout = QStringLiteral("window.webkit.messageHandlers.loginHandler.postMessage({type:'logout'})");
    // A callback error (hidden panel): the sign-in page's status line.
    const QString injected = QStringLiteral("</script><script>%1</script> \"q\" \\").arg(logout);
    panel->showAuthError(injected);
    ASSERT_TRUE(waitForPage());
    ASSERT_TRUE(WebTest::waitForScript(page(), QStringLiteral("document.getElementById('status').textContent !== ''")));
    EXPECT_EQ(status(), injected);
    EXPECT_EQ(tone(), QStringLiteral("error"));
    EXPECT_TRUE(js(QStringLiteral("!!window.TobrelAuth")).toBool()) << "the page still works";

    // A name that is markup, on the account page.
    QJsonObject user = AccountRoutes::sampleUser();
    user[QStringLiteral("name")] = QStringLiteral("<img src=x onerror=\"%1\">").arg(logout);
    routes.setUser(user);
    manager->refreshAccount();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return manager->currentSession()->user.name == user["name"].toString(); }));
    ASSERT_TRUE(showAndWait());
    ASSERT_TRUE(WebTest::waitForScript(page(), QStringLiteral("document.querySelector('h1').textContent.startsWith('<img')")));
    EXPECT_EQ(js(QStringLiteral("document.images.length")).toInt(), 0);
    QTest::qWait(300);
    EXPECT_TRUE(manager->currentSession());
    EXPECT_EQ(backend.requestCount("POST", QStringLiteral("/auth/logout")), 0);

    // An error while the account page is visible changes nothing.
    const QUrl accountPage = panel->pageUrl();
    panel->showAuthError(QStringLiteral("late"));
    QTest::qWait(200);
    EXPECT_EQ(panel->pageUrl(), accountPage);
}

TEST_F(LoginPanelTest, ThePageGoesNowhereElse)
{
    ASSERT_TRUE(showAndWait());
    const QUrl ours = panel->pageUrl();
    js(QStringLiteral("location.href = 'tobrel-page://page/00000000000000000000000000000000'"));
    js(QStringLiteral("window.open('https://example.com/')"));
    js(QStringLiteral("var f = document.createElement('form'); f.method = 'post'; f.action = 'https://example.com/';"
                      "document.body.appendChild(f); f.submit()"));
    QTest::qWait(500);
    EXPECT_EQ(page()->url(), ours);
    EXPECT_TRUE(js(QStringLiteral("!!window.TobrelAuth")).toBool());
    EXPECT_FALSE(panel->isFailureShown());

    // A dropped page would load with the bridge: the view and the engine's drawing widget refuse drops.
    const QString dropped = TestEnvironment::writeFile(TestEnvironment::home() + QStringLiteral("/drop.html"),
                                                       "<script>location.href='about:blank'</script>");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dropped)});
    QWidget *target = panel->webView()->focusProxy();
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->acceptDrops());
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_FALSE(drop.isAccepted());
    QTest::qWait(500);
    EXPECT_EQ(page()->url(), ours);

    // Still ours: its messages are served.
    js(QStringLiteral("TobrelAuth.post({type: 'sendEmailCode', email: ' '})"));
    ASSERT_TRUE(WebTest::waitForScript(page(), QStringLiteral("document.getElementById('status').className === 'error'")));
    EXPECT_EQ(backend.requestCount("POST", QStringLiteral("/auth/email/send-code")), 0);
}

TEST_F(LoginPanelTest, SignOutFromTheAccountPage)
{
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(showAndWait());
    ASSERT_EQ(panel->title(), LanguageService::tr("Account"));
    js(QStringLiteral("document.getElementById('signOutBtn').click()"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel->title() == LanguageService::tr("Sign In"); }));
    EXPECT_FALSE(manager->currentSession());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return backend.requestCount("POST", QStringLiteral("/auth/logout")) == 1; }));
    ASSERT_TRUE(waitForPage());
    EXPECT_TRUE(js(QStringLiteral("!!window.TobrelAuth")).toBool());
}

// A browser that cannot be opened ends with the panel shown and the error as the last word.
TEST_F(LoginPanelTest, GoogleWithoutABrowserShowsTheError)
{
    FakeBrowser browser(1);
    ASSERT_TRUE(showAndWait());
    js(QStringLiteral("TobrelAuth.google()"));
    ASSERT_TRUE(browser.waitForOpened(1));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel->isVisible(); }, 10000));
    ASSERT_TRUE(waitForPage());
    ASSERT_TRUE(WebTest::waitForScript(page(), QStringLiteral("document.getElementById('status').className === 'error'")));
    EXPECT_NE(status(), LanguageService::tr("Continue in your browser to finish Google sign-in."));
}

TEST_F(LoginPanelTest, GoogleWithoutAServiceAddressShowsTheErrorAtOnce)
{
    makePanel(QUrl());
    ASSERT_TRUE(showAndWait());
    js(QStringLiteral("TobrelAuth.google()"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return panel->isVisible() && page()->url() == panel->pageUrl()
               && js(QStringLiteral("document.getElementById('status').className")).toString() == "error";
    }, 10000));
    QTest::qWait(300);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(tone(), QStringLiteral("error"));
}

TEST_F(LoginPanelTest, AnErrorBeforeTheFirstShowCentresUnderThePointer)
{
    panel->showAuthError(QStringLiteral("Callback URL did not include a code."));
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(QRectF(panel->geometry()), ScreenManager::centeredFrame(QSizeF(400, 500), QCursor::pos()));
    ASSERT_TRUE(waitForPage());
    ASSERT_TRUE(WebTest::waitForScript(page(), QStringLiteral("document.getElementById('status').textContent !== ''")));
    EXPECT_EQ(status(), QStringLiteral("Callback URL did not include a code."));
}

TEST_F(LoginPanelTest, APageThatFailsShowsTheFailureMarkUntilTheNextRender)
{
    QSignalSpy loaded(panel.get(), &LoginPanel::pageLoaded);
    panel->show(QPointF(40, 40));
    EXPECT_TRUE(panel->isLoadingShown());
    WebPageScheme::withdraw(panel->pageUrl());
    ASSERT_TRUE(loaded.wait(15000));
    EXPECT_FALSE(loaded.last().value(0).toBool());
    EXPECT_TRUE(panel->isFailureShown());
    EXPECT_FALSE(panel->isLoadingShown());

    ASSERT_TRUE(showAndWait());
    EXPECT_FALSE(panel->isFailureShown());
}
