#pragma once

#include <QList>
#include <QMenuBar>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// The application's main menu: "Tobrel", "File", "Edit" and "Window", built once at launch in the interface
// language of that moment and never rebuilt. X11 has no global menu bar, so the home window shows menuBar()
// under its title bar, and every window the controller opens gets the actions, so their shortcuts work in every
// window (Ctrl stands for the Command key). Edit commands act on the focused widget; a window that answers one
// of these keys itself accepts the key's ShortcutOverride. AppDelegate makes one. Main thread.
class MainMenu : public QObject {
    Q_OBJECT
public:
    // What the controller's own items do; the rest act on windows and widgets.
    struct Commands {
        std::function<void()> showAbout;
        std::function<void()> openPreferences;
        std::function<void()> setAsDefaultViewer;
        std::function<void()> openFiles;
        std::function<void()> openFolder;
        // Iconify the windows of other applications, and restore what was iconified so.
        std::function<void()> hideOthers;
        std::function<void()> showAll;
    };

    explicit MainMenu(Commands commands, QObject *parent = nullptr);
    ~MainMenu() override;

    QMenuBar *menuBar() const { return m_menuBar; }
    // Makes the menu's shortcuts work while the window is active.
    void attachTo(QWidget *window);
    // The window that showed the bar is closing: the bar goes back to the menu, to be shown again later.
    void takeBackMenuBar();
    // The action with this (translated) title, for tests and the gallery.
    QAction *actionTitled(const QString &title) const;

private:
    QMenu *addMenu(const QString &title);
    QAction *addItem(QMenu *menu, const QString &key, const QKeySequence &shortcut, std::function<void()> run);
    void hideApplication();
    void fillWindowMenu();
    static void sendToFocusWidget(const char *method);

    Commands m_commands;
    QPointer<QMenuBar> m_menuBar;
    QMenu *m_windowMenu = nullptr;
    QList<QAction *> m_actions;
    QList<QAction *> m_windowEntries;
};
