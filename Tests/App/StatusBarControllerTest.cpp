#include "App/MainMenu.h"
#include "App/StatusBarController.h"
#include "App/TrayPopoverPanel.h"
#include "Core/ModifierFlags.h"
#include "Core/Preferences.h"
#include "Platform/HotkeyAvailability.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Theme.h"
#include "Support/TestEnvironment.h"

#include <QAction>
#include <QSystemTrayIcon>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <cmath>

using State = MenuBarCharacterIcon::State;

namespace {

struct Calls {
    int home = 0;
    int preferences = 0;
    int onboarding = 0;
    int history = 0;
    int tasks = 0;
    int runs = 0;
};

StatusBarControllerDelegate delegateFor(std::shared_ptr<Calls> calls)
{
    StatusBarControllerDelegate d;
    d.openHome = [calls] { ++calls->home; };
    d.openPreferences = [calls] { ++calls->preferences; };
    d.showOnboardingWindow = [calls] { ++calls->onboarding; };
    d.openHistory = [calls] { ++calls->history; };
    d.openTasks = [calls] { ++calls->tasks; };
    d.activeTaskCount = [calls] { return calls->runs; };
    return d;
}

void pause(int ms)
{
    TestEnvironment::waitFor([] { return false; }, ms);
}

} // namespace

TEST(StatusBarController, IconLooks)
{
    const struct {
        const char *name;
        bool peek;
        int runs;
        bool reduceMotion;
        bool animated;
        State still;
        const char *label;
    } rows[] = {
        {"running", true, 2, false, true, State::Default, "Tobrel, Widget task running"},
        {"running, less motion", true, 1, true, false, State::Default, "Tobrel, Widget task running"},
        {"on and idle", true, 0, false, false, State::Default, "Tobrel"},
        {"off with runs", false, 3, false, false, State::PeekOff, "Tobrel, Widget task running"},
        {"off and idle", false, 0, true, false, State::PeekOff, "Tobrel, Vova off"},
    };
    for (const auto &row : rows) {
        const StatusIconLook look = StatusBarController::iconLook(row.peek, row.runs, row.reduceMotion);
        EXPECT_EQ(look.animated, row.animated) << row.name;
        EXPECT_EQ(look.still, row.still) << row.name;
        EXPECT_EQ(look.accessibilityLabel, QString::fromUtf8(row.label)) << row.name;
    }
}

TEST(StatusBarController, PopoverHangsUnderTheIconInsideTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const QRect available(0, 24, 1280, 776);
    EXPECT_EQ(StatusBarController::popoverFrame(QRect(600, 0, 24, 24), available), QRect(462, 30, 300, 452));
    // At the right edge it is kept on screen; with the tray at the bottom it opens above the icon.
    EXPECT_EQ(StatusBarController::popoverFrame(QRect(1250, 0, 24, 24), available).right(), available.right());
    EXPECT_EQ(StatusBarController::popoverFrame(QRect(600, 776, 24, 24), QRect(0, 0, 1280, 776)),
              QRect(462, 776 - 6 - 452, 300, 452));
    Q_UNUSED(screen);
}

TEST(TrayPopoverPanel, ElementFramesAreTheDesignsTurnedTopDown)
{
    EXPECT_EQ(TrayPopoverPanel::frameOf(TrayElement::homeButton), QRect(12, 80, 276, 44));
    EXPECT_EQ(TrayPopoverPanel::frameOf(TrayElement::characterTile), QRect(16, 16, 34, 34));
    EXPECT_EQ(TrayPopoverPanel::frameOf(TrayElement::quitButton), QRect(176, 394, 100, 18));
    EXPECT_EQ(TrayPopoverPanel::frameOf(TrayElement::accountRow), QRect(12, 326, 276, 40));
}

