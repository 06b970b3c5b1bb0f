// Documents as a user meets them: a markdown page, a source file and its git change, a PDF, a link clicked in a
// page, a README's relative picture and link, Save after another program changed the file, edits that are about to
// be closed away, and a press of the hotkey over one of our own windows. Every
// journey ends the program as a session logout does and expects it to go quietly, with its stores on disk.

#include "Journey.h"
#include "WindowsJourneySupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

using namespace Journeys;
using Journeys::Windows::findText;

namespace {

class ContentJourney : public Journey {
protected:
    // The program with its home window minimized, as a user who works in another window has it: nothing of it
    // stands between the user and the windows a press opens.
    void launchAndSetHomeAside(const QProcessEnvironment &extra = {})
    {
        launch({}, extra);
        const std::optional<Window> home =
            waitForWindow([](const Window &window) { return window.frame.size() == QSize(1080, 720); });
        ASSERT_TRUE(home.has_value());
        run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), home->id});
    }

    // The shared content panel: frameless, 720 wide for a document (its height is held to the screen).
    // Brought to the front as a click on it would, so that what it shows can be read off the screen.
    std::optional<Window> waitForDocumentPanel()
    {
        const std::optional<Window> panel =
            waitForWindow([](const Window &window) { return window.frame.width() == 720; });
        if (panel) {
            run(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), panel->id});
            Windows::activate(panel->id);
        }
        return panel;
    }

    // Where a window is now (a window may be placed again after it maps); empty once it is gone.
    QRect frameOf(const Window &window) const
    {
        for (const Window &shown : windows()) {
            if (shown.id == window.id)
                return shown.frame;
        }
        return {};
    }

    // Waits until `word` can be read off the screen inside the window, or inside `part` of it (in the window's
    // coordinates; reading a small part is much quicker on a busy machine); returns where it stands.
    std::optional<QRect> waitForText(const QString &word, const Window &window, const QRect &part = {},
                                     int timeoutMs = 90000)
    {
        std::optional<QRect> found;
        const auto read = [&] {
            const QRect frame = frameOf(window);
            const QRect area = part.isValid() ? part.translated(frame.topLeft()).intersected(frame) : frame;
            found = area.isEmpty() ? std::nullopt : findText(capture(area), word, area.topLeft());
            return found.has_value();
        };
        if (!waitUntil(read, timeoutMs))
            screenshot(QStringLiteral("no-") + word);
        return found;
    }


    // SIGTERM, as a logout sends: the program quits cleanly whatever it has shown, and what it recorded of the
    // journey's files is on disk.
    void expectQuietQuit(const QStringList &recorded = {})
    {
        EXPECT_EQ(terminate(), 0) << logTail();
        QFile history(path(QStringLiteral(".local/share/Tobrel/history.json")));
        const QString saved = history.open(QIODevice::ReadOnly) ? QString::fromUtf8(history.readAll()) : QString();
        for (const QString &file : recorded)
            EXPECT_TRUE(saved.contains(QUrl::fromLocalFile(path(file)).toString())) << file.toStdString();
    }

    // Where text in the pages' accent colour (links) stands inside `area`.
    std::optional<QRect> accentText(const QRect &area) const
    {
        const std::optional<QRect> found = accentTextIn(capture(area));
        return found ? std::optional<QRect>(found->translated(area.topLeft())) : std::nullopt;
    }

    // The share of a picture's pixels within a few levels of `colour`.
    static double shareOf(const QImage &picture, const QColor &colour)
    {
        if (picture.isNull())
            return 0;
        qint64 close = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                close += qAbs(pixel.red() - colour.red()) <= 12 && qAbs(pixel.green() - colour.green()) <= 12
                    && qAbs(pixel.blue() - colour.blue()) <= 12;
            }
        }
        return double(close) / (qint64(picture.width()) * picture.height());
    }

    QByteArray fileBytes(const QString &file) const
    {
        QFile saved(file);
        return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    }

    // The question about unsaved edits of `name`, once it is up.
    std::optional<Window> waitForEditsQuestion(const QString &name)
    {
        return waitForTitle(QStringLiteral("Do you want to save the changes you made to “%1”?").arg(name), 30000);
    }

    // A button of a question, as a screen reader finds it.
    std::optional<Accessible> questionButton(const Window &question, const QString &label)
    {
        return waitForAccessible(label, QStringLiteral("push button"), question.frame, 60000);
    }

    // Types a word at the end of the text in the panel (clicked first, so it has the keys).
    void typeAtTheEnd(const Window &panel, const QString &word) { Journey::typeAtTheEnd(frameOf(panel).center(), word); }

    QString clipboard() const
    {
        return run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")})
            .value_or(QString());
    }

    // Find as a user uses it over the text a window shows: Ctrl+F, a word, Return, Return, the keypad's Enter,
    // Shift+Return, Escape. The keys move between the matches and never reach the text: after them the match is
    // still selected (a copy gives it), and Ctrl+S leaves the file byte for byte as it was.
    //
    // In a viewer window Escape closes the window itself, from the find field too: there Ctrl+S comes before it,
    // and the selection is seen in the screenshots only.
    void expectFindLeavesTheFile(const Window &window, const QString &file, const QByteArray &bytes,
                                 const QString &step, bool escapeCloses = false)
    {
        click(frameOf(window).center());
        key(QStringLiteral("ctrl+f"));
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"),
                                        QStringLiteral("milk")});
        screenshot(step + QStringLiteral("-typed"), frameOf(window));
        for (const QString &press : {QStringLiteral("Return"), QStringLiteral("Return"), QStringLiteral("KP_Enter"),
                                     QStringLiteral("shift+Return")}) {
            key(press);
            screenshot(step + QLatin1Char('-') + press, frameOf(window));
        }
        if (escapeCloses) {
            key(QStringLiteral("ctrl+s"));
            screenshot(step + QStringLiteral("-saved"), frameOf(window));
            key(QStringLiteral("Escape"));
            ASSERT_TRUE(waitForNoWindow([&](const Window &shown) { return shown.id == window.id; }))
                << "Escape in the find field left the viewer open";
            EXPECT_FALSE(watch([&] { return fileBytes(file) != bytes; }, 2000)) << step.toStdString();
            EXPECT_TRUE(fileBytes(file) == bytes) << step.toStdString() << ": the file changed";
            return;
        }
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitForWindow([&](const Window &shown) { return shown.id == window.id; }).has_value())
            << "Escape in the find field closed the window";
        key(QStringLiteral("ctrl+c"));
        EXPECT_TRUE(waitUntil([&] { return clipboard().compare(QStringLiteral("milk"), Qt::CaseInsensitive) == 0; }))
            << "the match is not selected: " << clipboard().left(200).toStdString();
        key(QStringLiteral("ctrl+s"));
        screenshot(step + QStringLiteral("-saved"), frameOf(window));
        // Nothing to write: the file stays as it was for as long as a save would take to land.
        EXPECT_FALSE(watch([&] { return fileBytes(file) != bytes; }, 2000)) << step.toStdString();
        EXPECT_TRUE(fileBytes(file) == bytes) << step.toStdString() << ": the file changed";
    }
};

} // namespace

