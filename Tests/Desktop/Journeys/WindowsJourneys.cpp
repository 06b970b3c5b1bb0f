// The home, history and preferences windows as a user takes them: the tray's rows, history cards of each kind, the
// home window's open panels, the Privacy button.

#include "WindowsJourneySupport.h"

#include <QFileInfo>

using namespace Journeys;
using namespace Journeys::Windows;

namespace {

class WindowsJourney : public Journey {
protected:
    // Presses the tray popover's row named `name` and waits for its window, titled as the row is named.
    std::optional<Window> openFromTray(const QString &name)
    {
        if (!pressInTrayPopover(name))
            return std::nullopt;
        return waitForTitle(name);
    }

    // The program's window that is not the home window and not `except`, once one maps.
    std::optional<Window> waitForOtherWindow(const QStringList &except)
    {
        return waitForWindow([&](const Window &window) {
            return !except.contains(window.id) && window.frame.size() != QSize(1080, 720) && window.frame.width() > 200;
        });
    }
};

} // namespace

// A window the user minimised comes back when the tray asks for it again: mapped, raised above the others and
// active, for the task center and the history alike.
TEST_F(WindowsJourney, TrayRowsBringBackAMinimisedWindow)
{
    startTray();
    launch();
    for (const QString &name : {QStringLiteral("Tasks"), QStringLiteral("Preview History")}) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<Window> opened = openFromTray(name);
        ASSERT_TRUE(opened) << describeWindows() << logTail();
        run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), opened->id});
        ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == opened->id; }))
            << describeWindows();
        screenshot(QStringLiteral("minimised-") + name);

        const int mark = logMark();
        const std::optional<Window> back = openFromTray(name);
        ASSERT_TRUE(back) << describeWindows() << logTail();
        EXPECT_EQ(back->id, opened->id) << "a second window, not the minimised one";
        EXPECT_TRUE(waitUntil([&] { return activeWindow() == opened->id; })) << activeWindow().toStdString();
        const QList<Window> shown = windows();
        EXPECT_TRUE(!shown.isEmpty() && shown.last().id == opened->id) << describeWindows();
        EXPECT_TRUE(waitForLog(QStringLiteral("bringing back the minimised"), mark)) << logTail();
        screenshot(QStringLiteral("back-") + name);
    }
    EXPECT_EQ(terminate(), 0) << logTail();
}

// Cards open where they belong: documents and pages in a viewer window (they opened nothing before), videos in
// the video window.
TEST_F(WindowsJourney, HistoryCardsOfEachKindOpenTheirWindows)
{
    writeFile(QStringLiteral(".local/share/Tobrel/history.json"),
              historyFile({{QStringLiteral("localMarkdown"), path(Fixture::notes)},
                           {QStringLiteral("localPDF"), path(Fixture::report)},
                           {QStringLiteral("localImage"), path(Fixture::harbor)},
                           {QStringLiteral("localVideo"), path(Fixture::counterMp4)}}));
    startTray();
    launch();
    const std::optional<Window> history = openFromTray(QStringLiteral("Preview History"));
    ASSERT_TRUE(history) << describeWindows() << logTail();
    screenshot(QStringLiteral("history"));

    // Cards are named by their files. `page`: a word the viewer's page shows once it is drawn.
    const struct {
        QString card;
        QString title;
        QString page;
    } opens[] = {
        {QStringLiteral("notes.md"), QStringLiteral("notes.md"), QStringLiteral("Release")},
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf"), QStringLiteral("Quarterly")},
        {QStringLiteral("counter.mp4"), QStringLiteral("Video Inspect"), QString()},
    };
    for (const auto &open : opens) {
        SCOPED_TRACE(open.title.toStdString());
        ASSERT_TRUE(press(open.card, QStringLiteral("list item"), {}, 60000)) << describeAccessibles();
        // A viewer's first page starts the web engine, slow on a cold, busy machine.
        const std::optional<Window> opened = waitForTitle(open.title, 60000);
        ASSERT_TRUE(opened) << describeWindows() << logTail();
        // Mapped is not yet drawn: without a compositor the window shows what was under it until it paints, and
        // then "Preparing preview" until the page is laid out.
        if (!open.page.isEmpty()) {
            const QRect page(opened->frame.topLeft() + QPoint(0, 76), QSize(opened->frame.width(), 300));
            EXPECT_TRUE(waitUntil(
                [&] { return findText(screenshot(QStringLiteral("painting"), page), open.page).has_value(); }, 60000))
                << "the viewer never showed its page";
        }
        screenshot(QStringLiteral("opened-") + open.card);
        // Closed again (by the window manager's Alt+F4), so the next card is not under it.
        activate(opened->id);
        key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == opened->id; }, 60000))
            << describeWindows() << logTail();
    }
}

// The Privacy button of the settings shows the permissions window (it did nothing before).
TEST_F(WindowsJourney, PrivacyOpensThePermissionsWindow)
{
    startTray();
    launch();
    const std::optional<Window> preferences = openFromTray(QStringLiteral("Preferences"));
    ASSERT_TRUE(preferences) << describeWindows() << logTail();
    screenshot(QStringLiteral("preferences"));
    ASSERT_TRUE(press(QStringLiteral("Privacy"), {}, preferences->frame)) << describeAccessibles();
    const std::optional<Window> permissions = waitForTitle(QStringLiteral("Welcome to Tobrel"));
    ASSERT_TRUE(permissions) << describeWindows() << logTail();
    screenshot(QStringLiteral("permissions"));
}

