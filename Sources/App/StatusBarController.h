#pragma once

#include "App/TrayPopoverPanel.h"
#include "UI/MenuBarCharacterIcon.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QMenu;
class QTimer;

// How the status icon looks for a state of the hotkey switch and the widget runs.
struct StatusIconLook {
    bool animated = false;
    MenuBarCharacterIcon::State still = MenuBarCharacterIcon::State::Default;
    QString accessibilityLabel;
};

// The controller's operations that the status item and its tray call (the application controller fills them,
// holding itself weakly).
struct StatusBarControllerDelegate {
    std::function<void()> openHome;
    std::function<void()> openPreferences;
    std::function<void()> showOnboardingWindow;
    std::function<void()> openHistory;
    std::function<void()> openTasks;
    std::function<void(const QPointF &)> showSignIn;
    std::function<int()> activeTaskCount;
};

// The status item in the desktop's tray (StatusNotifierItem where a host runs, else XEmbed): the character icon
// (still, or animated while widget runs are active), a left click toggling the tray popover, a right click or a
// Control-click opening a small dark menu. Without a tray host the item is made anyway (the desktop docks it when
// a host appears) and the home window is the way in. AppDelegate makes one. Main thread.
class StatusBarController : public QObject, public TrayPopoverDelegate {
    Q_OBJECT
public:
    enum class Click { trigger, context };

    explicit StatusBarController(StatusBarControllerDelegate delegate, QObject *parent = nullptr);
    ~StatusBarController() override;

    static StatusIconLook iconLook(bool peekEnabled, int activeRuns, bool reduceMotion);
    // Where the popover goes: centred under the icon, 6 px below it, or above it when the available area ends
    // first; kept inside the area sideways. An empty icon rectangle stands for the pointer.
    static QRect popoverFrame(const QRect &icon, const QRect &available);
    static constexpr int closingClickWindowMs = 300;
    static constexpr int animationIntervalMs = 280;

    void statusItemClicked(Click click, Qt::KeyboardModifiers modifiers);
    void updateMenuBarIcon();
    bool isTrayVisible() const;
    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    TrayPopoverPanel *trayPanel() const { return m_trayPanel.get(); }
    QMenu *fallbackMenu() const { return m_fallbackMenu.get(); }
    StatusIconLook currentLook() const { return m_look; }
    int runningFrame() const { return m_runningFrame; }
    bool isAnimating() const { return m_runningAnimation != nullptr; }
    QPointF loginPanelAnchorPoint() const;
    // The modal About alert (the tray and the main menu).
    void showAbout() override;

    // TrayPopoverDelegate
    void toggleEnable() override;
    void openHome() override;
    void openTasks() override;
    void openHistory() override;
    void openPreferences() override;
    void openPermissions() override;
    void openLogin() override;
    void useHotkey(const Hotkey &hotkey) override;
    void quitApp() override;

private:
    void toggleTrayPanel();
    void showFallbackMenu();
    void fillFallbackMenu();
    void startRunningAnimation();
    void stopRunningAnimation();
    void showRunningFrame();
    void refreshTray();
    void languageDidChange();
    QRect iconGeometry() const;

    StatusBarControllerDelegate m_delegate;
    QSystemTrayIcon *m_statusItem = nullptr;
    std::unique_ptr<QMenu> m_fallbackMenu;
    std::unique_ptr<TrayPopoverPanel> m_trayPanel;
    QTimer *m_runningAnimation = nullptr;
    int m_runningFrame = 0;
    StatusIconLook m_look;
    QDateTime m_trayClosedAt;
};