TEST_F(ContentJourney, MarkdownIsRenderedInTheContentPanel)
{
    launchAndSetHomeAside();
    selectInXterm(path(Fixture::notes));
    pressHotkey();
    const std::optional<Window> panel = waitForDocumentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    // The page, not its source: the link is drawn as a link (the source would be plain text in one colour).
    ASSERT_TRUE(waitUntil([&] { return accentText(frameOf(*panel)).has_value(); }, 90000)) << logTail();
    const QImage page = screenshot(QStringLiteral("markdown"), frameOf(*panel));
    EXPECT_FALSE(findText(page.copy(0, 52, page.width(), 200), QStringLiteral("#")).has_value())
        << "the markdown source is shown";
    expectQuietQuit({Fixture::notes});
}

// A link in a local markdown page opens in the user's browser through the desktop's opener (a recording stand-in
// here); our page stays where it is, showing the document.
TEST_F(ContentJourney, ALinkClickedInAMarkdownPageOpensTheBrowser)
{
    const QString opened = path(QStringLiteral("opened-links.txt"));
    const QString opener = writeFile(QStringLiteral("bin/xdg-open"),
                                     QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(opened).toUtf8());
    QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("PATH"), path(QStringLiteral("bin")) + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    extra.insert(QStringLiteral("BROWSER"), opener);
    launchAndSetHomeAside(extra);
    selectInXterm(path(Fixture::notes));
    pressHotkey();
    const std::optional<Window> panel = waitForDocumentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    // "See the other page for more.": the link is the page's one text in the accent colour.
    // A click that lands while the page is still laid out again (its first screen replaced by the whole
    // rendering, the panel placed again) is lost, as it would be for a user, who clicks again: so does the journey.
    std::optional<QRect> link;
    const int mark = logMark();
    bool asked = false;
    for (int attempt = 0; attempt < 4 && !asked; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return (link = accentText(frameOf(*panel))).has_value(); }, 90000)) << logTail();
        click(link->center());
        asked = waitUntil([&] {
            QFile file(opened);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("http://127.0.0.1:1/elsewhere");
        }, 20000);
    }
    ASSERT_TRUE(asked) << "the browser was not asked to open the link at " << link->x() << "," << link->y() << " "
                       << link->width() << "x" << link->height() << logTail();
    // Still our document: the page did not navigate (it would show an error page, or the other site, in our panel).
    EXPECT_TRUE(waitForLog(QStringLiteral("opening a clicked link in the browser"), mark)) << logTail();
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<QRect> shown = accentText(frameOf(*panel));
        return shown && shown->intersects(*link);
    }, 20000));
    screenshot(QStringLiteral("after-the-click"), frameOf(*panel));
    expectQuietQuit({Fixture::notes});
}

