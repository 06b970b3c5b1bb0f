// Find lives and dies with its text. A text is opened by the hotkey, Ctrl+F, a word found, and then the text goes
// the ways a user sends it: a press that closes the content panel, Escape, the viewer window closed, another item
// of the inspector, the session's SIGTERM; and the same while the search still runs, for a word typed and the view
// closed at once. After each the program still runs, and it ends on SIGTERM with status 0 (the sanitized program
// run reads its reports too). Two texts: a 16 MiB log (searched off the main thread) and a 300-line source file.

#include "Journey.h"
#include "WindowsJourneySupport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

using namespace Journeys;

namespace {

struct FindText {
    QString file;
    QByteArray bytes;
    QString word;
    // The count the find bar shows for the word.
    QString count;
    // A word of the text's first line, read off the screen once the text shows.
    QString firstWord;
};

FindText longLog()
{
    QByteArray text;
    constexpr qsizetype size = 16 * 1024 * 1024 - 4096;
    text.reserve(size + 128);
    for (int line = 0; text.size() < size; ++line) {
        text += "2026-12-01 04:";
        text += QByteArray::number(line % 60).rightJustified(2, '0');
        text += " INFO worker ";
        text += QByteArray::number(line % 17);
        text += " handled request ";
        text += QByteArray::number(line);
        text += " in 4 ms\n";
        if (line == 20000 || line == 120000 || line == 200000)
            text += "2026-12-01 05:00 WARN the lighthouse lamp flickered\n";
    }
    return {QStringLiteral("Documents/harbour.log"), text, QStringLiteral("lighthouse"), QStringLiteral("3 matches"),
            QStringLiteral("INFO")};
}

FindText shortSource()
{
    QByteArray text = "// Keeps the harbour's tide table.\n#include <cstdio>\n\n";
    for (int line = 0; text.count('\n') < 300; ++line) {
        text += "int level" + QByteArray::number(line) + "() { return " + QByteArray::number(line * 3) + "; }\n";
        if (line % 100 == 50)
            text += "static int tideHeight = " + QByteArray::number(line) + ";\n";
    }
    return {QStringLiteral("Projects/tides/tide_table.cpp"), text, QStringLiteral("tideheight"),
            QStringLiteral("3 matches"), QStringLiteral("table")};
}

// The first lines of the content panel's text, below its toolbar and its notice.
const QRect kPanelTop(0, 52, 500, 120);

class FindJourney : public Journey {
protected:
    // The program with its home window minimized: nothing of it stands between the user and the windows a press
    // opens.
    void launchAndSetHomeAside()
    {
        launch();
        const std::optional<Window> home
            = waitForWindow([](const Window &window) { return window.frame.size() == QSize(1080, 720); });
        ASSERT_TRUE(home.has_value());
        run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), home->id});
    }

    static bool isPanel(const Window &window) { return window.frame.width() == 720; }

    // Where a window is now; empty once it is gone.
    static QRect frameOf(const QString &id) { return clientArea(id).value_or(QRect()); }

    // The press on the selected file opens the content panel; its text is up once its find bar can open.
    std::optional<Window> openPanel()
    {
        pressHotkey();
        const std::optional<Window> panel = waitForWindow(isPanel, 60000);
        if (panel)
            Windows::activate(panel->id);
        return panel;
    }

    // Ctrl+F over the window until the code view's find bar is up (a press while the text still comes in is lost,
    // as it would be for a user, who presses again), then the word typed letter by letter.
    bool typeWord(const QString &window, const QString &word)
    {
        const bool barUp = waitUntil([&] {
            Windows::activate(window);
            key(QStringLiteral("ctrl+f"));
            return waitForAccessible(QStringLiteral("Done"), QStringLiteral("push button"), frameOf(window), 3000)
                .has_value();
        }, 90000);
        if (!barUp)
            return false;
        // Whatever the field held from before is replaced.
        key(QStringLiteral("ctrl+a"));
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), word});
        return true;
    }

    // Waits until the text's first line shows in `part` of the window (in the window's coordinates): a find bar
    // opened before a document arrives goes with the view's emptiness, as it does for a user.
    bool waitForTextShown(const QString &window, const FindText &text, const QRect &part)
    {
        const bool shown = waitUntil([&] {
            const QRect area = part.translated(frameOf(window).topLeft()).intersected(frameOf(window));
            return !area.isEmpty() && Windows::findText(capture(area), text.firstWord, area.topLeft()).has_value();
        }, 90000);
        if (!shown)
            screenshot(QStringLiteral("no-") + text.firstWord);
        return shown;
    }

    // The inspector's text is in once the header line above it has counted its characters.
    bool waitForHeaderCount(const QString &window)
    {
        return waitForAccessible([&](const Accessible &object) {
            return object.name.endsWith(QStringLiteral(" chars")) && frameOf(window).intersects(object.extents);
        }, 90000).has_value();
    }

    // The word typed and its matches counted in the window's find bar.
    void findWord(const QString &window, const FindText &text, const QString &step)
    {
        ASSERT_TRUE(typeWord(window, text.word)) << describeAccessibles() << logTail();
        const bool counted = waitForText(text.count, frameOf(window), 60000).has_value();
        screenshot(step, frameOf(window));
        ASSERT_TRUE(counted) << step.toStdString() << ": " << describeAccessibles() << logTail();
    }

    // The program still runs a while after a view went: whatever ran for the text it showed touched nothing of it.
    void expectAlive(const QString &after)
    {
        EXPECT_FALSE(watch([&] { return !isRunning(); }, 3000 * slowdown))
            << "the program ended after " << after.toStdString() << logTail();
        ASSERT_TRUE(isRunning()) << after.toStdString();
    }
};

} // namespace

