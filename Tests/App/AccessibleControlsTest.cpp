// Screen readers (and the desktop journeys) reach the controls the program draws itself by their names in the
// interface language, and press them: a press must do what a click does, and nothing where a click does nothing.

#include "App/TrayPopoverPanel.h"
#include "Core/Preferences.h"
#include "UI/ActionMenuPanel.h"
#include "UI/ActionMenuRow.h"
#include "WidgetWindows/TaskActionButton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMouseEvent>

#include <list>

#include <gtest/gtest.h>

namespace {

class CountingTray : public QObject, public TrayPopoverDelegate {
public:
    QMap<QString, int> calls;
    void toggleEnable() override { ++calls[QStringLiteral("toggle")]; }
    void openHome() override { ++calls[QStringLiteral("home")]; }
    void openTasks() override { ++calls[QStringLiteral("tasks")]; }
    void openHistory() override { ++calls[QStringLiteral("history")]; }
    void openPreferences() override { ++calls[QStringLiteral("preferences")]; }
    void openPermissions() override { ++calls[QStringLiteral("permissions")]; }
    void openLogin() override { ++calls[QStringLiteral("login")]; }
    void useHotkey(const Hotkey &) override { ++calls[QStringLiteral("useHotkey")]; }
    void showAbout() override { ++calls[QStringLiteral("about")]; }
    void quitApp() override { ++calls[QStringLiteral("quit")]; }
};

QAccessibleInterface *accessibleOf(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

void pressThroughAccessibility(QWidget *widget)
{
    QAccessibleInterface *interface = accessibleOf(widget);
    ASSERT_NE(interface, nullptr);
    ASSERT_NE(interface->actionInterface(), nullptr);
    ASSERT_TRUE(interface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    interface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

void click(QWidget *widget)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

} // namespace

TEST(AccessibleControls, TheTrayReadsInTheInterfaceLanguageAndPressesAsAClickDoes)
{
    const struct {
        TrayElement element;
        const char *english;
        const char *chinese;
        QAccessible::Role role;
        const char *call;
    } rows[] = {
        {TrayElement::toggle, "Vova", "Vova", QAccessible::CheckBox, "toggle"},
        {TrayElement::homeButton, "Open Tobrel Home", "打开 Tobrel 主页", QAccessible::Button, "home"},
        {TrayElement::tasksRow, "Tasks", "任务", QAccessible::Button, "tasks"},
        {TrayElement::historyRow, "Preview History", "预览历史", QAccessible::Button, "history"},
        {TrayElement::preferencesRow, "Preferences", "偏好设置", QAccessible::Button, "preferences"},
        {TrayElement::permissionsRow, "Permissions", "权限", QAccessible::Button, "permissions"},
        // Signed out (the unit tests have no session), the account row offers the sign-in.
        {TrayElement::accountRow, "Sign in", "登录", QAccessible::Button, "login"},
        {TrayElement::aboutButton, "About Tobrel", "关于 Tobrel", QAccessible::Button, "about"},
        {TrayElement::quitButton, "Quit", "退出", QAccessible::Button, "quit"},
    };
    for (const Preferences::AppLanguage language :
         {Preferences::AppLanguage::english, Preferences::AppLanguage::chinese}) {
        Preferences::shared().setAppLanguage(language);
        for (const auto &row : rows) {
            SCOPED_TRACE(row.english);
            CountingTray delegate;
            TrayPopoverPanel tray(&delegate, &delegate, {});
            tray.refreshState();
            tray.show();
            QWidget *control = tray.element(row.element);
            QAccessibleInterface *interface = accessibleOf(control);
            ASSERT_NE(interface, nullptr);
            EXPECT_EQ(interface->role(), row.role);
            EXPECT_EQ(interface->text(QAccessible::Name),
                      QString::fromUtf8(language == Preferences::AppLanguage::english ? row.english : row.chinese));
            pressThroughAccessibility(control);
            EXPECT_EQ(delegate.calls, (QMap<QString, int>{{QString::fromLatin1(row.call), 1}}));
            // As after a click: every row closes the tray, the switch keeps it open.
            EXPECT_EQ(tray.isVisible(), row.element == TrayElement::toggle);
        }
    }
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
}

TEST(AccessibleControls, TheTraySwitchReadsOnOrOff)
{
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
    CountingTray delegate;
    TrayPopoverPanel tray(&delegate, &delegate, {});
    for (const bool on : {true, false}) {
        Preferences::shared().setPeekEnabled(on);
        tray.refreshState();
        const QAccessible::State state = accessibleOf(tray.element(TrayElement::toggle))->state();
        EXPECT_TRUE(state.checkable);
        EXPECT_EQ(bool(state.checked), on);
    }
    Preferences::shared().setPeekEnabled(true);
}

// Action menus: each row is a menu item named by its title; pressing a command closes the menu and runs it, and an
// unavailable row reads so and does nothing.
TEST(AccessibleControls, ActionMenuRowsPressAsAClickDoes)
{
    int copies = 0;
    int disabledRuns = 0;
    ActionMenuEntry unavailable = ActionMenuEntry::item(QStringLiteral("Paste"), [&] { ++disabledRuns; });
    unavailable.enabled = false;
    const QList<ActionMenuEntry> entries{
        ActionMenuEntry::item(QStringLiteral("Copy"), [&] { ++copies; }),
        ActionMenuEntry::parent(QStringLiteral("Widgets"),
                                {ActionMenuEntry::item(QStringLiteral("Sharpen"))}),
        unavailable,
    };
    // Not presented: a shown menu watches the application's keys until it has faded out, which the tests after
    // this one would meet. Its rows are made with it.
    std::list<ActionMenuPanel> menus;
    const auto open = [&] { return QPointer<ActionMenuPanel>(&menus.emplace_back(entries, ActionMenuPanel::Style::Context)); };
    const auto rowNamed = [](ActionMenuPanel *menu, const QString &name) -> ActionMenuRow * {
        for (ActionMenuRow *row : menu->rows()) {
            if (accessibleOf(row)->text(QAccessible::Name) == name)
                return row;
        }
        return nullptr;
    };

    QPointer<ActionMenuPanel> menu = open();
    ActionMenuRow *copy = rowNamed(menu, QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(accessibleOf(copy)->role(), QAccessible::MenuItem);
    pressThroughAccessibility(copy);
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(!menu || menu->isDismissing() || !menu->isVisible());

    // A row with a submenu is a menu item too (pressed, it opens the submenu: the widget journeys take it so).
    menu = open();
    ActionMenuRow *widgets = rowNamed(menu, QStringLiteral("Widgets"));
    ASSERT_NE(widgets, nullptr);
    EXPECT_EQ(accessibleOf(widgets)->role(), QAccessible::MenuItem);

    menu = open();
    ActionMenuRow *paste = rowNamed(menu, QStringLiteral("Paste"));
    ASSERT_NE(paste, nullptr);
    EXPECT_TRUE(accessibleOf(paste)->state().disabled);
    pressThroughAccessibility(paste);
    EXPECT_EQ(disabledRuns, 0);
}

// The task center's and market's buttons: a press runs the button's action, and a button that looks unavailable
// reads so and ignores the press, as it ignores a click.
TEST(AccessibleControls, TaskButtonsPressAsAClickDoes)
{
    int presses = 0;
    TaskActionButton retry(QStringLiteral("Retry"), QStringLiteral("TaskIconRetry"), TaskActionButton::Style::primary,
                           [&] { ++presses; });
    retry.setAccessibleName(QStringLiteral("Retry"));
    EXPECT_EQ(accessibleOf(&retry)->role(), QAccessible::Button);
    EXPECT_EQ(accessibleOf(&retry)->text(QAccessible::Name), QStringLiteral("Retry"));
    pressThroughAccessibility(&retry);
    click(&retry);
    EXPECT_EQ(presses, 2);

    retry.setButtonEnabled(false);
    EXPECT_TRUE(accessibleOf(&retry)->state().disabled);
    pressThroughAccessibility(&retry);
    click(&retry);
    EXPECT_EQ(presses, 2);
}