TEST_F(ContentJourney, ASourceFileShowsItsGitChangeSideBySide)
{
    launchAndSetHomeAside();
    selectInXterm(path(Fixture::ledgerSource));
    pressHotkey();
    const std::optional<Window> panel = waitForDocumentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    // The file has an uncommitted change: the toolbar offers the comparison.
    const std::optional<QRect> diff = waitForText(QStringLiteral("Diff"), *panel, QRect(360, 0, 360, 52));
    ASSERT_TRUE(diff.has_value()) << logTail();
    screenshot(QStringLiteral("source"), frameOf(*panel));
    click(diff->center());
    const std::optional<Window> git = waitForTitle(QStringLiteral("Git Diff - ledger.py"));
    ASSERT_TRUE(git.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(isAbove(git->id, panel->id));
    // The working tree's new line is on the right.
    EXPECT_TRUE(waitForText(QStringLiteral("void"), *git, QRect(600, 80, 600, 80)).has_value());
    screenshot(QStringLiteral("git-change"), frameOf(*git));
    expectQuietQuit({Fixture::ledgerSource});
}

TEST_F(ContentJourney, APdfShowsItsFirstPage)
{
    launchAndSetHomeAside();
    selectInXterm(path(Fixture::report));
    pressHotkey();
    const std::optional<Window> panel = waitForDocumentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitForText(QStringLiteral("Quarterly"), *panel, QRect(0, 52, 720, 200)).has_value()) << logTail();
    screenshot(QStringLiteral("pdf"), frameOf(*panel));
    expectQuietQuit({Fixture::report});
}

// Another program writes the file while it is being edited in the content panel: Save asks first; Cancel keeps
// the other program's version, Replace writes ours.
TEST_F(ContentJourney, SaveAfterTheFileChangedOnDiskAsksFirst)
{
    const QString plan = writeFile(QStringLiteral("Documents/plan.txt"), "first draft\n");
    launchAndSetHomeAside();
    selectInXterm(plan);
    pressHotkey();
    const std::optional<Window> panel = waitForDocumentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitForText(QStringLiteral("draft"), *panel, QRect(0, 52, 400, 80)).has_value()) << logTail();
    // Type at the end of the text.
    click(frameOf(*panel).center());
    key(QStringLiteral("ctrl+End"));
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                    QStringLiteral("mine")});
    ASSERT_TRUE(waitForText(QStringLiteral("mine"), *panel, QRect(0, 52, 400, 80), 30000).has_value());
    writeFile(QStringLiteral("Documents/plan.txt"), "their version\n");

    const auto file = [&] {
        QFile saved(plan);
        return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    };
    const QString question = QStringLiteral("“plan.txt” changed on disk");
    key(QStringLiteral("ctrl+s"));
    std::optional<Window> asked = waitForTitle(question);
    ASSERT_TRUE(asked.has_value()) << describeWindows() << logTail();
    screenshot(QStringLiteral("asked"));
    EXPECT_EQ(file(), QByteArray("their version\n")) << "written before the answer";
    Windows::activate(asked->id);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.title == question; }));
    EXPECT_EQ(file(), QByteArray("their version\n"));
    ASSERT_TRUE(waitForWindow([&](const Window &window) { return window.id == panel->id; }).has_value())
        << "Escape in the question closed the panel";

    // The panel has the keys again once the question has gone (on a busy machine, some time after it unmapped).
    Windows::activate(panel->id);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == panel->id || focusedWindow() == panel->id; }))
        << activeWindow().toStdString();
    key(QStringLiteral("ctrl+s"));
    asked = waitForTitle(question);
    ASSERT_TRUE(asked.has_value()) << describeWindows() << logTail();
    // The button, not the word in the question's text: the bottom row.
    const QRect buttons(0, asked->frame.height() - 50, asked->frame.width(), 50);
    const std::optional<QRect> replace = waitForText(QStringLiteral("Replace"), *asked, buttons, 60000);
    ASSERT_TRUE(replace.has_value());
    click(replace->center());
    ASSERT_TRUE(waitUntil([&] { return file() == QByteArray("first draft\nmine"); }, 10000)) << file().toStdString();
    screenshot(QStringLiteral("saved"), frameOf(*panel));
    expectQuietQuit();
}

