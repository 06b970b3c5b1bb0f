// Where the document windows map and what they show at once: the first content panel after a start maps where the
// program placed it (not where the window manager would put a window of its own choosing), a viewer opened from a
// page lies wholly on the work area with its title bar, both documents of the quick-preview panel show their
// content in its pane, and a find bar goes with the document it searched.

#include "Journey.h"
#include "WindowsJourneySupport.h"

#include <QHash>
#include <QRegularExpression>

using namespace Journeys;
using Journeys::Windows::findText;

namespace {

class PlacementJourney : public Journey {
protected:
    // The program's mapped windows `matches` accepts, with where each stands now: the look is as quick as two small
    // programs, so a window moved into place after it mapped is caught where it mapped.
    QList<std::pair<QString, QRect>> mappedWindows(const std::function<bool(const QRect &)> &matches) const
    {
        QList<std::pair<QString, QRect>> found;
        const std::optional<QString> ids = run(QStringLiteral("xdotool"),
                                               {QStringLiteral("search"), QStringLiteral("--all"),
                                                QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                QString::number(pid())});
        for (const QString &id : ids.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const std::optional<QRect> area = clientArea(id);
            if (area && matches(*area))
                found.append({id, *area});
        }
        return found;
    }

    // The frames a window kind's log lines placed it at since `mark` ("<kind> frame changed: x=…, y=…, width=…,
    // height=…").
    QList<QRect> loggedFrames(const QString &kind, int mark) const
    {
        static const QRegularExpression line(
            QStringLiteral(" frame changed: x=([-\\d.]+), y=([-\\d.]+), width=([\\d.]+), height=([\\d.]+)"));
        QList<QRect> frames;
        const QString text = log().mid(mark);
        for (const QString &entry : text.split(QLatin1Char('\n'))) {
            if (!entry.contains(kind + QStringLiteral(" frame changed")))
                continue;
            const QRegularExpressionMatch match = line.match(entry);
            if (match.hasMatch())
                frames.append(QRect(qRound(match.captured(1).toDouble()), qRound(match.captured(2).toDouble()),
                                    qRound(match.captured(3).toDouble()), qRound(match.captured(4).toDouble())));
        }
        return frames;
    }

    // The desktop's work area (_NET_WORKAREA of the first desktop).
    static QRect workArea()
    {
        const std::optional<QString> text
            = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
        const QString numbers = text.value_or(QString()).section(QLatin1Char('='), 1);
        const QStringList parts = numbers.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (parts.size() < 4)
            return screen();
        return QRect(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt(),
                     parts[3].trimmed().toInt());
    }

    // Where a window is now; empty once it is gone.
    QRect frameOf(const QString &id) const
    {
        for (const Window &shown : windows()) {
            if (shown.id == id)
                return shown.frame;
        }
        return {};
    }

    // Waits until `word` can be read off the screen inside `area`; each look leaves its picture as a step.
    bool waitToRead(const QString &step, const QRect &area, const QString &word, int timeoutMs = 90000)
    {
        return waitUntil([&] { return findText(screenshot(step, area), word, area.topLeft()).has_value(); },
                         timeoutMs);
    }

    // The program with its home window minimized, so nothing of it stands between the user and the panels.
    void launchAndSetHomeAside()
    {
        launch();
        const std::optional<Window> home
            = waitForWindow([](const Window &window) { return window.frame.size() == QSize(1080, 720); });
        ASSERT_TRUE(home.has_value());
        run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), home->id});
    }

    // A text of more than the 16 MiB the program reads, its lines numbered and named so they can be read.
    QString writeLongText(const QString &relative) const
    {
        QByteArray text;
        text.reserve(21 * 1000 * 1000);
        for (int i = 0; text.size() <= 20 * 1000 * 1000; ++i)
            text += "Lighthouse log line " + QByteArray::number(i) + " keeps the lamp turning through the night\n";
        return writeFile(relative, text);
    }
};

} // namespace

