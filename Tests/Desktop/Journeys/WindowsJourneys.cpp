// The home, history and preferences windows as a user takes them: the tray's rows, history cards of each kind, the
// home window's open panels, the Privacy button.

#include "WindowsJourneySupport.h"

#include <QFileInfo>

#include <algorithm>

using namespace Journeys;
using namespace Journeys::Windows;

namespace {

class WindowsJourney : public Journey {
protected:
    // Opens a row of the tray's popover and waits for the window titled `title`.
    std::optional<Window> openFromTray(const QPoint &row, const QString &title)
    {
        const std::optional<QRect> popover = openTrayPopover();
        if (!popover)
            return std::nullopt;
        click(popover->topLeft() + row);
        return waitForTitle(title);
    }

    // The centre of the thumbnail of card `index` of the history window's first group (its layout: cards at least
    // 240 wide, 21 apart, inside 40-point margins, the grid under a 125-point head).
    static QPoint historyCard(const Window &history, int index)
    {
        const int inner = history.frame.width() - 80;
        const int columns = std::max(1, (inner + 21) / 261);
        const int width = (inner - 21 * (columns - 1)) / columns;
        const int height = int(std::lround(width * 188.0 / 278)) + 52;
        const int x = 40 + (width + 21) * (index % columns) + width / 2;
        const int y = 125 + 23 + 36 + (height + 24) * (index / columns) + (height - 52) / 2;
        return history.frame.topLeft() + QPoint(x, y);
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
    const std::optional<Window> history = openFromTray(historyRow, QStringLiteral("Preview History"));
    ASSERT_TRUE(history) << describeWindows() << logTail();
    screenshot(QStringLiteral("history"));

    // `page`: a word the viewer's page shows once it is drawn.
    const struct {
        int card;
        QString title;
        QString page;
    } opens[] = {
        {0, QStringLiteral("notes.md"), QStringLiteral("Release")},
        {1, QStringLiteral("report.pdf"), QStringLiteral("Quarterly")},
        {3, QStringLiteral("Video Inspect"), QString()},
    };
    for (const auto &open : opens) {
        SCOPED_TRACE(open.title.toStdString());
        // Where the card is now, and nothing of the program over it: a window of the last card that is still
        // closing would take the click.
        std::optional<Window> current;
        QPoint card;
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<Window> shown = windows();
                const auto found = std::find_if(shown.begin(), shown.end(),
                                                [&](const Window &window) { return window.id == history->id; });
                if (found == shown.end())
                    return false;
                current = *found;
                card = historyCard(*current, open.card);
                return std::none_of(std::next(found), shown.end(),
                                    [&](const Window &window) { return window.outerFrame.contains(card); });
            },
            60000))
            << describeWindows();
        activate(history->id);
        click(card);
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
        screenshot(QStringLiteral("opened-") + QString::number(open.card));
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
    const std::optional<Window> preferences = openFromTray(preferencesRow, QStringLiteral("Preferences"));
    ASSERT_TRUE(preferences) << describeWindows() << logTail();
    screenshot(QStringLiteral("preferences"));
    click(preferences->frame.topLeft() + QPoint(preferences->frame.width() - 106 + 19, 58 + 8 + 19));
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
    // The open surface's lower half, where the folder's strip and its counts are.
    const QRect surface(home->frame.left(), home->frame.top() + home->frame.height() / 2, 700,
                        home->frame.height() / 2);
    EXPECT_TRUE(waitUntil(
        [&] {
            return findText(screenshot(QStringLiteral("folder"), surface), QStringLiteral("found"), surface.topLeft())
                .has_value();
        },
        120000))
        << "the home window shows no folder";
}

// A double click on a window's own title bar maximizes it and a second one puts it back (the first click used to
// start a window-manager move, whose grab took the second).
TEST_F(WindowsJourney, TitleBarDoubleClicksZoomTheWindows)
{
    startTray();
    launch();
    const auto doubleClick = [](const QPoint &point) {
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                        QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                        QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    };
    // The window manager's word: the history window fills this small screen anyway, so its size cannot tell.
    const auto maximized = [](const QString &id) {
        return run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")})
            .value_or(QString())
            .contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ"));
    };
    const struct {
        QPoint row;
        QString title;
    } windowsToZoom[] = {
        {historyRow, QStringLiteral("Preview History")},
        {preferencesRow, QStringLiteral("Preferences")},
    };
    for (const auto &entry : windowsToZoom) {
        SCOPED_TRACE(entry.title.toStdString());
        const std::optional<Window> window = openFromTray(entry.row, entry.title);
        ASSERT_TRUE(window) << describeWindows() << logTail();
        ASSERT_FALSE(maximized(window->id));
        const auto titleBar = [&] {
            const std::optional<Window> shown =
                waitForWindow([&](const Window &candidate) { return candidate.id == window->id; });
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