namespace {

// The texts find is tried on: a short list, the same with CRLF line breaks, and a 2 MB text (searched off the
// main thread). Each holds "milk" three times; `firstWord` is what the window's top line reads.
struct FindText {
    QString name;
    QByteArray bytes;
    QString firstWord;
};

QList<FindText> findTexts()
{
    QByteArray longText;
    for (int i = 0; longText.size() < 2 * 1000 * 1000; ++i)
        longText += "line " + QByteArray::number(i) + " of a long list, nothing to see here\n";
    longText.insert(200, "milk ");
    longText.insert(longText.size() / 2, "milk ");
    longText += "and the last milk\n";
    return {
        {QStringLiteral("todo.txt"), "Buy milk\n\nCall the bank\nPick up milk again\nMILK\n", QStringLiteral("Buy")},
        {QStringLiteral("groceries.txt"), "Buy milk\r\n\r\nCall the bank\r\nPick up milk again\r\nMILK\r\n",
         QStringLiteral("Buy")},
        {QStringLiteral("journal.txt"), longText, QStringLiteral("line")},
    };
}

} // namespace

// Find in the content panel, opened by the hotkey: its keys never change the text (expectFindLeavesTheFile).
TEST_F(ContentJourney, FindInThePanelNeverChangesTheText)
{
    launchAndSetHomeAside();
    for (const FindText &text : findTexts()) {
        SCOPED_TRACE(text.name.toStdString());
        const QString file = writeFile(QStringLiteral("Documents/") + text.name, text.bytes);
        selectInXterm(file);
        pressHotkey();
        const std::optional<Window> panel = waitForDocumentPanel();
        ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
        ASSERT_TRUE(waitForText(text.firstWord, *panel, QRect(0, 52, 400, 80)).has_value()) << logTail();
        expectFindLeavesTheFile(*panel, file, text.bytes, QStringLiteral("panel-") + text.name);
        // Escape in the text dismisses the panel; the next press opens it again.
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == panel->id; }));
    }
    expectQuietQuit();
}

// The same in a viewer window, opened from the home window's recent cards.
TEST_F(ContentJourney, FindInTheViewerNeverChangesTheText)
{
    for (const FindText &text : findTexts()) {
        SCOPED_TRACE(text.name.toStdString());
        const QString file = writeFile(QStringLiteral("Documents/") + text.name, text.bytes);
        writeFile(QStringLiteral(".local/share/Tobrel/history.json"),
                  Windows::historyFile({{QStringLiteral("localText"), file}}));
        launch();
        const std::optional<Window> home =
            waitForWindow([](const Window &window) { return window.frame.size() == QSize(1080, 720); });
        ASSERT_TRUE(home.has_value()) << describeWindows();
        const QString stem = QFileInfo(text.name).completeBaseName();
        const std::optional<QRect> card = waitForText(stem, *home, QRect(700, 52, 380, 400));
        ASSERT_TRUE(card.has_value()) << logTail();
        click(card->center());
        const std::optional<Window> viewer = waitForTitle(text.name, 60000);
        ASSERT_TRUE(viewer.has_value()) << describeWindows() << logTail();
        Windows::activate(viewer->id);
        ASSERT_TRUE(waitForText(text.firstWord, *viewer, QRect(0, 40, 400, 100)).has_value()) << logTail();
        expectFindLeavesTheFile(*viewer, file, text.bytes, QStringLiteral("viewer-") + text.name, true);
        EXPECT_EQ(terminate(), 0) << logTail();
    }
}

