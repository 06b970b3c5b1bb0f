// The quick-preview panel and the content panel as a user meets them: what the hotkey shows for a folder, a name
// found twice, words that name nothing, a URL that fails and a text too long to show whole; where the panels map,
// whether the window manager left them undecorated, above which window, and what they say, read off the screen.

#include "Journey.h"
#include "WindowsJourneySupport.h"

#include <QFile>

#include <algorithm>

using namespace Journeys;

namespace {

// The harness's screen has no panels: the visible frame is the whole screen.
const QRect visibleFrame(0, 0, 1280, 800);

// A size centred on the visible frame, each side cut to it, as the panels place themselves.
QRect centred(QSize size)
{
    size = size.boundedTo(visibleFrame.size());
    return QRect(visibleFrame.x() + (visibleFrame.width() - size.width()) / 2,
                 visibleFrame.y() + (visibleFrame.height() - size.height()) / 2, size.width(), size.height());
}

class PreviewJourney : public Journey {
protected:
    // The preview panel of one document or folder: 652 × 991, cut to the screen.
    static QSize documentPanel() { return QSize(652, 991).boundedTo(visibleFrame.size()); }

    std::optional<Window> waitForSize(const QSize &size, int timeoutMs = 20000) const
    {
        return waitForWindow([&](const Window &window) { return window.frame.size() == size; }, timeoutMs);
    }

    // Two rows (2 × 66 + 16) would leave the pane a line or two: it grows to its toolbar over a 360-point body, under
    // the 52-point bar.
    static QSize splitPanel() { return QSize(652, 52 + 52 + 360); }

    // The fixture's bare name found twice, by the hotkey: the split panel with its two rows, once it maps.
    std::optional<Window> pressOnTheNameFoundTwice()
    {
        launch();
        selectInXterm(Fixture::budgetName);
        pressHotkey();
        return waitForSize(splitPanel());
    }

    // The panel's own words are read from the accessibility tree (`shows`); a page's words off the screen (`reads`).
    // Whether `word` is among the program's words shown in `region`, at once or within `timeoutMs`.
    bool shows(const QRect &region, const QString &word, int timeoutMs = 0) const
    {
        return waitForText(word, region, timeoutMs).has_value();
    }
    // Whether `word` can be read in `region` of the screen; each reading leaves its picture as a step.
    bool reads(const QString &step, const QRect &region, const QString &word)
    {
        return Windows::findText(screenshot(step, region), word, region.topLeft()).has_value();
    }
    // Waits until `word` can be read there (the panels fill in as their items load).
    bool waitToRead(const QString &step, const QRect &region, const QString &word, int timeoutMs = 60000)
    {
        return waitUntil([&] { return reads(step, region, word); }, timeoutMs);
    }

    // The share of a region's pixels within `tolerance` of `colour` on each channel.
    static double shareOf(const QImage &picture, const QColor &colour, int tolerance = 10)
    {
        if (picture.isNull())
            return 0;
        qint64 close = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                close += std::abs(pixel.red() - colour.red()) <= tolerance &&
                         std::abs(pixel.green() - colour.green()) <= tolerance &&
                         std::abs(pixel.blue() - colour.blue()) <= tolerance;
            }
        }
        return double(close) / (qint64(picture.width()) * picture.height());
    }
};

} // namespace

// Words that name nothing become names to look for; the panel waits for them and then says none was found. It
// calls the request by the word it looked for, never by the stand-in it shows meanwhile, and Escape closes it once
// a click has made it the key window.
TEST_F(PreviewJourney, ProseWithNoPathIsCalledByTheWordSearched)
{
    launch();
    selectInXterm(QStringLiteral("just some words without anything in them"));
    pressHotkey();
    const std::optional<Window> panel = waitForSize(documentPanel());
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    EXPECT_EQ(panel->frame, centred(documentPanel()));
    EXPECT_FALSE(panel->decorated);
    screenshot(QStringLiteral("placeholder"));
    const QRect bar(panel->frame.topLeft(), QSize(panel->frame.width(), 52));
    const QRect tileText(panel->frame.left(), panel->frame.bottom() - 120, panel->frame.width(), 120);
    EXPECT_TRUE(shows(tileText, QStringLiteral("found"), 60000)) << describeAccessibles() << logTail();
    screenshot(QStringLiteral("failure-tile"));
    EXPECT_TRUE(shows(bar, QStringLiteral("just"))) << "the bar names the word searched" << describeAccessibles();
    EXPECT_FALSE(shows(bar, QStringLiteral("null"))) << "never the stand-in's name";

    // Shown, the panel does not take the focus; a click on its bar does, and then Escape closes it.
    EXPECT_NE(focusedWindow(), panel->id);
    click(bar.center() + QPoint(180, 0));
    EXPECT_TRUE(waitUntil([&] { return focusedWindow() == panel->id || activeWindow() == panel->id; }))
        << focusedWindow().toStdString();
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == panel->id; })) << describeWindows();
    screenshot(QStringLiteral("closed"));
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A folder is shown as a folder: its own icon and the word for it, never the byte count of its directory entry.
TEST_F(PreviewJourney, AFolderShowsAsAFolder)
{
    launch();
    selectInXterm(path(Fixture::receipts));
    pressHotkey();
    const std::optional<Window> panel = waitForSize(documentPanel());
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    EXPECT_FALSE(panel->decorated);
    const QRect tileText(panel->frame.left(), panel->frame.bottom() - 96, panel->frame.width(), 96);
    EXPECT_TRUE(shows(tileText, QStringLiteral("Folder"), 60000)) << describeAccessibles() << logTail();
    screenshot(QStringLiteral("folder"));
    EXPECT_FALSE(shows(tileText, QStringLiteral("KB")));
    EXPECT_TRUE(shows(tileText, QStringLiteral("Receipts"))) << describeAccessibles();
    // The folder icon: a tile of its own blue (#668CB8) in the middle of the pane.
    const QRect middle(panel->frame.center() - QPoint(60, 60), QSize(120, 120));
    EXPECT_GT(shareOf(screenshot(QStringLiteral("icon"), middle), QColor(0x66, 0x8c, 0xb8)), 0.3);
    EXPECT_EQ(terminate(), 0) << logTail();
}