TEST(StatusBarController, ClicksToggleTheTrayOrOpenTheMenu)
{
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
    Preferences::shared().setPeekEnabled(true);
    auto calls = std::make_shared<Calls>();
    StatusBarController controller(delegateFor(calls));
    controller.statusItemClicked(StatusBarController::Click::trigger, Qt::ControlModifier);
    EXPECT_EQ(controller.trayPanel(), nullptr);
    EXPECT_TRUE(controller.fallbackMenu()->isVisible());
    controller.fallbackMenu()->hide();
    QStringList entries;
    for (QAction *action : controller.fallbackMenu()->actions())
        entries.append(action->text());
    // The texts of the translation tables (the English one spells the ellipsis as one character).
    EXPECT_EQ(entries, (QStringList{"Open Home", QString::fromUtf8("Preferences\u2026"), QString(), "Quit Tobrel"}));

    controller.statusItemClicked(StatusBarController::Click::trigger, Qt::ShiftModifier);
    ASSERT_NE(controller.trayPanel(), nullptr);
    EXPECT_TRUE(controller.isTrayVisible());
    EXPECT_EQ(controller.trayPanel()->size(), QSize(300, 452));
    controller.statusItemClicked(StatusBarController::Click::trigger, Qt::NoModifier);
    EXPECT_FALSE(controller.isTrayVisible());

    // Losing the focus closes the tray; the icon click that took the focus does not reopen it.
    controller.statusItemClicked(StatusBarController::Click::trigger, Qt::NoModifier);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(controller.trayPanel(), &deactivate);
    EXPECT_FALSE(controller.isTrayVisible());
    controller.statusItemClicked(StatusBarController::Click::trigger, Qt::NoModifier);
    EXPECT_FALSE(controller.isTrayVisible());
    pause(350);
    controller.statusItemClicked(StatusBarController::Click::trigger, Qt::NoModifier);
    EXPECT_TRUE(controller.isTrayVisible());

    controller.statusItemClicked(StatusBarController::Click::context, Qt::NoModifier);
    EXPECT_TRUE(controller.fallbackMenu()->isVisible());
    controller.fallbackMenu()->hide();
}

TEST(StatusBarController, AQuickSecondClickThatArrivesAsADoubleClickClosesTheTray)
{
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
    StatusBarController controller(delegateFor(std::make_shared<Calls>()));
    Q_EMIT controller.statusItem()->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(controller.isTrayVisible());
    Q_EMIT controller.statusItem()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(controller.isTrayVisible());
}

TEST(StatusBarController, TheSwitchStaysOpenAndRowsCloseTheTray)
{
    Preferences::shared().setPeekEnabled(true);
    auto calls = std::make_shared<Calls>();
    calls->runs = 12;
    int changes = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(Preferences::preferencesDidChange, &observer,
                                                    [&](const Notification &) { ++changes; });
    StatusBarController controller(delegateFor(calls));
    controller.statusItemClicked(StatusBarController::Click::trigger, Qt::NoModifier);
    TrayPopoverPanel *tray = controller.trayPanel();
    EXPECT_EQ(tray->tasksBadgeText(), QStringLiteral("12"));
    EXPECT_EQ(tray->subLabelText(), QStringLiteral("Vova is on"));
    // The unit tests have no display: the permissions are missing.
    EXPECT_EQ(tray->permissionsText(), QStringLiteral("Action needed"));
    EXPECT_EQ(tray->accountTitle(), QStringLiteral("Sign in"));

    const auto click = [](QWidget *widget) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
    };
    click(tray->element(TrayElement::toggle));
    EXPECT_FALSE(Preferences::shared().peekEnabled());
    EXPECT_FALSE(tray->toggleIsOn());
    EXPECT_EQ(tray->subLabelText(), QStringLiteral("Vova is off"));
    EXPECT_EQ(controller.currentLook().still, State::PeekOff);
    EXPECT_TRUE(controller.isTrayVisible());
    EXPECT_GE(changes, 1);

    calls->runs = 0;
    NotificationCenter::defaultCenter().post(QStringLiteral("WidgetTaskManager.didChange"));
    EXPECT_EQ(tray->tasksBadgeText(), QString());

    click(tray->element(TrayElement::historyRow));
    EXPECT_EQ(calls->history, 1);
    EXPECT_FALSE(controller.isTrayVisible());
    controller.statusItemClicked(StatusBarController::Click::trigger, Qt::NoModifier);
    click(tray->element(TrayElement::permissionsRow));
    EXPECT_EQ(calls->onboarding, 1);

    // A language change drops the tray; the next click builds a new one.
    controller.statusItemClicked(StatusBarController::Click::trigger, Qt::NoModifier);
    NotificationCenter::defaultCenter().post(Preferences::languageDidChange);
    EXPECT_EQ(controller.trayPanel(), nullptr);
    Preferences::shared().setPeekEnabled(true);
}

