// Gallery pages of the sign-in panel: the sign-in page plain, with an info status, after a code was sent and with
// an error, and the account page; each in English and in Chinese.
#include "Gallery.h"

#include "Account/AuthManager.h"
#include "Core/LanguageService.h"
#include "Core/Preferences.h"
#include "Platform/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "SignIn/LoginPanel.h"
#include "SignIn/SignInPages.h"

#include <QDir>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Holds one session in memory, so the panel has an account to show without a keyring.
class FixtureSecrets : public SecretStore {
public:
    explicit FixtureSecrets(QByteArray session)
        : m_session(std::move(session))
    {
    }
    Status lookup(const QString &, const QString &, QByteArray *secret, QString *) override
    {
        if (m_session.isEmpty())
            return Status::notFound;
        *secret = m_session;
        return Status::ok;
    }
    Status store(const QString &, const QString &, const QString &, const QByteArray &secret, QString *) override
    {
        m_session = secret;
        return Status::ok;
    }
    Status remove(const QString &, const QString &, QString *) override
    {
        m_session.clear();
        return Status::ok;
    }

private:
    QByteArray m_session;
};

QByteArray fixtureSession()
{
    const QJsonObject user{{"id", 1042},
                           {"credits", 380},
                           {"email", "ada.lovelace@example.com"},
                           {"name", "Ada Lovelace"},
                           {"role", "user"},
                           {"auth_provider", "google"},
                           {"email_verified", true},
                           {"status", "active"},
                           {"created_at", "2026-01-02T10:00:00Z"},
                           {"updated_at", "2026-01-02T10:00:00Z"}};
    AuthSession session;
    session.user = *AuthUser::fromJson(user);
    session.token = QStringLiteral("gallery");
    session.expiresAt = QStringLiteral("2099-03-04T15:07:00Z");
    return session.toJsonData();
}

void settleUntilLoaded(GalleryContext &gallery, LoginPanel &panel)
{
    for (int i = 0; i < 40 && (panel.isLoadingShown() || panel.webView()->page()->url() != panel.pageUrl()); ++i)
        gallery.settle(100);
    gallery.settle(500);
}

void drawPanel(GalleryContext &gallery)
{
    const Preferences::AppLanguage before = Preferences::shared().appLanguage();
    UserDefaults defaults(QDir::tempPath() + QStringLiteral("/tobrel-gallery-signin.json"));
    for (auto [language, suffix] : {std::pair{Preferences::AppLanguage::english, QStringLiteral("-en")},
                                    std::pair{Preferences::AppLanguage::chinese, QStringLiteral("-zh")}}) {
        Preferences::shared().setAppLanguage(language);
        {
            FixtureSecrets secrets{{}};
            AuthManager account(QUrl(), secrets, defaults);
            LoginPanel panel(account);
            panel.show(QPointF(640, 400));
            settleUntilLoaded(gallery, panel);
            gallery.grab(QStringLiteral("signin-page") + suffix, &panel);

            panel.webView()->page()->runJavaScript(
                QStringLiteral("TobrelAuth.setStatus(%1, 'info')")
                    .arg(SignInPages::jsString(LanguageService::tr("Opening Google sign-in in your browser."))));
            gallery.settle(300);
            gallery.grab(QStringLiteral("signin-page-info") + suffix, &panel);

            panel.webView()->page()->runJavaScript(QStringLiteral("TobrelAuth.emailCodeSent(%1)")
                                                       .arg(SignInPages::jsString(QStringLiteral("ada@example.com"))));
            gallery.settle(300);
            gallery.grab(QStringLiteral("signin-page-code-sent") + suffix, &panel);

            panel.hide();
            panel.showAuthError(QStringLiteral("This sign-in request expired. Please sign in again."));
            settleUntilLoaded(gallery, panel);
            gallery.grab(QStringLiteral("signin-page-error") + suffix, &panel);
        }
        {
            FixtureSecrets secrets(fixtureSession());
            AuthManager account(QUrl(), secrets, defaults);
            LoginPanel panel(account);
            panel.show(QPointF(640, 400));
            settleUntilLoaded(gallery, panel);
            gallery.grab(QStringLiteral("signin-account") + suffix, &panel);
        }
    }
    Preferences::shared().setAppLanguage(before);
}

} // namespace

TOBREL_GALLERY_PAGE("signin-panel", drawPanel);
