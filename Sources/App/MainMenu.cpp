#include "App/MainMenu.h"

#include "App/ControllerContext.h"
#include "Core/LanguageService.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

MainMenu::MainMenu(Commands commands, QObject *parent)
    : QObject(parent)
    , m_commands(std::move(commands))
    , m_menuBar(new QMenuBar)
{
    m_menuBar->setNativeMenuBar(true); // exported where a global menu runs, else drawn in the window
    const auto run = [](const std::function<void()> &command) {
        return [command] {
            if (command)
                command();
        };
    };

    // The application menu keeps the product's name in every language.
    QMenu *app = m_menuBar->addMenu(QStringLiteral("Tobrel"));
    addItem(app, QStringLiteral("About Tobrel"), {}, run(m_commands.showAbout));
    app->addSeparator();
    addItem(app, QStringLiteral("Preferences..."), QKeySequence(Qt::CTRL | Qt::Key_Comma), run(m_commands.openPreferences));
    addItem(app, QStringLiteral("Set as Default Viewer…"), {}, run(m_commands.setAsDefaultViewer));
    app->addSeparator();
    addItem(app, QStringLiteral("Hide Tobrel"), QKeySequence(Qt::CTRL | Qt::Key_H), [this] { hideApplication(); });
    addItem(app, QStringLiteral("Hide Others"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H), run(m_commands.hideOthers));
    addItem(app, QStringLiteral("Show All"), {}, run(m_commands.showAll));
    app->addSeparator();
    addItem(app, QStringLiteral("Quit Tobrel"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QCoreApplication::quit(); });

    QMenu *file = addMenu(QStringLiteral("File"));
    addItem(file, QStringLiteral("Open…"), QKeySequence(Qt::CTRL | Qt::Key_O), run(m_commands.openFiles));
    addItem(file, QStringLiteral("Open Folder…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), run(m_commands.openFolder));
    file->addSeparator();
    addItem(file, QStringLiteral("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W), [] {
        if (QWidget *window = QApplication::activeWindow())
            window->close();
    });

    QMenu *edit = addMenu(QStringLiteral("Edit"));
    addItem(edit, QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [] { sendToFocusWidget("undo"); });
    addItem(edit, QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [] { sendToFocusWidget("redo"); });
    edit->addSeparator();
    addItem(edit, QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), [] { sendToFocusWidget("cut"); });
    addItem(edit, QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [] { sendToFocusWidget("copy"); });
    addItem(edit, QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [] { sendToFocusWidget("paste"); });
    addItem(edit, QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), [] { sendToFocusWidget("selectAll"); });

    m_windowMenu = addMenu(QStringLiteral("Window"));
    addItem(m_windowMenu, QStringLiteral("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M), [] {
        if (QWidget *window = QApplication::activeWindow())
            window->showMinimized();
    });
    addItem(m_windowMenu, QStringLiteral("Zoom"), {}, [] {
        if (QWidget *window = QApplication::activeWindow())
            window->isMaximized() ? window->showNormal() : window->showMaximized();
    });
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MainMenu::fillWindowMenu);
}

MainMenu::~MainMenu()
{
    delete m_menuBar.data();
}

QMenu *MainMenu::addMenu(const QString &title)
{
    return m_menuBar->addMenu(LanguageService::translation(title));
}

QAction *MainMenu::addItem(QMenu *menu, const QString &key, const QKeySequence &shortcut, std::function<void()> run)
{
    QAction *action = menu->addAction(LanguageService::translation(key));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [run] { run(); });
    m_actions.append(action);
    return action;
}

void MainMenu::fillWindowMenu()
{
    // One entry per open window of this application, after the fixed items, as the desktop would list them.
    qDeleteAll(m_windowEntries);
    m_windowEntries.clear();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowTitle().isEmpty() || window->windowType() != Qt::Window)
            continue;
        if (m_windowEntries.isEmpty())
            m_windowEntries.append(m_windowMenu->addSeparator());
        QPointer<QWidget> target(window);
        QAction *entry = m_windowMenu->addAction(window->windowTitle());
        // Brought back as the openers bring theirs: from minimised, and still maximised when it was.
        connect(entry, &QAction::triggered, this, [target] {
            if (target)
                ControllerContext::present(target);
        });
        m_windowEntries.append(entry);
    }
}

void MainMenu::attachTo(QWidget *window)
{
    if (!window)
        return;
    for (QAction *action : std::as_const(m_actions)) {
        if (!window->actions().contains(action))
            window->addAction(action);
    }
}

void MainMenu::takeBackMenuBar()
{
    if (m_menuBar && m_menuBar->parent()) {
        m_menuBar->hide();
        m_menuBar->setParent(nullptr);
    }
}

QAction *MainMenu::actionTitled(const QString &title) const
{
    for (QAction *action : m_actions) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

void MainMenu::hideApplication()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() == Qt::Window)
            window->showMinimized();
    }
}

void MainMenu::sendToFocusWidget(const char *method)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0)
        QMetaObject::invokeMethod(focus, method);
}