// In the content panel: the word found, then a press that closes the panel; again, then Escape twice (the bar, the
// panel); a word typed and the panel closed by a press at once, while the search may still run; last, the word
// found and the session's SIGTERM.
TEST_F(FindJourney, AFoundWordGoesWithItsTextInThePanel)
{
    for (const FindText &text : {longLog(), shortSource()}) {
        SCOPED_TRACE(text.file.toStdString());
        const QString file = writeFile(text.file, text.bytes);
        const QString name = QFileInfo(file).completeBaseName();
        launchAndSetHomeAside();
        selectInXterm(file);

        std::optional<Window> panel = openPanel();
        ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
        ASSERT_TRUE(waitForTextShown(panel->id, text, kPanelTop)) << logTail();
        ASSERT_NO_FATAL_FAILURE(findWord(panel->id, text, name + QStringLiteral("-found")));
        focusXterm();
        pressHotkey();
        ASSERT_TRUE(waitForNoWindow(isPanel, 30000)) << describeWindows() << logTail();
        expectAlive(QStringLiteral("a press closed the panel"));

        panel = openPanel();
        ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
        ASSERT_TRUE(waitForTextShown(panel->id, text, kPanelTop)) << logTail();
        ASSERT_NO_FATAL_FAILURE(findWord(panel->id, text, name + QStringLiteral("-found-again")));
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitForNoAccessible([&](const Accessible &object) {
            return object.name == QStringLiteral("Done") && frameOf(panel->id).intersects(object.extents);
        })) << "Escape left the find bar up";
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitForNoWindow(isPanel, 30000)) << describeWindows() << logTail();
        expectAlive(QStringLiteral("Escape closed the bar and the panel"));

        // Closed while the search may still run.
        panel = openPanel();
        ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
        ASSERT_TRUE(waitForTextShown(panel->id, text, kPanelTop)) << logTail();
        ASSERT_TRUE(typeWord(panel->id, text.word)) << describeAccessibles();
        focusXterm();
        pressHotkey();
        ASSERT_TRUE(waitForNoWindow(isPanel, 30000)) << describeWindows() << logTail();
        expectAlive(QStringLiteral("a press closed the panel mid-search"));

        panel = openPanel();
        ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
        ASSERT_TRUE(waitForTextShown(panel->id, text, kPanelTop)) << logTail();
        ASSERT_NO_FATAL_FAILURE(findWord(panel->id, text, name + QStringLiteral("-before-the-end")));
        EXPECT_EQ(terminate(), 0) << logTail();
    }
}