// Open Files… (Ctrl+O) in the home window: the chosen picture opens in the inspector (nothing opened before: the
// dialog's answer went unheard).
TEST_F(WindowsJourney, OpenFilesShowsTheChosenPicture)
{
    launch();
    const std::optional<Window> home =
        waitForWindow([](const Window &window) { return window.frame.size() == QSize(1080, 720); });
    ASSERT_TRUE(home);
    activate(home->id);
    key(QStringLiteral("ctrl+o"));
    const std::optional<Window> dialog = waitForOtherWindow({home->id});
    ASSERT_TRUE(dialog) << describeWindows();
    screenshot(QStringLiteral("open-files-dialog"));
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                    path(Fixture::harbor)});
    key(QStringLiteral("Return"));
    const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"));
    ASSERT_TRUE(inspector) << describeWindows() << logTail();
    screenshot(QStringLiteral("inspector"));
}

// Open Folder… (Ctrl+Shift+O): the folder's pictures show in the home window's strip ("4 images found").
TEST_F(WindowsJourney, OpenFolderListsItsPictures)
{
    launch();
    const std::optional<Window> home =
        waitForWindow([](const Window &window) { return window.frame.size() == QSize(1080, 720); });
    ASSERT_TRUE(home);
    activate(home->id);
    key(QStringLiteral("ctrl+shift+o"));
    const std::optional<Window> dialog = waitForOtherWindow({home->id});
    ASSERT_TRUE(dialog) << describeWindows();
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                    path(QStringLiteral("Pictures"))});
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == dialog->id; }));
    EXPECT_TRUE(waitForText(QStringLiteral("images found"), home->frame, 120000))
        << "the home window shows no folder" << describeAccessibles();
    screenshot(QStringLiteral("folder"), home->frame);
}

// A double click on a window's own title bar maximizes it and a second one puts it back (the first click used to
// start a window-manager move, whose grab took the second).
TEST_F(WindowsJourney, TitleBarDoubleClicksZoomTheWindows)
{
    startTray();
    launch();
    const auto doubleClick = [](const QPoint &point) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                QStringLiteral("80"), QStringLiteral("1")});
    };
    // The window manager's word: the history window fills this small screen anyway, so its size cannot tell.
    const auto maximized = [](const QString &id) {
        return run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")})
            .value_or(QString())
            .contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ"));
    };
    for (const QString &title : {QStringLiteral("Preview History"), QStringLiteral("Preferences")}) {
        SCOPED_TRACE(title.toStdString());
        const std::optional<Window> window = openFromTray(title);
        ASSERT_TRUE(window) << describeWindows() << logTail();
        ASSERT_FALSE(maximized(window->id));
        const auto titleBar = [&] {
            const std::optional<Window> shown
                = waitForWindow([&](const Window &candidate) { return candidate.id == window->id; });
            return shown ? QPoint(shown->frame.center().x(), shown->frame.top() + 20) : QPoint();
        };
        activate(window->id);
        doubleClick(titleBar());
        ASSERT_TRUE(waitUntil([&] { return maximized(window->id); })) << describeWindows();
        screenshot(QStringLiteral("zoomed"));
        doubleClick(titleBar());
        EXPECT_TRUE(waitUntil([&] { return !maximized(window->id); })) << describeWindows();
        activate(window->id);
        key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(waitForNoWindow([&](const Window &shown) { return shown.id == window->id; }));
    }
}

// Recording a shortcut in the settings is no press of the hotkey: the keys still held when the recorder stored them
// used to act as the new hotkey at once and opened the inspector over the settings.
TEST_F(WindowsJourney, RecordingTheFirstShortcutOpensNothing)
{
    writeFile(QStringLiteral(".config/Tobrel/defaults.json"),
        QJsonDocument(QJsonObject {{QStringLiteral("com.tobrel.activationMode"), QStringLiteral("custom")}}).toJson());
    startTray();
    launch();
    selectInXterm(path(Fixture::harbor));
    const std::optional<Window> preferences = openFromTray(QStringLiteral("Preferences"));
    ASSERT_TRUE(preferences) << describeWindows() << logTail();
    const auto storedKey = [this] {
        QFile file(path(QStringLiteral(".config/Tobrel/defaults.json")));
        if (!file.open(QIODevice::ReadOnly))
            return qint64(0);
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("com.tobrel.customHotkeyKeyCode"))
            .toInteger();
    };
    const auto ctrlAltK = [](const QString &action) {
        run(QStringLiteral("xdotool"),
            {action, QStringLiteral("ctrl"), action, QStringLiteral("alt"), action, QStringLiteral("k")});
    };

    // The custom shortcut's field, empty yet.
    ASSERT_TRUE(press(QStringLiteral("Click to record shortcut"), {}, preferences->frame)) << describeAccessibles();
    screenshot(QStringLiteral("recording"));
    const int mark = logMark();
    ctrlAltK(QStringLiteral("keydown"));
    ASSERT_TRUE(waitUntil([&] { return storedKey() != 0; })) << "no shortcut recorded";
    ctrlAltK(QStringLiteral("keyup"));
    // With the settings focused the hotkey finds no selection and opens nothing, so the program's log says whether
    // it fired.
    EXPECT_FALSE(waitForLog(QStringLiteral("Preview mode ACTIVATED"), mark, 4000)) << log().mid(mark).toStdString();
    screenshot(QStringLiteral("recorded"));

    // Pressed again, the new shortcut does its work.
    focusXterm();
    ctrlAltK(QStringLiteral("keydown"));
    ctrlAltK(QStringLiteral("keyup"));
    EXPECT_TRUE(waitForTitle(QStringLiteral("Image Inspect"))) << describeWindows() << logTail();
}
