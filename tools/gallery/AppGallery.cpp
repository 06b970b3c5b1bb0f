// Gallery pages of the application controller's own windows: the tray popover (on and off, with runs, and with a
// hotkey another program holds) and the main menu bar as the home window shows it.
#include "Gallery.h"

#include "App/MainMenu.h"
#include "App/StatusBarController.h"
#include "App/TrayPopoverPanel.h"
#include "Core/ModifierFlags.h"
#include "Core/Preferences.h"
#include "Platform/HotkeyAvailability.h"

#include <QMenuBar>

namespace {

class NoDelegate : public TrayPopoverDelegate {
public:
    void toggleEnable() override {}
    void openHome() override {}
    void openTasks() override {}
    void openHistory() override {}
    void openPreferences() override {}
    void openPermissions() override {}
    void openLogin() override {}
    void useHotkey(const Hotkey &) override {}
    void showAbout() override {}
    void quitApp() override {}
};

void trayPages(GalleryContext &context)
{
    NoDelegate delegate;
    QObject guard;
    const bool peek = Preferences::shared().peekEnabled();
    for (const bool on : {true, false}) {
        Preferences::shared().setPeekEnabled(on);
        TrayPopoverPanel panel(&delegate, &guard, [on] { return on ? 3 : 0; });
        panel.refreshState();
        panel.move(40, 40);
        panel.show();
        context.settle();
        context.grab(on ? QStringLiteral("tray-popover-on-3-runs") : QStringLiteral("tray-popover-off"), &panel);
    }
    Preferences::shared().setPeekEnabled(true);
    HotkeyAvailability::shared().report(Hotkey{ModifierFlag::option, VirtualKey::space},
                                        HotkeyAvailability::State::takenByAnotherProgram,
                                        Hotkey{ModifierFlag::control | ModifierFlag::option, VirtualKey::space});
    {
        TrayPopoverPanel panel(&delegate, &guard, [] { return 0; });
        panel.refreshState();
        panel.move(40, 40);
        panel.show();
        context.settle();
        context.grab(QStringLiteral("tray-popover-hotkey-taken"), &panel);
    }
    HotkeyAvailability::shared().report(Hotkey{}, HotkeyAvailability::State::unknown);
    Preferences::shared().setPeekEnabled(peek);
}

void menuBarPage(GalleryContext &context)
{
    MainMenu menu({});
    QWidget window;
    window.resize(640, 60);
    menu.menuBar()->setNativeMenuBar(false);
    menu.menuBar()->setParent(&window);
    menu.menuBar()->setGeometry(0, 0, 640, 28);
    window.show();
    context.settle();
    context.grab(QStringLiteral("main-menu-bar"), &window);
    menu.takeBackMenuBar();
}

} // namespace

TOBREL_GALLERY_PAGE("tray-popover", trayPages);
TOBREL_GALLERY_PAGE("main-menu", menuBarPage);
