#include "SignIn/LoginPanel.h"

#include "Account/AuthManager.h"
#include "Core/LanguageService.h"
#include "Core/Preferences.h"
#include "Core/ScreenManager.h"
#include "Platform/WindowHints.h"
#include "SignIn/SignInPages.h"
#include "UI/ChildConnections.h"
#include "UI/FocusSweepLoadingView.h"
#include "UI/PanelStyle.h"
#include "UI/RoundedWindowShape.h"
#include "Web/ScriptMessageBridge.h"
#include "Web/WebPageScheme.h"
#include "Web/WebViewFactory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTimeZone>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <utility>

// The panel's page: it goes only where the panel sends it. Links, form posts, redirects, script navigations and
// new windows are refused, so the bridge never serves a page we did not write.
class LoginWebPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

    void setAllowedUrl(const QUrl &url) { m_allowedUrl = url; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return isMainFrame && !m_allowedUrl.isEmpty() && url == m_allowedUrl;
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    QUrl m_allowedUrl;
};

namespace {

// The header: dragging it moves the panel.
class PanelHeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), PanelStyle::overlay());
        painter.fillRect(QRect(0, height() - 1, width(), 1), PanelStyle::hairline());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && window()->windowHandle())
            window()->windowHandle()->startSystemMove();
    }
};

// The borderless close mark of the header.
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(LanguageService::tr("Close"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = PanelStyle::textPrimary();
        if (!underMouse())
            tint.setAlphaF(0.8);
        painter.setPen(QPen(tint, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QRectF mark = QRectF(rect()).adjusted(7, 7, -7, -7);
        painter.drawLine(mark.topLeft(), mark.bottomRight());
        painter.drawLine(mark.topRight(), mark.bottomLeft());
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
};

} // namespace

LoginPanel &LoginPanel::shared()
{
    // Lives for the whole run, like the account manager it talks to, but goes before the engine's profile, which
    // the application owns: a page outliving its profile takes the engine down at exit.
    static LoginPanel *panel = nullptr;
    if (!panel) {
        panel = new LoginPanel(AuthManager::shared());
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { delete std::exchange(panel, nullptr); });
    }
    return *panel;
}

LoginPanel::LoginPanel(AuthManager &account, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_account(account)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    m_shape = new RoundedWindowShape(this, 12);
    resize(panelSize);
    setWindowTitle(LanguageService::tr("Sign In"));

    m_webView = new QWebEngineView(this);
    m_page = new LoginWebPage(WebViewFactory::profile(), m_webView);
    WebViewFactory::configure(m_page, WebViewFactory::PageKind::generated);
    m_webView->setPage(m_page);
    // A dropped file would be loaded in place of our page; nothing is dropped here. The view draws through a child
    // widget made (and remade) by the engine, which takes drops of its own.
    refuseDrops(m_webView);
    m_bridge = new ScriptMessageBridge(m_page, {SignInPages::handlerName}, this);
    connect(m_bridge, &ScriptMessageBridge::messageReceived, this, &LoginPanel::handleMessage);
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        // Only our own page counts; a refused navigation is no load of ours.
        if (info.url() != m_pageUrl)
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_loadFailedView->hide();
            startLoadingIndicator();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            stopLoadingIndicator();
            Q_EMIT pageLoaded(true);
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            stopLoadingIndicator();
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            stopLoadingIndicator();
            m_loadFailedView->show();
            Q_EMIT pageLoaded(false);
            break;
        }
    });

    buildLayout();

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { hide(); });

    WindowHints::setOnAllDesktops(this, true);
}

LoginPanel::~LoginPanel()
{
    endConnectionsFromChildren(this);
    if (!m_pageUrl.isEmpty())
        WebPageScheme::withdraw(m_pageUrl);
}