// One bare name found in two folders: two rows that say where each file is, in a split view of its own size.
TEST_F(PreviewJourney, ANameFoundTwiceSaysWhereEachFileIs)
{
    const std::optional<Window> panel = pressOnTheNameFoundTwice();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    EXPECT_EQ(panel->frame, centred(splitPanel()));
    EXPECT_FALSE(panel->decorated);
    const QRect sidebar(panel->frame.left(), panel->frame.top() + 52, 180, panel->frame.height() - 52);
    EXPECT_TRUE(shows(sidebar, QStringLiteral("Documents"), 60000)) << describeAccessibles() << logTail();
    screenshot(QStringLiteral("split"));
    EXPECT_TRUE(shows(sidebar, QStringLiteral("Projects"))) << describeAccessibles();
    EXPECT_EQ(terminate(), 0) << logTail();
}

// The content panel for a URL that cannot be fetched: frameless, centred where the pointer is, above the terminal
// and focused; the failure it shows cannot be edited and there is nothing to save. The same after a restart.
TEST_F(PreviewJourney, AUrlThatFailsShowsItsFailureReadOnlyOnEveryStart)
{
    const QRect expected = centred(QSize(720, 960));
    for (int start = 1; start <= 2; ++start) {
        launch();
        selectInXterm(QStringLiteral("http://127.0.0.1:1/missing/notes.txt"));
        pressHotkey();
        const std::optional<Window> panel = waitForWindow([](const Window &window) {
            return window.title == QStringLiteral("Tobrel") && window.frame.size() != QSize(1080, 720);
        });
        ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
        EXPECT_EQ(panel->frame, expected) << "start " << start << describeWindows() << logTail();
        EXPECT_FALSE(panel->decorated) << "start " << start;
        EXPECT_TRUE(waitUntil([&] { return isAbove(panel->id, xtermWindow()); })) << "start " << start;
        EXPECT_TRUE(waitUntil([&] { return activeWindow() == panel->id || focusedWindow() == panel->id; }))
            << "start " << start;
        const QRect text(expected.left(), expected.top() + 52, expected.width(), 200);
        EXPECT_TRUE(waitToRead(QStringLiteral("failure-%1").arg(start), text, QStringLiteral("Failed")))
            << logTail();
        screenshot(QStringLiteral("panel-%1").arg(start));
        // Typing and the save key change nothing.
        key(QStringLiteral("End"));
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("zqzqzq")});
        key(QStringLiteral("ctrl+s"));
        EXPECT_FALSE(reads(QStringLiteral("typed-%1").arg(start), text, QStringLiteral("zqzqzq")));
        if (start == 1) {
            // The toolbar is the title bar: dragging its background moves the panel.
            const QPoint grip = expected.topLeft() + QPoint(expected.width() / 2, 26);
            run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(grip.x()),
                                            QString::number(grip.y()), QStringLiteral("mousedown"), QStringLiteral("1")});
            for (int step = 1; step <= 6; ++step)
                run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(grip.x() + 10 * step),
                                                QString::number(grip.y() + 8 * step)});
            run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
            EXPECT_TRUE(waitForWindow([&](const Window &window) {
                return window.id == panel->id && window.frame.topLeft() == expected.topLeft() + QPoint(60, 48);
            })) << describeWindows();
            screenshot(QStringLiteral("moved"));
        }
        // Without a frame there is no close button: Escape is the way out.
        key(QStringLiteral("Escape"));
        EXPECT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == panel->id; }))
            << "start " << start << describeWindows();
        EXPECT_EQ(terminate(), 0) << logTail();
    }
}