TEST(StatusBarController, RowsCloseTheTrayEvenWithoutTheController)
{
    auto calls = std::make_shared<Calls>();
    auto controller = std::make_unique<StatusBarController>(delegateFor(calls));
    QObject gone;
    TrayPopoverPanel tray(controller.get(), &gone, {});
    QObject *guard = new QObject;
    TrayPopoverPanel orphan(controller.get(), guard, {});
    delete guard;
    orphan.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(orphan.element(TrayElement::homeButton), &press);
    EXPECT_FALSE(orphan.isVisible());
    EXPECT_EQ(calls->home, 0);
}

TEST(StatusBarController, TheIconAnimatesWhileRunsAreActive)
{
    qputenv("TOBREL_REDUCE_MOTION", "0");
    Preferences::shared().setPeekEnabled(true);
    auto calls = std::make_shared<Calls>();
    calls->runs = 1;
    StatusBarController controller(delegateFor(calls));
    EXPECT_TRUE(controller.isAnimating());
    EXPECT_EQ(controller.runningFrame(), 1);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return controller.runningFrame() == 3; }, 2000));
    // A second run starting does not restart the sequence.
    calls->runs = 2;
    controller.updateMenuBarIcon();
    EXPECT_EQ(controller.runningFrame(), 3);
    qputenv("TOBREL_REDUCE_MOTION", "1");
    controller.updateMenuBarIcon();
    EXPECT_FALSE(controller.isAnimating());
    qunsetenv("TOBREL_REDUCE_MOTION");
}

TEST(MainMenu, IsBuiltOnceInTheLaunchLanguage)
{
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::chinese);
    MainMenu menu({});
    QStringList titles;
    for (QAction *action : menu.menuBar()->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{"Tobrel", "文件", "编辑", "窗口"}));
    ASSERT_NE(menu.actionTitled(QStringLiteral("设为默认查看器…")), nullptr);

    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
    NotificationCenter::defaultCenter().post(Preferences::languageDidChange);
    EXPECT_EQ(menu.menuBar()->actions().at(1)->text(), QStringLiteral("文件"));

    const struct {
        const char *title;
        const char *keys;
    } rows[] = {{"偏好设置…", "Ctrl+,"}, {"隐藏其他", "Ctrl+Alt+H"}, {"打开文件夹…", "Ctrl+Shift+O"},
                {"重做", "Ctrl+Shift+Z"}, {"最小化", "Ctrl+M"}, {"退出 Tobrel", "Ctrl+Q"}};
    for (const auto &row : rows) {
        QAction *action = menu.actionTitled(QString::fromUtf8(row.title));
        ASSERT_NE(action, nullptr) << row.title;
        EXPECT_EQ(action->shortcut().toString(), QString::fromUtf8(row.keys)) << row.title;
    }
}

TEST(MainMenu, ControllerItemsRunTheirCommands)
{
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
    int opened = 0;
    int folders = 0;
    MainMenu::Commands commands;
    commands.openFiles = [&] { ++opened; };
    commands.openFolder = [&] { ++folders; };
    MainMenu menu(commands);
    menu.actionTitled(QStringLiteral("Open…"))->trigger();
    menu.actionTitled(QStringLiteral("Open Folder…"))->trigger();
    menu.actionTitled(QStringLiteral("Show All"))->trigger(); // no command: nothing happens
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(folders, 1);
}