void LoginPanel::buildLayout()
{
    const int width = panelSize.width();
    auto *header = new PanelHeader(this);
    header->setGeometry(0, 0, width, headerHeight);

    auto *close = new CloseButton(header);
    close->setGeometry(12, 12, 24, 24);
    connect(close, &QAbstractButton::clicked, this, [this] { hide(); });

    auto *title = new QLabel(LanguageService::tr("Sign In"), header);
    title->setGeometry(48, 15, width - 96, 18);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(PanelStyle::systemFont(13, QFont::DemiBold));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, PanelStyle::textPrimary());
    title->setPalette(palette);
    m_titleLabel = title;

    m_webView->setGeometry(0, headerHeight, width, panelSize.height() - headerHeight);

    // Both centred on the web view's area.
    const QRect area = m_webView->geometry();
    m_loadingIndicator = new FocusSweepLoadingView(this);
    m_loadingIndicator->setGeometry(QRect(QPoint(0, 0), FocusSweepLoadingView::designSize)
                                        .translated(area.center() - QPoint(80, 86)));
    m_loadingIndicator->hide();
    m_loadFailedView = new LoadFailedAnimationView(this);
    m_loadFailedView->setGeometry(QRect(0, 0, 170, 170).translated(area.center() - QPoint(85, 85)));
    m_loadFailedView->hide();
}

void LoginPanel::refuseDrops(QWidget *widget)
{
    widget->setAcceptDrops(false);
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        refuseDrops(child);
}

bool LoginPanel::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            refuseDrops(child);
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void LoginPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, PanelStyle::surface());
}

QString LoginPanel::title() const
{
    return m_titleLabel ? m_titleLabel->text() : QString();
}

bool LoginPanel::isLoadingShown() const
{
    return m_loadingIndicator->isLoading() && !m_loadingIndicator->isHidden();
}

bool LoginPanel::isFailureShown() const
{
    return !m_loadFailedView->isHidden();
}

void LoginPanel::show(const QPointF &near)
{
    m_awaitingBrowser = false;
    loadCurrentState();
    setGeometry(ScreenManager::centeredFrame(QSizeF(panelSize), near).toRect());
    m_hasBeenPlaced = true;
    bringForward();
}

void LoginPanel::finishSignIn()
{
    m_webView->stop();
    hide();
}

void LoginPanel::showAuthError(const QString &message)
{
    runScript(QStringLiteral("window.TobrelAuth && window.TobrelAuth.setStatus(") + SignInPages::jsString(message)
              + QStringLiteral(", 'error')"));
    if (isVisible())
        return;
    // Back from the browser with an error: the sign-in page is still loaded with what the user typed, and the
    // status line above already says what happened.
    if (std::exchange(m_awaitingBrowser, false) && !m_pageUrl.isEmpty()) {
        bringForward();
        return;
    }
    loadAuthPage(message);
    // Never shown yet: the screen under the pointer, not the desktop's corner under its panels.
    if (!m_hasBeenPlaced) {
        setGeometry(ScreenManager::centeredFrame(QSizeF(panelSize), QCursor::pos()).toRect());
        m_hasBeenPlaced = true;
    }
    bringForward();
}

void LoginPanel::bringForward()
{
    QWidget::show();
    // X11 window managers may refuse to focus a window when the user is busy elsewhere (focus-stealing
    // prevention); the panel is then shown above the others without the keyboard.
    raise();
    activateWindow();
    m_webView->setFocus();
}

void LoginPanel::loadCurrentState()
{
    // An expired session is signed out by the reader and answers none.
    const std::optional<AuthSession> session = m_account.currentSession();
    if (!session) {
        loadAuthPage();
        return;
    }
    loadAccountPage(*session);
    QPointer<LoginPanel> self(this);
    m_account.refreshAccount([self](const AuthResult<AuthUser> &result) {
        if (!self || !self->isVisible())
            return;
        const std::optional<AuthSession> current = self->m_account.currentSession();
        if (!current)
            self->loadAuthPage();
        else if (result.isSuccess())
            self->loadAccountPage(*current);
    });
}