// In a viewer window, opened from the home window's recent cards: the word found, then the window closed; the
// program goes on, and ends on SIGTERM with status 0.
TEST_F(FindJourney, AFoundWordGoesWithItsTextInTheViewer)
{
    for (const FindText &text : {longLog(), shortSource()}) {
        SCOPED_TRACE(text.file.toStdString());
        const QString file = writeFile(text.file, text.bytes);
        const QString fileName = QFileInfo(file).fileName();
        writeFile(QStringLiteral(".local/share/Tobrel/history.json"),
                  Windows::historyFile({{QStringLiteral("localText"), file}}));
        launch();
        const std::optional<Window> home
            = waitForWindow([](const Window &window) { return window.frame.size() == QSize(1080, 720); });
        ASSERT_TRUE(home.has_value()) << describeWindows();
        const QString stem = QFileInfo(file).completeBaseName();
        const std::optional<Accessible> card = waitForAccessible([&](const Accessible &object) {
            return object.name.contains(stem) && home->frame.contains(object.extents.center());
        }, 60000);
        ASSERT_TRUE(card.has_value()) << describeAccessibles() << logTail();
        ASSERT_TRUE(press(*card));
        const std::optional<Window> viewer = waitForTitle(fileName, 60000);
        ASSERT_TRUE(viewer.has_value()) << describeWindows() << logTail();
        ASSERT_TRUE(waitForTextShown(viewer->id, text, QRect(0, 40, 500, 120))) << logTail();
        ASSERT_NO_FATAL_FAILURE(findWord(viewer->id, text, stem + QStringLiteral("-found-in-the-viewer")));
        Windows::activate(viewer->id);
        key(QStringLiteral("ctrl+w"));
        ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == viewer->id; }, 30000))
            << describeWindows() << logTail();
        expectAlive(QStringLiteral("the viewer closed"));
        EXPECT_EQ(terminate(), 0) << logTail();
    }
}

// In the inspector, the text beside a picture: the word found, then on to the picture (the text's view is
// emptied), back to the text and the word found again, then the session's SIGTERM.
TEST_F(FindJourney, AFoundWordGoesWithItsTextInTheInspector)
{
    const QString shot = writeFile(QStringLiteral("Documents/shot.png"), Windows::png(QSize(360, 140), QColor(30, 200, 60)));
    for (const FindText &text : {longLog(), shortSource()}) {
        SCOPED_TRACE(text.file.toStdString());
        const QString file = writeFile(text.file, text.bytes);
        const QString name = QFileInfo(file).completeBaseName();
        launch();
        selectInXterm(file + QLatin1Char(' ') + shot);
        pressHotkey();
        const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"), 60000);
        ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
        ASSERT_TRUE(waitForHeaderCount(inspector->id)) << describeAccessibles() << logTail();
        ASSERT_NO_FATAL_FAILURE(findWord(inspector->id, text, name + QStringLiteral("-found-in-the-inspector")));
        Windows::activate(inspector->id);
        // The keys go to the window, not the find field: the arrow moves on to the picture.
        click(frameOf(inspector->id).center());
        key(QStringLiteral("Right"));
        ASSERT_TRUE(waitForNoAccessible([&](const Accessible &object) {
            return object.name == QStringLiteral("Done") && frameOf(inspector->id).intersects(object.extents);
        }, 30000)) << describeAccessibles();
        expectAlive(QStringLiteral("the inspector moved on to the picture"));
        key(QStringLiteral("Left"));
        // The window took the picture's size: made large again, as a user makes it to read the text.
        run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QStringLiteral("--sync"), inspector->id,
                                        QStringLiteral("1000"), QStringLiteral("640")});
        ASSERT_TRUE(waitForHeaderCount(inspector->id)) << describeAccessibles() << logTail();
        ASSERT_NO_FATAL_FAILURE(findWord(inspector->id, text, name + QStringLiteral("-found-again-in-the-inspector")));
        EXPECT_EQ(terminate(), 0) << logTail();
    }
}