// A text past the 16 MiB the panel reads is shown in part, and the panel says so.
TEST_F(PreviewJourney, ATextTooLongToShowWholeSaysItIsCut)
{
    QByteArray line("0123456789 the same line again and again, numbered only by where it stands\n");
    QByteArray text;
    while (text.size() <= 16 * 1024 * 1024)
        text += line;
    const QString file = writeFile(QStringLiteral("Documents/huge.txt"), text);
    launch();
    selectInXterm(file);
    pressHotkey();
    const std::optional<Window> panel = waitForWindow([](const Window &window) {
        return window.title == QStringLiteral("Tobrel") && window.frame.size() != QSize(1080, 720);
    });
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    const QRect top(panel->frame.left(), panel->frame.top() + 52, panel->frame.width(), 40);
    EXPECT_TRUE(waitToRead(QStringLiteral("notice"), top, QStringLiteral("beginning"), 120000)) << logTail();
    // With the file's size and why the text cannot be saved.
    const QRect notice(panel->frame.left(), panel->frame.top() + 52, panel->frame.width(), 64);
    EXPECT_TRUE(waitToRead(QStringLiteral("notice-why"), notice, QStringLiteral("saving"), 30000)) << logTail();
    screenshot(QStringLiteral("cut-text"));
    EXPECT_EQ(terminate(), 0) << logTail();
}

// The same text opened in a viewer window (here through a relative link in a markdown page beside it) says so too,
// under its toolbar.
TEST_F(PreviewJourney, ACutTextSaysSoInTheViewer)
{
    QByteArray line("0123456789 the same line again and again, numbered only by where it stands\n");
    QByteArray text;
    while (text.size() <= 20 * 1000 * 1000)
        text += line;
    writeFile(QStringLiteral("Documents/logs/huge.txt"), text);
    const QString index = writeFile(QStringLiteral("Documents/logs/index.md"), "# Logs\n\nThe [whole log](huge.txt).\n");
    launch();
    selectInXterm(index);
    pressHotkey();
    const std::optional<Window> panel = waitForWindow([](const Window &window) { return window.frame.width() == 720; });
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    Windows::activate(panel->id);
    // The link: the page's one text in the accent colour. A click that lands while the page is still laid out
    // again (its first screen replaced by the whole rendering, the panel placed again) is lost, as it would be
    // for a user, who clicks again: so does the journey.
    std::optional<QRect> link;
    std::optional<Window> viewer;
    for (int attempt = 0; attempt < 4 && !viewer; ++attempt) {
        ASSERT_TRUE(waitUntil([&] {
            // Where the panel is now: it may be placed again after it maps, beside the home window.
            QRect frame = panel->frame;
            for (const Window &shown : windows()) {
                if (shown.id == panel->id || shown.frame.width() == 720)
                    frame = shown.frame;
            }
            const std::optional<QRect> found = accentTextIn(screenshot(QStringLiteral("index"), frame));
            if (!found)
                return false;
            link = found->translated(frame.topLeft());
            return true;
        }, 90000)) << logTail();
        click(link->center());
        viewer = waitForTitle(QStringLiteral("huge.txt"), 30000);
    }
    ASSERT_TRUE(viewer.has_value()) << describeWindows() << logTail();
    const QRect notice(viewer->frame.left(), viewer->frame.top() + 52, viewer->frame.width(), 64);
    EXPECT_TRUE(waitToRead(QStringLiteral("viewer-notice"), notice, QStringLiteral("beginning"), 120000)) << logTail();
    EXPECT_TRUE(reads(QStringLiteral("viewer-notice-why"), notice, QStringLiteral("saving"))) << logTail();
    screenshot(QStringLiteral("cut-text-in-the-viewer"), viewer->frame);
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A code file in the quick-preview pane says what it is above its code, as the code page does: its language named
// by its identifier, upper-cased, and its count of characters, read off the screen.
TEST_F(PreviewJourney, ACodeFileInThePaneShowsItsHeaderLine)
{
    const std::optional<Window> panel = pressOnTheNameFoundTwice();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    // The pane, right of the sidebar, under the toolbar; the header is its top strip.
    const QRect pane(panel->frame.left() + 180, panel->frame.top() + 52, panel->frame.width() - 180, 120);
    QFile source(path(QStringLiteral("Documents/") + Fixture::budgetName));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const qsizetype characters = QString::fromUtf8(source.readAll()).size();
    const auto header = waitForAccessible([&](const Accessible &object) {
        return object.name == QStringLiteral("%1 chars").arg(characters) && pane.intersects(object.extents);
    }, 60000);
    ASSERT_TRUE(header.has_value()) << "no count of " << characters << " chars: " << describeAccessibles() << logTail();
    EXPECT_TRUE(waitToRead(QStringLiteral("pane-header"), pane, QStringLiteral("PYTHON"))) << logTail();
    EXPECT_TRUE(reads(QStringLiteral("pane-header-count"), pane, QStringLiteral("chars")));
    EXPECT_EQ(terminate(), 0) << logTail();
}