// A press while our own inspector is the active window: no Ctrl+C is typed into it (it would copy its image and
// say so), the user's clipboard stays as it was, and the last selection is shown again, as the road does when the
// program itself is in front.
TEST_F(ContentJourney, APressOverOurOwnInspectorTypesNothingIntoIt)
{
    launchAndSetHomeAside();
    selectInXterm(path(Fixture::harbor));
    pressHotkey();
    const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"));
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(run(QStringLiteral("sh"), {QStringLiteral("-c"),
                                           QStringLiteral("printf 'the user clipboard' | xclip -selection clipboard")}));
    ASSERT_TRUE(waitUntil([&] { return clipboard() == QStringLiteral("the user clipboard"); }));
    Windows::activate(inspector->id);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == inspector->id; })) << "the inspector is not in front";
    const int mark = logMark();
    pressHotkey();
    ASSERT_TRUE(waitForLog(QStringLiteral("ImageInspectWindow: opened 1 item(s)"), mark)) << logTail();
    EXPECT_GE(log().indexOf(QStringLiteral("Active window is our own; not sending Ctrl+C"), mark), 0) << logTail();
    EXPECT_GE(log().indexOf(QStringLiteral("falling back to cached selection"), mark), 0) << logTail();
    screenshot(QStringLiteral("pressed-over-the-inspector"));
    EXPECT_EQ(clipboard(), QStringLiteral("the user clipboard"));
    EXPECT_LT(log().indexOf(QStringLiteral("No text selected"), mark), 0) << logTail();
    EXPECT_TRUE(waitForTitle(QStringLiteral("Image Inspect")).has_value());
    expectQuietQuit({Fixture::harbor});
}

// A document reopened from the home window's recent cards opens in a viewer window of its own; the program then
// quits as quietly as after any other window.
TEST_F(ContentJourney, ARecentDocumentOpensInTheViewerAndTheProgramQuitsQuietly)
{
    writeFile(QStringLiteral(".local/share/Tobrel/history.json"),
              Windows::historyFile({{QStringLiteral("localMarkdown"), path(Fixture::notes)}}));
    launch();
    const std::optional<Window> home =
        waitForWindow([](const Window &window) { return window.frame.size() == QSize(1080, 720); });
    ASSERT_TRUE(home.has_value()) << describeWindows();
    // The recent cards stand in the home window's right-hand column, each named by its file.
    const std::optional<QRect> card = waitForText(QStringLiteral("notes"), *home, QRect(700, 52, 380, 400));
    ASSERT_TRUE(card.has_value()) << logTail();
    screenshot(QStringLiteral("home"));
    click(card->center());
    const std::optional<Window> viewer = waitForTitle(QStringLiteral("notes.md"), 60000);
    ASSERT_TRUE(viewer.has_value()) << describeWindows() << logTail();
    // The page, rendered: its link in the accent colour.
    ASSERT_TRUE(waitUntil([&] { return accentText(frameOf(*viewer)).has_value(); }, 90000)) << logTail();
    screenshot(QStringLiteral("viewer"), frameOf(*viewer));
    expectQuietQuit({Fixture::notes});
}