// A window chosen in the Window menu comes back from minimised as the openers bring theirs: still maximised.
TEST(MainMenu, AWindowChosenInTheWindowMenuComesBackAsItWas)
{
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
    MainMenu menu({});
    QWidget window;
    window.setWindowTitle(QStringLiteral("Preview History"));
    window.show();
    window.setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    QMenu *windowMenu = menu.menuBar()->actions().at(3)->menu();
    ASSERT_NE(windowMenu, nullptr);
    QMetaObject::invokeMethod(windowMenu, "aboutToShow");
    const QList<QAction *> entries = windowMenu->actions();
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [](QAction *action) { return action->text() == QStringLiteral("Preview History"); });
    ASSERT_NE(entry, entries.end());
    (*entry)->trigger();
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
}

// Linux trays show the icon as it is handed over, on a panel of any colour: the mark follows the colour the
// desktop's scheme implies, and its outline in the other colour stands out where the scheme is wrong.
TEST(StatusBarController, TheTrayIconStandsOutOnLightAndDarkPanelsWhateverTheScheme)
{
    const auto luminance = [](const QColor &color) {
        const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
    };
    const auto contrast = [&](const QColor &a, const QColor &b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    const QColor panels[] = {QColor(0xF4, 0xF4, 0xF4), QColor(0x20, 0x20, 0x24), QColor(0xBE, 0xBE, 0xBE)};
    const QByteArray before = qgetenv("GTK_THEME");
    struct Row {
        const char *gtkTheme;
        bool lightMark;
    } rows[] = {{"", true}, {"Adwaita:dark", true}, {"Arc-Dark", true}, {"Adwaita", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.gtkTheme);
        qputenv("GTK_THEME", row.gtkTheme);
        Theme::refreshDesktopColorScheme();
        auto calls = std::make_shared<Calls>();
        StatusBarController controller(delegateFor(calls));
        const QIcon icon = controller.statusItem()->icon();
        // A theme name would send a StatusNotifierItem host to the icon theme instead of these pixels.
        EXPECT_TRUE(icon.name().isEmpty());
        const QImage image = icon.pixmap(QSize(22, 22)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(22, 22));
        // No tile: the corners show the panel.
        for (const QPoint corner : {QPoint(0, 0), QPoint(21, 0), QPoint(0, 21), QPoint(21, 21)})
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0);
        // The head's middle is the mark.
        EXPECT_EQ(image.pixelColor(11, 5).lightness() > 128, row.lightMark);
        for (const QColor &panel : panels) {
            SCOPED_TRACE(panel.name().toStdString());
            int standingOut = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    const double a = pixel.alphaF();
                    const QColor shown = QColor::fromRgbF(pixel.redF() * a + panel.redF() * (1 - a),
                                                          pixel.greenF() * a + panel.greenF() * (1 - a),
                                                          pixel.blueF() * a + panel.blueF() * (1 - a));
                    standingOut += contrast(shown, panel) >= 3 ? 1 : 0;
                }
            }
            EXPECT_GE(standingOut, 30);
        }
    }
    qputenv("GTK_THEME", before);
    Theme::refreshDesktopColorScheme();
}

