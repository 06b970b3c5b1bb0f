#pragma once

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

struct Hotkey;
class PanelCenteredTextView;

enum class TrayElement {
    characterTile,
    title,
    subLabel,
    toggle,
    homeButton,
    tasksRow,
    historyRow,
    preferencesRow,
    permissionsRow,
    accountRow,
    aboutButton,
    quitButton,
    hotkeyOffer
};

// What the tray's controls ask for; adopted by the status item's controller.
class TrayPopoverDelegate {
public:
    virtual ~TrayPopoverDelegate() = default;
    virtual void toggleEnable() = 0;
    virtual void openHome() = 0;
    virtual void openTasks() = 0;
    virtual void openHistory() = 0;
    virtual void openPreferences() = 0;
    virtual void openPermissions() = 0;
    virtual void openLogin() = 0;
    // Makes the combination offered in place of a refused hotkey the hotkey.
    virtual void useHotkey(const Hotkey &hotkey) = 0;
    virtual void showAbout() = 0;
    virtual void quitApp() = 0;
};

// The small dark panel under the status icon: the character, the product name and the hotkey switch (with what
// is wrong when the desktop refuses the hotkey, and the way out: a free combination or the settings), the
// "Open Tobrel Home" button, rows for tasks, history, preferences, permissions and the account, and About and
// Quit. It shows live state (refreshState()) and hands every action to its delegate, then closes, except for
// the switch. It takes the focus and closes when it loses it. Made by the status item controller on the first
// click and kept. Main thread.
class TrayPopoverPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 300;
    static constexpr int panelHeight = 452;

    // `delegateObject` guards `delegate`: once it is gone the actions only close the panel.
    TrayPopoverPanel(TrayPopoverDelegate *delegate, QObject *delegateObject, std::function<int()> activeRuns);
    ~TrayPopoverPanel() override;

    // The element's frame in the panel, y downwards.
    static QRect frameOf(TrayElement element);

    void refreshState();
    QWidget *element(TrayElement element) const;

    // What refreshState() shows, for tests and the gallery.
    QString subLabelText() const;
    // The offer under a refused hotkey ("Use Ctrl+Alt+Space", "Choose another hotkey"); empty otherwise.
    QString hotkeyOfferText() const;
    QString tasksBadgeText() const;
    QString permissionsText() const;
    QString accountTitle() const;
    bool toggleIsOn() const;

Q_SIGNALS:
    // The panel closed because another window or application took the focus.
    void closedByDeactivation();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildUI();
    void run(void (TrayPopoverDelegate::*action)(), bool closes);
    void refreshHotkeyState(bool peek);
    void takeHotkeyOffer();

    TrayPopoverDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    std::function<int()> m_activeRuns;
    bool m_translucent = false;
    QHash<TrayElement, QWidget *> m_elements;
    PanelCenteredTextView *m_subLabel = nullptr;
    QString m_subLabelText;
    PanelCenteredTextView *m_offerLabel = nullptr;
    QString m_offerText;
};