// A press while the home window shows puts its file among the home window's recent cards, made once the window the
// press opened is up.
TEST_F(ContentJourney, APressWhileTheHomeWindowShowsPutsItsFileAmongTheRecentCards)
{
    launch();
    const std::optional<Window> home =
        waitForWindow([](const Window &window) { return window.frame.size() == QSize(1080, 720); });
    ASSERT_TRUE(home.has_value()) << describeWindows();
    selectInXterm(path(Fixture::harbor));
    pressHotkey();
    ASSERT_TRUE(waitForTitle(QStringLiteral("Image Inspect")).has_value()) << describeWindows() << logTail();
    // Back to the home window, as a user clicks it: the new card stands in its right-hand column.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), home->id}));
    const std::optional<QRect> card = waitForText(QStringLiteral("harbor"), *home, QRect(700, 52, 380, 400));
    ASSERT_TRUE(card.has_value()) << logTail();
    screenshot(QStringLiteral("home-with-the-new-card"), frameOf(*home));
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A README in a git work tree shows its picture from a folder below it, and its relative link opens the document it
// names in a viewer window.
TEST_F(ContentJourney, AReadmeShowsItsRelativePictureAndFollowsItsRelativeLink)
{
    QImage shot(360, 140, QImage::Format_RGB32);
    shot.fill(QColor(30, 200, 60));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    shot.save(&buffer, "PNG");
    QDir().mkpath(path(QStringLiteral("Projects/site/.git")));
    writeFile(QStringLiteral("Projects/site/docs/shot.png"), png);
    writeFile(QStringLiteral("Projects/site/docs/next.md"), "# Chapter two\n\nArrived beside the README.\n");
    const QString readme = writeFile(QStringLiteral("Projects/site/README.md"),
                                     "# Site\n\n![shot](docs/shot.png)\n\nRead [the next chapter](docs/next.md).\n");
    launchAndSetHomeAside();
    selectInXterm(readme);
    pressHotkey();
    const std::optional<Window> panel = waitForDocumentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    // The picture: a green block of about its size in the page.
    double green = 0;
    const bool shown = waitUntil([&] { return (green = shareOf(capture(frameOf(*panel)), QColor(30, 200, 60))) > 0.02; },
                                 90000);
    if (!shown)
        screenshot(QStringLiteral("no-picture"), frameOf(*panel));
    ASSERT_TRUE(shown) << "green share " << green << logTail();
    screenshot(QStringLiteral("readme-with-its-picture"), frameOf(*panel));

    std::optional<QRect> link;
    ASSERT_TRUE(waitUntil([&] { return (link = accentText(frameOf(*panel))).has_value(); }, 30000)) << logTail();
    click(link->center());
    const std::optional<Window> viewer = waitForTitle(QStringLiteral("next.md"), 60000);
    ASSERT_TRUE(viewer.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitForText(QStringLiteral("Chapter"), *viewer).has_value()) << logTail();
    screenshot(QStringLiteral("the-linked-document"), frameOf(*viewer));
    expectQuietQuit();
}

// A markdown page in ~/Documents links to a source file in a sibling folder, out of the document's own folder: the
// click is the user's, so the viewer opens on it; a link to a file that is not there says so, and the page stays.
TEST_F(ContentJourney, ALinkToADocumentInASiblingFolderOpensTheViewer)
{
    writeFile(QStringLiteral("projects/notes-app/src/parser.cpp"), "int parseNotes(const char *text);\n");
    const QString plan = writeFile(QStringLiteral("Documents/plan.md"),
                                   "# Plan\n\nRead the [Parser source](../projects/notes-app/src/parser.cpp) first.\n\n"
                                   "Then the [Vanished notes](../projects/notes-app/gone.md).\n");
    launchAndSetHomeAside();
    selectInXterm(plan);
    pressHotkey();
    const std::optional<Window> panel = waitForDocumentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    const std::optional<QRect> vanished = waitForText(QStringLiteral("Vanished"), *panel);
    ASSERT_TRUE(vanished.has_value()) << logTail();
    screenshot(QStringLiteral("plan"), frameOf(*panel));

    // The page's script takes a click once the page has painted; a click before that is taken again.
    const int mark = logMark();
    ASSERT_TRUE(waitUntil(
        [&] {
            click(vanished->center());
            return waitForLog(QStringLiteral("a clicked link names nothing that exists"), mark, 3000);
        },
        60000))
        << logTail();
    EXPECT_TRUE(waitForText(QStringLiteral("exist"), *panel, {}, 20000).has_value()) << "the toast did not say so";
    screenshot(QStringLiteral("a-link-to-nothing"), frameOf(*panel));

    const std::optional<QRect> parser = waitForText(QStringLiteral("Parser"), *panel);
    ASSERT_TRUE(parser.has_value()) << logTail();
    const int clicked = logMark();
    click(parser->center());
    const std::optional<Window> viewer = waitForTitle(QStringLiteral("parser.cpp"), 60000);
    ASSERT_TRUE(viewer.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitForText(QStringLiteral("parseNotes"), *viewer).has_value()) << logTail();
    screenshot(QStringLiteral("the-sibling-document"), frameOf(*viewer));
    EXPECT_FALSE(log().mid(clicked).contains(QStringLiteral("refused navigating"))) << logTail();
    expectQuietQuit();
}

// Typed into the content panel, then Escape: the panel asks. Cancel keeps the panel and the edits, Don't Save
// closes it and leaves the file as it was, Save writes the edits and closes it; each checked on disk.
TEST_F(ContentJourney, EditsThenEscapeAskAndEveryAnswerIsKeptOnDisk)
{
    const QString plan = writeFile(QStringLiteral("Documents/plan.txt"), "first draft\n");
    launchAndSetHomeAside();
    const auto openAndType = [&](const QString &word) -> std::optional<Window> {
        selectInXterm(plan);
        pressHotkey();
        std::optional<Window> panel = waitForDocumentPanel();
        if (!panel || !waitForText(QStringLiteral("draft"), *panel, QRect(0, 52, 400, 80)))
            return std::nullopt;
        typeAtTheEnd(*panel, word);
        if (!waitForText(word, *panel, QRect(0, 52, 400, 80), 30000))
            return std::nullopt;
        return panel;
    };

    std::optional<Window> panel = openAndType(QStringLiteral("kept"));
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    key(QStringLiteral("Escape"));
    std::optional<Window> asked = waitForEditsQuestion(QStringLiteral("plan.txt"));
    ASSERT_TRUE(asked.has_value()) << describeWindows() << logTail();
    screenshot(QStringLiteral("asked"));
    // Cancel is the default: Return keeps everything.
    Windows::activate(asked->id);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == asked->id; }));
    EXPECT_TRUE(waitForWindow([&](const Window &window) { return window.id == panel->id; }).has_value());
    EXPECT_EQ(fileBytes(plan), QByteArray("first draft\n"));
    EXPECT_TRUE(waitForText(QStringLiteral("kept"), *panel, QRect(0, 52, 400, 80)).has_value()) << "the edits are gone";

    // Don't Save: the panel goes, the file stays as it was.
    Windows::activate(panel->id);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == panel->id || focusedWindow() == panel->id; }));
    key(QStringLiteral("Escape"));
    asked = waitForEditsQuestion(QStringLiteral("plan.txt"));
    ASSERT_TRUE(asked.has_value()) << describeWindows() << logTail();
    const std::optional<Accessible> dontSave = questionButton(*asked, QStringLiteral("Don't Save"));
    ASSERT_TRUE(dontSave.has_value()) << describeAccessibles();
    ASSERT_TRUE(press(*dontSave));
    ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == panel->id; })) << describeWindows();
    EXPECT_EQ(fileBytes(plan), QByteArray("first draft\n"));

    // Save: the edits are written, then the panel goes.
    panel = openAndType(QStringLiteral("mine"));
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    key(QStringLiteral("Escape"));
    asked = waitForEditsQuestion(QStringLiteral("plan.txt"));
    ASSERT_TRUE(asked.has_value()) << describeWindows() << logTail();
    const std::optional<Accessible> save = questionButton(*asked, QStringLiteral("Save"));
    ASSERT_TRUE(save.has_value()) << describeAccessibles();
    ASSERT_TRUE(press(*save));
    ASSERT_TRUE(waitUntil([&] { return fileBytes(plan) == QByteArray("first draft\nmine"); }, 10000))
        << fileBytes(plan).toStdString();
    EXPECT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == panel->id; })) << describeWindows();
    expectQuietQuit();
}