// While the desktop refuses the hotkey, the tray says so where it would say "Vova is on", with the way out.
TEST(StatusBarController, ARefusedHotkeyIsSaidInTheTrayWithItsOffer)
{
    using Availability = HotkeyAvailability::State;
    const Hotkey altSpace{ModifierFlag::option, VirtualKey::space};
    const Hotkey ctrlAltSpace{ModifierFlag::control | ModifierFlag::option, VirtualKey::space};
    struct Row {
        const char *name;
        Preferences::AppLanguage language;
        Availability state;
        std::optional<Hotkey> offer;
        const char *status;
        const char *offerText;
    } rows[] = {
        {"taken, a free one offered", Preferences::AppLanguage::english, Availability::takenByAnotherProgram,
         ctrlAltSpace, "Alt+Space is taken", "Use Ctrl+Alt+Space"},
        {"taken, none free", Preferences::AppLanguage::english, Availability::takenByAnotherProgram, std::nullopt,
         "Alt+Space is taken", "Choose another hotkey"},
        {"not on this keyboard", Preferences::AppLanguage::english, Availability::notOnKeyboard, std::nullopt,
         "Alt+Space is not on this keyboard", "Choose another hotkey"},
        {"taken, in Chinese", Preferences::AppLanguage::chinese, Availability::takenByAnotherProgram, ctrlAltSpace,
         "Alt+Space 已被占用", "使用 Ctrl+Alt+Space"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Preferences::shared().resetToDefaults();
        Preferences::shared().setAppLanguage(row.language);
        Preferences::shared().setPeekEnabled(true);
        auto calls = std::make_shared<Calls>();
        StatusBarController controller(delegateFor(calls));
        controller.statusItemClicked(StatusBarController::Click::trigger, Qt::NoModifier);
        TrayPopoverPanel *tray = controller.trayPanel();
        ASSERT_NE(tray, nullptr);
        EXPECT_TRUE(tray->element(TrayElement::hotkeyOffer)->isHidden());

        // The open tray follows the refusal as it is reported.
        HotkeyAvailability::shared().report(altSpace, row.state, row.offer);
        EXPECT_EQ(tray->subLabelText(), QString::fromUtf8(row.status));
        EXPECT_EQ(tray->hotkeyOfferText(), QString::fromUtf8(row.offerText));
        QWidget *offer = tray->element(TrayElement::hotkeyOffer);
        EXPECT_FALSE(offer->isHidden());
        EXPECT_EQ(tray->element(TrayElement::toggle)->accessibleDescription(), QString::fromUtf8(row.status));

        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), offer->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(offer, &press);
        if (row.offer) {
            // The offer becomes the hotkey; the tray stays to show it held.
            EXPECT_EQ(Preferences::shared().activationMode(), Preferences::ActivationMode::custom);
            EXPECT_EQ(Preferences::shared().customHotkeyModifiers(), row.offer->modifiers);
            EXPECT_EQ(Preferences::shared().customHotkeyKeyCode(), row.offer->keyCode);
            EXPECT_TRUE(controller.isTrayVisible());
            HotkeyAvailability::shared().report(*row.offer, Availability::held);
            EXPECT_EQ(tray->subLabelText(), Preferences::shared().appLanguage() == Preferences::AppLanguage::english
                                                ? QStringLiteral("Vova is on")
                                                : QString::fromUtf8("Vova 已开启"));
            EXPECT_TRUE(offer->isHidden());
        } else {
            EXPECT_EQ(calls->preferences, 1);
            EXPECT_FALSE(controller.isTrayVisible());
        }
        // With Vova off nothing is watched, so nothing is refused either.
        HotkeyAvailability::shared().report(altSpace, row.state, row.offer);
        Preferences::shared().setPeekEnabled(false);
        tray->refreshState();
        EXPECT_TRUE(tray->element(TrayElement::hotkeyOffer)->isHidden());
        EXPECT_EQ(tray->element(TrayElement::toggle)->accessibleDescription(), QString());
        HotkeyAvailability::shared().report(altSpace, Availability::unknown);
    }
    Preferences::shared().resetToDefaults();
}

// The tray and its menu speak the interface language: inside a QObject a bare tr() is Qt's, which has no tables.
TEST(StatusBarController, TheTrayAndItsMenuAreInChinese)
{
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::chinese);
    Preferences::shared().setPeekEnabled(true);
    auto calls = std::make_shared<Calls>();
    StatusBarController controller(delegateFor(calls));
    controller.statusItemClicked(StatusBarController::Click::trigger, Qt::ControlModifier);
    controller.fallbackMenu()->hide();
    QStringList entries;
    for (QAction *action : controller.fallbackMenu()->actions())
        entries.append(action->text());
    EXPECT_EQ(entries, (QStringList{QString::fromUtf8("打开主页"), QString::fromUtf8("偏好设置…"), QString(),
                                    QString::fromUtf8("退出 Tobrel")}));
    controller.statusItemClicked(StatusBarController::Click::trigger, Qt::NoModifier);
    ASSERT_NE(controller.trayPanel(), nullptr);
    EXPECT_EQ(controller.trayPanel()->subLabelText(), QString::fromUtf8("Vova 已开启"));
    controller.trayPanel()->close();
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
}
