#pragma once

#include "Account/SignInPresenter.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class AuthManager;
struct AuthSession;
class FocusSweepLoadingView;
class LoadFailedAnimationView;
class LoginWebPage;
class QJsonValue;
class QLabel;
class QWebEngineView;
class RoundedWindowShape;
class ScriptMessageBridge;

// The floating 400 × 500 panel in which the user signs in (browser or e-mail code) or looks at the signed-in
// account. It shows one of two generated pages and carries the bridge between them and the account manager: the
// page posts to "loginHandler", the panel answers with short scripts on `window.TobrelAuth`. It keeps no state of
// its own: each page is rendered from the account manager's session at that moment.
//
// `shared()` makes the one panel of the process on first use (and WebEngine with it), over AuthManager::shared();
// tests make their own over a manager of theirs. It takes keyboard focus (the page has inputs). Main thread.
class LoginPanel : public QWidget, public SignInPresenter {
    Q_OBJECT
public:
    static LoginPanel &shared();

    explicit LoginPanel(AuthManager &account, QWidget *parent = nullptr);
    ~LoginPanel() override;

    // Renders the page for the current session and brings the panel forward, centred on the screen that holds
    // `near`.
    void show(const QPointF &near) override;
    // Stops the page's loading and hides the panel after a sign-in finished elsewhere.
    void finishSignIn() override;
    // Shows `message` as an error in the sign-in page; a hidden panel comes back with the sign-in page.
    void showAuthError(const QString &message) override;

    static constexpr QSize panelSize{400, 500};
    static constexpr int headerHeight = 48;

    // For tests and the gallery.
    QWebEngineView *webView() const { return m_webView; }
    QString title() const;
    QUrl pageUrl() const { return m_pageUrl; }
    bool isLoadingShown() const;
    bool isFailureShown() const;

Q_SIGNALS:
    // A page (sign-in or account) finished loading, successfully or not.
    void pageLoaded(bool ok);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void refuseDrops(QWidget *widget);
    void loadCurrentState();
    void loadAuthPage(const std::optional<QString> &status = std::nullopt);
    void loadAccountPage(const AuthSession &session);
    void loadPage(const QString &html, const QString &titleKey);
    void bringForward();
    void handleMessage(const QString &name, const QJsonValue &body);
    void runScript(const QString &script);
    void setStatus(const QString &text, const char *tone);
    void startLoadingIndicator();
    void stopLoadingIndicator();

    AuthManager &m_account;
    QWebEngineView *m_webView = nullptr;
    LoginWebPage *m_page = nullptr;
    ScriptMessageBridge *m_bridge = nullptr;
    FocusSweepLoadingView *m_loadingIndicator = nullptr;
    LoadFailedAnimationView *m_loadFailedView = nullptr;
    QPointer<QLabel> m_titleLabel;
    RoundedWindowShape *m_shape = nullptr;
    QUrl m_pageUrl;
    bool m_hasBeenPlaced = false;
    bool m_awaitingBrowser = false; // hidden while the browser signs in; the page keeps what was typed
};