// Edits still open when the session ends are not lost: nobody is there to answer, so they are kept in the
// Unsaved Edits folder and the program quits. The next start says so: a notification names the kept copy, and
// its click opens the copy in a viewer.
TEST_F(ContentJourney, ALogoutKeepsUnsavedEditsAndTheNextStartTellsOfThem)
{
    const QString plan = writeFile(QStringLiteral("Documents/plan.txt"), "first draft\n");
    launchAndSetHomeAside();
    selectInXterm(plan);
    pressHotkey();
    const std::optional<Window> panel = waitForDocumentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitForText(QStringLiteral("draft"), *panel, QRect(0, 52, 400, 80)).has_value()) << logTail();
    typeAtTheEnd(*panel, QStringLiteral("late"));
    ASSERT_TRUE(waitForText(QStringLiteral("late"), *panel, QRect(0, 52, 400, 80), 30000).has_value());
    EXPECT_EQ(terminate(), 0) << logTail();
    EXPECT_EQ(fileBytes(plan), QByteArray("first draft\n"));
    const QStringList kept = QDir(path(QStringLiteral(".local/share/Tobrel/Unsaved Edits"))).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1) << logTail();
    EXPECT_TRUE(kept.first().endsWith(QStringLiteral("plan.txt")));
    EXPECT_EQ(fileBytes(path(QStringLiteral(".local/share/Tobrel/Unsaved Edits/") + kept.first())),
              QByteArray("first draft\nlate"));

    // What the program asks the notification server to show, read off the session bus.
    {
        NotificationWatch notifications;
        ASSERT_TRUE(notifications.isWatching());
        const int mark = logMark();
        launchAndSetHomeAside();
        ASSERT_TRUE(waitForLog(QStringLiteral("KeptEditsNotice: told of 1 of 1 kept copies"), mark)) << logTail();
        EXPECT_TRUE(notifications.waitFor([&](const QString &asked) { return asked.contains(kept.first()); }))
            << notifications.asked().toStdString();
        EXPECT_TRUE(notifications.asked().contains(QStringLiteral("Unsaved edits kept")))
            << notifications.asked().toStdString();
    }
    screenshot(QStringLiteral("kept-edits-notification"), QRect(screen().width() - 420, 0, 420, 200));

    // A click on the notification opens the copy, with the late edit in it.
    ASSERT_TRUE(run(QStringLiteral("dunstctl"), {QStringLiteral("action"), QStringLiteral("0")}));
    const std::optional<Window> viewer = waitForTitle(kept.first(), 60000);
    ASSERT_TRUE(viewer.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitForText(QStringLiteral("late"), *viewer).has_value()) << logTail();
    screenshot(QStringLiteral("kept-edits-opened"), frameOf(*viewer));
    expectQuietQuit();
}

