#include "App/StatusBarController.h"

#include "App/HotkeyRefusalNotice.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Platform/HotkeyAvailability.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Theme.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace {

// Through the translation tables; inside a QObject a bare tr() would be Qt's own, which knows none of them.
QString localized(const char *key)
{
    return LanguageService::translation(QString::fromUtf8(key));
}

const QString authDidChange = QStringLiteral("AuthManager.authDidChange");
const QString tasksDidChange = QStringLiteral("WidgetTaskManager.didChange");

} // namespace

StatusBarController::StatusBarController(StatusBarControllerDelegate delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(std::move(delegate))
    , m_statusItem(new QSystemTrayIcon(this))
    , m_fallbackMenu(std::make_unique<QMenu>())
{
    // The fallback menu is dark whatever the desktop's theme, like the tray.
    m_fallbackMenu->setStyleSheet(QStringLiteral(
        "QMenu { background: #232326; color: #ececf0; border: 1px solid #3a3a3f; padding: 4px; }"
        "QMenu::item { padding: 4px 24px 4px 12px; border-radius: 4px; }"
        "QMenu::item:selected { background: #3d3d44; }"
        "QMenu::separator { height: 1px; background: #3a3a3f; margin: 4px 6px; }"));
    connect(m_fallbackMenu.get(), &QMenu::aboutToShow, this, &StatusBarController::fillFallbackMenu);
    fillFallbackMenu();
    // A StatusNotifierItem host shows this menu itself; an XEmbed tray shows it on a right click.
    m_statusItem->setContextMenu(m_fallbackMenu.get());
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A second press soon after the first reaches an XEmbed icon only as a double click (the toolkit makes
        // no press of it), yet it is one more click on the icon: it closes the tray the first one opened.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            statusItemClicked(Click::trigger, QGuiApplication::queryKeyboardModifiers());
        else if (reason == QSystemTrayIcon::Context)
            statusItemClicked(Click::context, QGuiApplication::queryKeyboardModifiers());
    });
    updateMenuBarIcon();
    m_statusItem->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        Logger::info(QStringLiteral(
            "StatusBarController: no tray on this desktop yet; the status item docks when one appears, and the home window is the way in meanwhile"));
    }

    auto &center = NotificationCenter::defaultCenter();
    center.addObserver(authDidChange, this, [this](const Notification &) { refreshTray(); });
    center.addObserver(Preferences::preferencesDidChange, this, [this](const Notification &) {
        refreshTray();
        updateMenuBarIcon();
    });
    center.addObserver(HotkeyAvailability::didChange, this, [this](const Notification &) { refreshTray(); });
    center.addObserver(tasksDidChange, this, [this](const Notification &) {
        updateMenuBarIcon();
        refreshTray();
    });
    center.addObserver(Preferences::languageDidChange, this, [this](const Notification &) { languageDidChange(); });
}

StatusBarController::~StatusBarController()
{
    stopRunningAnimation();
    NotificationCenter::defaultCenter().removeObservers(this);
    m_statusItem->setContextMenu(nullptr);
}

StatusIconLook StatusBarController::iconLook(bool peekEnabled, int activeRuns, bool reduceMotion)
{
    StatusIconLook look;
    const QString running = localized("Tobrel, Widget task running");
    if (peekEnabled) {
        look.still = MenuBarCharacterIcon::State::Default;
        if (activeRuns > 0) {
            look.animated = !reduceMotion;
            look.accessibilityLabel = running;
        } else {
            look.accessibilityLabel = QStringLiteral("Tobrel");
        }
    } else {
        look.still = MenuBarCharacterIcon::State::PeekOff;
        look.accessibilityLabel = activeRuns > 0 ? running : localized("Tobrel, Vova off");
    }
    return look;
}

QRect StatusBarController::popoverFrame(const QRect &icon, const QRect &available)
{
    const int width = TrayPopoverPanel::panelWidth;
    const int height = TrayPopoverPanel::panelHeight;
    int x = icon.x() + icon.width() / 2 - width / 2;
    int y = icon.y() + icon.height() + 6;
    if (y + height > available.y() + available.height())
        y = icon.y() - 6 - height;
    x = std::clamp(x, available.x(), std::max(available.x(), available.x() + available.width() - width));
    return QRect(x, y, width, height);
}

QRect StatusBarController::iconGeometry() const
{
    // An XEmbed tray knows where the icon is; a StatusNotifierItem host does not say.
    return m_statusItem->geometry();
}

void StatusBarController::statusItemClicked(Click click, Qt::KeyboardModifiers modifiers)
{
    if (click == Click::context) {
        // A tray that shows the context menu itself has done so before reporting the click.
        if (!m_fallbackMenu->isVisible())
            showFallbackMenu();
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        showFallbackMenu();
        return;
    }
    // Clicking the icon takes the focus from the open tray, which closes it first: that click only closes.
    if (m_trayClosedAt.isValid() && m_trayClosedAt.msecsTo(QDateTime::currentDateTime()) < closingClickWindowMs) {
        m_trayClosedAt = {};
        return;
    }
    toggleTrayPanel();
}