// A fresh start, the hotkey on a markdown file: the content panel's first map is where the log placed it. Its
// relative link to a source file opens a viewer that lies wholly on the work area, title bar and borders included,
// however tall the screen is short.
TEST_F(PlacementJourney, TheFirstPanelMapsWhereItIsPlacedAndAViewerKeepsItsTitleBarOnTheScreen)
{
    QByteArray source = "def harbour_tool():\n    return 'tide'\n";
    for (int i = 0; i < 120; ++i)
        source += "# line " + QByteArray::number(i) + " of the tool\n";
    writeFile(QStringLiteral("Documents/tools/harbour_tool.py"), source);
    const QString notes = writeFile(QStringLiteral("Documents/tools/README.md"),
                                    "# Tools\n\nOpen [the harbour tool](harbour_tool.py) to see it.\n");
    launchAndSetHomeAside();
    selectInXterm(notes);
    const int mark = logMark();
    pressHotkey();
    // Every native window the panel maps until its page is on the screen (the toolkit may make the panel's window
    // again as its page view arrives), each where it was first seen.
    QHash<QString, QRect> mappedPanels;
    const auto watchPanels = [&] {
        for (const auto &[id, area] : mappedWindows([](const QRect &area) { return area.width() == 720; }))
            if (!mappedPanels.contains(id))
                mappedPanels.insert(id, area);
    };
    const auto panelFrame = [&] {
        watchPanels();
        for (const Window &window : windows()) {
            if (window.frame.width() == 720)
                return window.frame;
        }
        return QRect();
    };
    ASSERT_TRUE(waitUntil([&] { return !panelFrame().isEmpty(); }, 60000)) << describeWindows() << logTail();
    screenshot(QStringLiteral("first-map"));

    // The link: the page's one text in the accent colour. A click that lands while the page is still laid out again
    // is lost, as it would be for a user, who clicks again: so does the journey.
    std::optional<Window> viewer;
    const int viewerMark = logMark();
    for (int attempt = 0; attempt < 4 && !viewer; ++attempt) {
        std::optional<QRect> link;
        ASSERT_TRUE(waitUntil([&] {
            const QRect frame = panelFrame();
            const std::optional<QRect> found = frame.isEmpty() ? std::nullopt : accentTextIn(screenshot(QStringLiteral("readme"), frame));
            if (found)
                link = found->translated(frame.topLeft());
            return found.has_value();
        }, 90000)) << describeWindows() << logTail();
        if (attempt == 0) {
            const QList<QRect> placed = loggedFrames(QStringLiteral("ContentPanel"), mark);
            for (auto shown = mappedPanels.cbegin(); shown != mappedPanels.cend(); ++shown) {
                const QRect mapped = shown.value();
                EXPECT_TRUE(placed.contains(mapped)) << "window " << shown.key().toStdString() << " mapped at "
                                                     << mapped.x() << "," << mapped.y() << " " << mapped.width()
                                                     << "x" << mapped.height() << logTail();
            }
            EXPECT_TRUE(placed.contains(panelFrame())) << "moved after it mapped" << describeWindows() << logTail();
        }
        click(link->center());
        viewer = waitForTitle(QStringLiteral("harbour_tool.py"), 30000);
    }
    ASSERT_TRUE(viewer.has_value()) << describeWindows() << logTail();
    // Decorated by the window manager, and its decoration known once it has mapped.
    ASSERT_TRUE(waitForWindow([&](const Window &window) { return window.id == viewer->id && window.decorated; }, 20000))
        << describeWindows();
    const QRect area = workArea();
    ASSERT_TRUE(waitUntil([&] {
        for (const Window &window : windows()) {
            if (window.id == viewer->id) {
                viewer = window;
                return true;
            }
        }
        return false;
    }));
    screenshot(QStringLiteral("viewer"));
    EXPECT_TRUE(area.contains(viewer->outerFrame))
        << "the viewer with its decoration " << viewer->outerFrame.x() << "," << viewer->outerFrame.y() << " "
        << viewer->outerFrame.width() << "x" << viewer->outerFrame.height() << " is not inside the work area "
        << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    EXPECT_TRUE(loggedFrames(QStringLiteral("ContentViewerWindow"), viewerMark).contains(viewer->frame))
        << describeWindows() << logTail();
    EXPECT_TRUE(waitToRead(QStringLiteral("viewer-text"), viewer->frame, QStringLiteral("harbour_tool"))) << logTail();
    EXPECT_EQ(terminate(), 0) << logTail();
}