void LoginPanel::loadAuthPage(const std::optional<QString> &status)
{
    loadPage(SignInPages::authPage(status), QStringLiteral("Sign In"));
}

void LoginPanel::loadAccountPage(const AuthSession &session)
{
    loadPage(SignInPages::accountPage(session, Preferences::shared().appLanguage(), QTimeZone::systemTimeZone()),
             QStringLiteral("Account"));
}

void LoginPanel::loadPage(const QString &html, const QString &titleKey)
{
    m_loadFailedView->hide();
    startLoadingIndicator();
    if (m_titleLabel)
        m_titleLabel->setText(LanguageService::translation(titleKey));
    const QUrl previous = m_pageUrl;
    m_pageUrl = WebPageScheme::publish(html.toUtf8(), this);
    m_page->setAllowedUrl(m_pageUrl);
    m_bridge->setExpectedUrl(m_pageUrl);
    m_page->load(m_pageUrl);
    if (!previous.isEmpty())
        WebPageScheme::withdraw(previous);
}

void LoginPanel::startLoadingIndicator()
{
    if (m_loadingIndicator->isLoading())
        return;
    m_loadingIndicator->setLoading(true);
    m_loadingIndicator->show();
    m_loadingIndicator->raise();
}

void LoginPanel::stopLoadingIndicator()
{
    if (!m_loadingIndicator->isLoading())
        return;
    m_loadingIndicator->setLoading(false);
    m_loadingIndicator->hide();
}

void LoginPanel::runScript(const QString &script)
{
    m_page->runJavaScript(script);
}

void LoginPanel::setStatus(const QString &text, const char *tone)
{
    runScript(QStringLiteral("window.TobrelAuth.setStatus(") + SignInPages::jsString(text) + QStringLiteral(", '")
              + QLatin1String(tone) + QStringLiteral("')"));
}

void LoginPanel::handleMessage(const QString &name, const QJsonValue &body)
{
    const std::optional<SignInMessage> message = SignInMessage::parse(name, body);
    if (!message)
        return;
    QPointer<LoginPanel> self(this);
    switch (message->type) {
    case SignInMessage::Type::google:
        setStatus(LanguageService::tr("Continue in your browser to finish Google sign-in."), "info");
        // Hidden first: a browser that cannot be opened reports through showAuthError, which must find the
        // panel hidden to bring it back with the error.
        m_awaitingBrowser = true;
        hide();
        m_account.openGoogleSignIn();
        break;
    case SignInMessage::Type::sendEmailCode: {
        if (message->email.isEmpty()) {
            setStatus(LanguageService::tr("Enter your email address."), "error");
            return;
        }
        const QString email = message->email;
        m_account.sendEmailCode(email, [self, email](const AuthResult<EmailCodeResponse> &result) {
            if (!self)
                return;
            if (result.isSuccess()) {
                self->runScript(QStringLiteral("window.TobrelAuth.emailCodeSent(") + SignInPages::jsString(email)
                                + QLatin1Char(')'));
                return;
            }
            self->setStatus(result.error().localizedDescription(), "error");
            self->runScript(QStringLiteral("window.TobrelAuth.setBusy(false)"));
        });
        break;
    }
    case SignInMessage::Type::verifyEmailCode:
        if (message->email.isEmpty() || message->code.isEmpty()) {
            setStatus(LanguageService::tr("Enter your email and 6 digit code."), "error");
            return;
        }
        m_account.verifyEmailCode(message->email, message->code, [self](const AuthResult<AuthSession> &result) {
            if (!self)
                return;
            if (result.isSuccess()) {
                self->finishSignIn();
                return;
            }
            self->setStatus(result.error().localizedDescription(), "error");
            self->runScript(QStringLiteral("window.TobrelAuth.setBusy(false)"));
        });
        break;
    case SignInMessage::Type::logout:
        m_account.signOut();
        loadAuthPage();
        break;
    }
}