void StatusBarController::toggleTrayPanel()
{
    if (isTrayVisible()) {
        m_trayPanel->close();
        return;
    }
    if (!m_trayPanel) {
        m_trayPanel = std::make_unique<TrayPopoverPanel>(this, this, m_delegate.activeTaskCount);
        connect(m_trayPanel.get(), &TrayPopoverPanel::closedByDeactivation, this,
                [this] { m_trayClosedAt = QDateTime::currentDateTime(); });
    }
    m_trayPanel->refreshState();
    QRect icon = iconGeometry();
    if (!icon.isValid())
        icon = QRect(QCursor::pos(), QSize(1, 1));
    const QScreen *screen = QGuiApplication::screenAt(icon.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    m_trayPanel->setGeometry(popoverFrame(icon, available));
    m_trayPanel->show();
    m_trayPanel->raise();
    m_trayPanel->activateWindow();
}

bool StatusBarController::isTrayVisible() const
{
    return m_trayPanel && m_trayPanel->isVisible();
}

void StatusBarController::fillFallbackMenu()
{
    m_fallbackMenu->clear();
    m_fallbackMenu->addAction(localized("Open Home"), this, [this] { openHome(); });
    m_fallbackMenu->addAction(localized("Preferences..."), this, [this] { openPreferences(); });
    m_fallbackMenu->addSeparator();
    QAction *quit = m_fallbackMenu->addAction(localized("Quit Tobrel"), this, [this] { quitApp(); });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void StatusBarController::showFallbackMenu()
{
    const QRect icon = iconGeometry();
    m_fallbackMenu->popup(icon.isValid() ? icon.topLeft() : QCursor::pos());
}

void StatusBarController::updateMenuBarIcon()
{
    const int runs = m_delegate.activeTaskCount ? m_delegate.activeTaskCount() : 0;
    m_look = iconLook(Preferences::shared().peekEnabled(), runs, Theme::reduceMotion());
    m_statusItem->setToolTip(m_look.accessibilityLabel);
    if (m_look.animated) {
        startRunningAnimation();
        return;
    }
    stopRunningAnimation();
    m_statusItem->setIcon(MenuBarCharacterIcon::trayImage(m_look.still));
}

void StatusBarController::startRunningAnimation()
{
    if (m_runningAnimation)
        return;
    m_runningFrame = 0;
    showRunningFrame();
    m_runningAnimation = new QTimer(this);
    m_runningAnimation->setInterval(animationIntervalMs);
    connect(m_runningAnimation, &QTimer::timeout, this, &StatusBarController::showRunningFrame);
    m_runningAnimation->start();
}

void StatusBarController::stopRunningAnimation()
{
    delete m_runningAnimation;
    m_runningAnimation = nullptr;
}

void StatusBarController::showRunningFrame()
{
    const QList<MenuBarCharacterIcon::State> &sequence = MenuBarCharacterIcon::runningSequence();
    m_statusItem->setIcon(
        MenuBarCharacterIcon::trayImage(sequence.at(m_runningFrame % sequence.size())));
    m_runningFrame = (m_runningFrame + 1) % sequence.size();
}

void StatusBarController::refreshTray()
{
    if (m_trayPanel)
        m_trayPanel->refreshState();
}

void StatusBarController::languageDidChange()
{
    if (m_trayPanel) {
        m_trayPanel->close();
        m_trayPanel.release()->deleteLater();
    }
    updateMenuBarIcon();
}

QPointF StatusBarController::loginPanelAnchorPoint() const
{
    const QRect icon = iconGeometry();
    if (!icon.isValid())
        return QCursor::pos();
    return QPointF(icon.x() + icon.width() / 2.0, icon.y() + icon.height());
}

void StatusBarController::toggleEnable()
{
    Preferences::shared().setPeekEnabled(!Preferences::shared().peekEnabled());
    updateMenuBarIcon();
    refreshTray();
    NotificationCenter::defaultCenter().post(Preferences::preferencesDidChange);
}

void StatusBarController::openHome()
{
    if (m_delegate.openHome)
        m_delegate.openHome();
}

void StatusBarController::openTasks()
{
    if (m_delegate.openTasks)
        m_delegate.openTasks();
}

void StatusBarController::openHistory()
{
    if (m_delegate.openHistory)
        m_delegate.openHistory();
}

void StatusBarController::openPreferences()
{
    if (m_delegate.openPreferences)
        m_delegate.openPreferences();
}

void StatusBarController::openPermissions()
{
    if (m_delegate.showOnboardingWindow)
        m_delegate.showOnboardingWindow();
}

void StatusBarController::openLogin()
{
    if (m_delegate.showSignIn)
        m_delegate.showSignIn(loginPanelAnchorPoint());
}

void StatusBarController::useHotkey(const Hotkey &hotkey)
{
    HotkeyRefusalNotice::useHotkey(hotkey);
}

void StatusBarController::showAbout()
{
    const QString version = QCoreApplication::applicationVersion();
    const QString text = localized("Version %@\n\nTobrel shows the images and videos named in any text you select, fixes them "
                            "with AI in place and compares the result.")
                             .replace(QStringLiteral("%@"), version);
    QMessageBox box(QMessageBox::Information, localized("Tobrel"), localized("Tobrel"), QMessageBox::NoButton);
    box.setInformativeText(text);
    box.addButton(localized("OK"), QMessageBox::AcceptRole);
    box.exec();
}

void StatusBarController::quitApp()
{
    QCoreApplication::quit();
}