// Two documents in the quick-preview panel: the cut text shows its lines under its notice, and the markdown page
// its text, each read off the screen inside the pane.
TEST_F(PlacementJourney, BothDocumentsOfTheSplitViewShowTheirContent)
{
    const QString text = writeLongText(QStringLiteral("Documents/lighthouse.log"));
    const QString page = writeFile(QStringLiteral("Documents/keeper.md"),
                                   "# Keeper\n\nThe keeper climbs the stairs at dusk.\n\n- oil\n- wicks\n");
    launchAndSetHomeAside();
    selectInXterm(text + QLatin1Char(' ') + page);
    pressHotkey();
    const std::optional<Window> panel = waitForWindow([](const Window &window) { return window.frame.width() == 652; });
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    // The pane: right of the sidebar (180 wide and its divider), under the panel's bar and the pane's toolbar.
    const auto pane = [&] {
        const QRect frame = frameOf(panel->id);
        return QRect(frame.left() + 184, frame.top() + 52 + 52, frame.width() - 184, frame.height() - 104);
    };
    EXPECT_GE(panel->frame.height(), 52 + 52 + 300) << "the pane is too low to show a document";
    EXPECT_TRUE(waitToRead(QStringLiteral("text-pane"), pane(), QStringLiteral("Lighthouse"), 120000)) << logTail();
    EXPECT_TRUE(waitToRead(QStringLiteral("text-notice"), pane(), QStringLiteral("beginning"), 30000)) << logTail();

    // The second row of the sidebar.
    const QRect frame = frameOf(panel->id);
    click(QPoint(frame.left() + 90, frame.top() + 52 + 8 + 66 + 32));
    EXPECT_TRUE(waitToRead(QStringLiteral("markdown-pane"), pane(), QStringLiteral("keeper"), 90000)) << logTail();
    EXPECT_EQ(terminate(), 0) << logTail();
}

// Find in one document, then another opens in the content panel (the hotkey closes the panel, the next press
// opens the other document in it): no find bar over it. Escape in the find field closes the bar and leaves the
// panel up.
TEST_F(PlacementJourney, AFindBarGoesWithItsDocument)
{
    const QString first = writeFile(QStringLiteral("Documents/tides.md"), "# Tides\n\nHigh tide, low tide, tide tables.\n");
    const QString second = writeFile(QStringLiteral("Documents/winds.md"), "# Winds\n\nA westerly wind all day.\n");
    launchAndSetHomeAside();
    selectInXterm(first);
    pressHotkey();
    const std::optional<Window> panel = waitForWindow([](const Window &window) { return window.frame.width() == 720; });
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    // Found by its size: the panel may come back in a native window of its own making.
    const auto isPanel = [](const Window &window) { return window.frame.width() == 720; };
    const auto frame = [&] {
        const std::optional<Window> shown = waitForWindow(isPanel, 0);
        return shown ? shown->frame : QRect();
    };
    const auto activatePanel = [&] {
        if (const std::optional<Window> shown = waitForWindow(isPanel, 0))
            Windows::activate(shown->id);
    };
    ASSERT_TRUE(waitToRead(QStringLiteral("first-page"), frame(), QStringLiteral("Tides"))) << logTail();
    const auto findBarUp = [&](int timeoutMs) {
        return waitForAccessible(QStringLiteral("Done"), QStringLiteral("push button"), frame(), timeoutMs).has_value();
    };
    // Ctrl+F, until the bar is up: a press while the page still takes the focus is lost, as for a user.
    ASSERT_TRUE(waitUntil([&] {
        activatePanel();
        key(QStringLiteral("ctrl+f"));
        return findBarUp(3000);
    }, 60000)) << describeAccessibles();
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("tide")});
    EXPECT_TRUE(waitForText(QStringLiteral("1 /"), frame(), 30000).has_value()) << describeAccessibles();
    screenshot(QStringLiteral("found"), frame());

    // A press while only the panel is up closes it; the next one opens the other document in it.
    selectInXterm(second);
    pressHotkey();
    ASSERT_TRUE(waitForNoWindow(isPanel, 30000)) << describeWindows() << logTail();
    pressHotkey();
    ASSERT_TRUE(waitForWindow(isPanel, 60000)) << describeWindows() << logTail();
    ASSERT_TRUE(waitToRead(QStringLiteral("second-page"), frame(), QStringLiteral("Winds"))) << logTail();
    EXPECT_TRUE(waitForNoAccessible([&](const Accessible &object) {
        return object.name == QStringLiteral("Done") && frame().intersects(object.extents);
    })) << "the find bar stays over the new document";
    EXPECT_FALSE(shownText(QStringLiteral("1 /"), frame()).has_value()) << "the old count stands over the new document";
    screenshot(QStringLiteral("second-document"), frame());

    ASSERT_TRUE(waitUntil([&] {
        activatePanel();
        key(QStringLiteral("ctrl+f"));
        return findBarUp(3000);
    }, 60000)) << describeAccessibles();
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitForNoAccessible([&](const Accessible &object) {
        return object.name == QStringLiteral("Done") && frame().intersects(object.extents);
    })) << "Escape left the find bar up";
    EXPECT_FALSE(waitForNoWindow(isPanel, 3000))
        << "Escape in the find field closed the panel";
    screenshot(QStringLiteral("after-escape"), frame());
    EXPECT_EQ(terminate(), 0) << logTail();
}