// A PDF's pages fit the width of the panel: a page runs nearly edge to edge, and no sideways scrolling is needed.
TEST_F(ContentJourney, APdfFitsTheWidthOfThePanel)
{
    launchAndSetHomeAside();
    selectInXterm(path(Fixture::report));
    pressHotkey();
    const std::optional<Window> panel = waitForDocumentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitForText(QStringLiteral("Quarterly"), *panel, QRect(0, 52, 720, 300)).has_value()) << logTail();
    const QImage picture = screenshot(QStringLiteral("pdf-fitted"), frameOf(*panel));
    // The white page across a row a little below the toolbar.
    const int y = 160;
    int left = -1, right = -1;
    for (int x = 0; x < picture.width(); ++x) {
        if (picture.pixelColor(x, y).lightness() > 240) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    ASSERT_GE(left, 0) << "no page at row " << y;
    EXPECT_GE(right - left + 1, picture.width() * 85 / 100) << left << ".." << right << " of " << picture.width();
    EXPECT_LE(right, picture.width() - 8) << "the page runs past the view's right edge";
    expectQuietQuit({Fixture::report});
}


// A log holding bytes that are not UTF-8 and NUL bytes, opened by the hotkey: the panel shows its text, those bytes
// as U+FFFD, under a notice that says why it is read-only; keys typed into it, Ctrl+S and Escape leave the file as
// it was, and no question about edits is asked.
TEST_F(ContentJourney, ATextThatIsNotUtf8ShowsItsTextAndSaysWhyItIsReadOnly)
{
    static const char raw[] = "Export finished\r\nCaf\xe9 cr\xe8me\0\0 at noon\r\n";
    const QByteArray bytes(raw, sizeof raw - 1);
    const QString exported = writeFile(QStringLiteral("Documents/export.log"), bytes);
    launchAndSetHomeAside();
    selectInXterm(exported);
    pressHotkey();
    const std::optional<Window> panel = waitForDocumentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    const std::optional<Accessible> notice =
        Journey::waitForText(QStringLiteral("The file is not valid UTF-8 text"), {}, 60000);
    ASSERT_TRUE(notice.has_value()) << describeAccessibles() << logTail();
    EXPECT_TRUE(frameOf(*panel).contains(notice->extents.center()));
    const std::optional<Accessible> text = Journey::waitForText(QStringLiteral("Export finished"), {}, 30000);
    ASSERT_TRUE(text.has_value()) << describeAccessibles();
    EXPECT_TRUE(accessibleTree().text(*text).contains(QStringLiteral("Caf\uFFFD cr\uFFFDme\uFFFD\uFFFD at noon")))
        << accessibleTree().text(*text).toStdString();
    ASSERT_TRUE(waitForText(QStringLiteral("Export"), *panel, QRect(0, 52, 720, 200)).has_value()) << logTail();
    screenshot(QStringLiteral("shown-read-only-with-its-notice"), frameOf(*panel));

    typeAtTheEnd(*panel, QStringLiteral("mine"));
    key(QStringLiteral("ctrl+s"));
    // Escape comes after the keys before it: once the panel is gone they have all been handled, and none was an
    // edit (an edit would have held the panel with a question).
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == panel->id; }, 30000))
        << describeWindows() << logTail();
    EXPECT_EQ(fileBytes(exported), bytes);
    expectQuietQuit();
}
