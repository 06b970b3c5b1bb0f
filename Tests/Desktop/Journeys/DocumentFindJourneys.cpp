// Find in the documents the page find bar searches, and where a find bar stands: a PDF opened by the hotkey is
// searched in its own text (the counter read off the accessibility tree, the marks seen on the screen, stepped with
// Return and Ctrl+G); a scanned PDF says it has no text to search; a long PDF's search is cut short by a press that
// closes the panel, by the inspector's Ctrl+W and by a logout, and the program goes on or ends quietly; in the
// inspector the window's three buttons stand over neither a document's find field nor its first line of text.

#include "Journey.h"
#include "WindowsJourneySupport.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

using namespace Journeys;
using Journeys::Windows::findText;

namespace {

const QString kInspector = QStringLiteral("Image Inspect");
const QString kNoText = QStringLiteral("This PDF has no text to search");

// An A4 document at 72 dots per inch (a dot is a point), each page's lines drawn as text from a third of the way
// down.
QByteArray textPdf(const QList<QStringList> &pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    painter.setFont(font);
    for (int page = 0; page < pages.size(); ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < pages[page].size(); ++line)
            painter.drawText(QPoint(60, 280 + 30 * line), pages[page][line]);
    }
    painter.end();
    return bytes;
}

// A scan: words in a picture, no text in the document.
QByteArray scannedPdf()
{
    QImage scan(900, 300, QImage::Format_RGB32);
    scan.fill(Qt::white);
    {
        QPainter painter(&scan);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(60);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(30, 150), QStringLiteral("Invoice 2041"));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawImage(QRect(40, 60, 510, 170), scan);
    painter.end();
    return bytes;
}

// How many pixels of `picture` show a find mark of `colour` laid over a white page (the program's colours and
// opacities: the current match #ff9f1a at 150/255, the others #cda873 at 120/255).
int markPixels(const QImage &picture, const QColor &colour, int alpha)
{
    const double a = alpha / 255.0;
    const QColor overWhite(int(colour.red() * a + 255 * (1 - a)), int(colour.green() * a + 255 * (1 - a)),
                           int(colour.blue() * a + 255 * (1 - a)));
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            count += qAbs(pixel.red() - overWhite.red()) <= 14 && qAbs(pixel.green() - overWhite.green()) <= 14
                && qAbs(pixel.blue() - overWhite.blue()) <= 14;
        }
    }
    return count;
}

int currentMarkPixels(const QImage &picture)
{
    return markPixels(picture, QColor(0xff, 0x9f, 0x1a), 150);
}

class DocumentFindJourney : public Journey {
protected:
    // The program with its home window minimized, as a user who works in another window has it.
    void launchAndSetHomeAside()
    {
        launch();
        const std::optional<Window> home =
            waitForWindow([](const Window &window) { return window.frame.size() == QSize(1080, 720); });
        ASSERT_TRUE(home.has_value());
        run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), home->id});
    }

    static bool isPanel(const Window &window) { return window.frame.width() == 720; }

    // The content panel's frame now; empty while it is not up.
    QRect panelFrame() const
    {
        const std::optional<Window> shown = waitForWindow(isPanel, 0);
        return shown ? shown->frame : QRect();
    }

    // Where a window is now (a window may be placed again after it maps); empty once it is gone.
    QRect frameOf(const QString &id) const
    {
        for (const Window &shown : windows()) {
            if (shown.id == id)
                return shown.frame;
        }
        return {};
    }

    // Opens the find bar of a page or a PDF (its Done button up) with Ctrl+F, over the window `id`, clicking
    // `focusAt` first when given: a press while the document still takes the focus is lost, as for a user.
    bool openPageFindBar(const QString &id, const QPoint &focusAt = {})
    {
        return waitUntil([&] {
            Windows::activate(id);
            if (!focusAt.isNull())
                click(focusAt);
            key(QStringLiteral("ctrl+f"));
            return waitForAccessible(QStringLiteral("Done"), QStringLiteral("push button"), frameOf(id), 3000)
                .has_value();
        }, 60000);
    }

    void type(const QString &text)
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
    }

    // The counter "n / count" shown inside `area`, read off the accessibility tree; nothing while there is none.
    std::optional<std::pair<int, int>> counter(const QRect &area) const
    {
        const std::optional<Accessible> shown = accessibleTree().find([&](const Accessible &object) {
            static const QRegularExpression pattern(QStringLiteral("^(\\d+) / (\\d+)$"));
            return area.intersects(object.extents) && pattern.match(object.name).hasMatch();
        });
        if (!shown)
            return std::nullopt;
        const QStringList parts = shown->name.split(QStringLiteral(" / "));
        return std::make_pair(parts[0].toInt(), parts[1].toInt());
    }

    // The focused text field inside `area`: the find field a Ctrl+F just opened.
    std::optional<Accessible> focusedField(const QRect &area, int timeoutMs = 20000) const
    {
        return waitForAccessible(
            [&](const Accessible &object) {
                return object.has(Accessible::Focused) && area.intersects(object.extents)
                    && (object.role == QLatin1String("text") || object.role == QLatin1String("entry")
                        || object.role == QLatin1String("password text"));
            },
            timeoutMs);
    }

    // One of the inspector's close, minimize and zoom buttons, as a screen reader finds it: the one at the top left
    // of its frame (a window below it, the home window, has buttons of the same names).
    std::optional<Accessible> windowButton(const QRect &inspector, const QString &name) const
    {
        std::optional<Accessible> found;
        waitUntil([&] {
            for (const Accessible &object : accessibleTree().showing()) {
                if (object.name != name || !inspector.contains(object.extents))
                    continue;
                const auto corner = [&](const Accessible &a) {
                    return (a.extents.topLeft() - inspector.topLeft()).manhattanLength();
                };
                if (!found || corner(object) < corner(*found))
                    found = object;
            }
            return found.has_value();
        }, 20000);
        return found;
    }
    QList<QRect> windowButtons(const QRect &inspector) const
    {
        QList<QRect> buttons;
        for (const QString &name : {QStringLiteral("Close"), QStringLiteral("Minimize"), QStringLiteral("Zoom")}) {
            if (const std::optional<Accessible> button = windowButton(inspector, name))
                buttons.append(button->extents);
        }
        return buttons;
    }

    // The inspector showing `document` (beside a picture, so it is one of its items), found by its title.
    std::optional<Window> openInInspector(const QString &document)
    {
        const QString shot = writeFile(QStringLiteral("Pictures/shot.png"), Windows::png(QSize(360, 140), QColor(30, 200, 60)));
        selectInXterm(document + QLatin1Char(' ') + shot);
        pressHotkey();
        return waitForTitle(kInspector, 60000);
    }

    // In the inspector showing a document whose first words `firstWords` stand at its top: the find bar opened
    // (clicking into the document first, where its keys go), a word typed (its count `counted` read off the
    // accessibility tree, when given), and Escape. The window's three buttons never cover the find field, nor,
    // after Escape, the document's first line; screenshots of both.
    void expectButtonsClearOfFindAndText(const Window &inspector, const QString &firstWords, const QString &word,
                                         const QString &counted, const QString &step, bool pageBar)
    {
        const QRect frame = frameOf(inspector.id);
        const QList<QRect> buttons = windowButtons(frame);
        ASSERT_EQ(buttons.size(), 3) << describeAccessibles();
        const QPoint inDocument = frame.center();
        if (pageBar) {
            ASSERT_TRUE(openPageFindBar(inspector.id, inDocument)) << step.toStdString() << describeAccessibles();
        } else {
            Windows::activate(inspector.id);
            click(inDocument);
            key(QStringLiteral("ctrl+f"));
        }
        const std::optional<Accessible> field = focusedField(frame);
        ASSERT_TRUE(field.has_value()) << step.toStdString() << ": no find field" << describeAccessibles();
        type(word);
        if (!counted.isEmpty()) {
            EXPECT_TRUE(Journey::waitForText(counted, frameOf(inspector.id), 60000).has_value())
                << step.toStdString() << describeAccessibles();
            // Ctrl+G steps on from the field.
            key(QStringLiteral("ctrl+g"));
            const QString total = counted.section(QStringLiteral(" / "), 1);
            EXPECT_TRUE(Journey::waitForText((total == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("2"))
                                                 + QStringLiteral(" / ") + total,
                                             frameOf(inspector.id), 30000)
                            .has_value())
                << step.toStdString() << ": Ctrl+G did not step" << describeAccessibles();
        }
        screenshot(step + QStringLiteral("-find-open"), frameOf(inspector.id));
        for (const QRect &button : buttons) {
            EXPECT_FALSE(button.intersects(field->extents))
                << step.toStdString() << ": a window button at " << button.x() << "," << button.y() << " "
                << button.width() << "x" << button.height() << " covers the find field at " << field->extents.x()
                << "," << field->extents.y() << " " << field->extents.width() << "x" << field->extents.height()
                << describeAccessibles();
            // The bar stands at the top of the document: everything of the document lies below the buttons.
            EXPECT_LE(button.bottom(), field->extents.top()) << step.toStdString();
        }
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitForNoAccessible([&](const Accessible &object) {
            return object.path == field->path && object.has(Accessible::Focused);
        }, 20000)) << step.toStdString() << ": Escape left the find field";
        ASSERT_TRUE(waitForWindow([&](const Window &shown) { return shown.id == inspector.id; }, 0).has_value())
            << step.toStdString() << ": Escape in the find field closed the inspector";
        screenshot(step + QStringLiteral("-after-escape"), frameOf(inspector.id));
        // The first line, read off the screen: clear of every button.
        std::optional<QRect> line;
        ASSERT_TRUE(waitUntil([&] {
            line = findText(capture(frameOf(inspector.id)), firstWords, frameOf(inspector.id).topLeft());
            return line.has_value();
        }, 60000)) << step.toStdString() << ": the first line cannot be read";
        for (const QRect &button : buttons) {
            EXPECT_FALSE(button.intersects(line->adjusted(-2, -2, 2, 2)))
                << step.toStdString() << ": a window button covers the first line at " << line->x() << ","
                << line->y();
        }
    }
};

} // namespace

// A PDF opened by the hotkey in the content panel: Ctrl+F and a word on its second page. The count is read off the
// accessibility tree, the current match is marked on the screen, and Return, Shift+Return and Ctrl+G step through
// the matches; closing the bar takes the marks away.
TEST_F(DocumentFindJourney, APdfIsSearchedMarkedAndSteppedInThePanel)
{
    const QString pdf = writeFile(QStringLiteral("Documents/invoice-march.pdf"),
                                  textPdf({{QStringLiteral("March statement"), QStringLiteral("Summary of the month")},
                                           {QStringLiteral("Invoice 2041 for March"),
                                            QStringLiteral("The invoice total is due in April")},
                                           {QStringLiteral("Thank you")}}));
    launchAndSetHomeAside();
    selectInXterm(pdf);
    pressHotkey();
    ASSERT_TRUE(waitForWindow(isPanel, 60000).has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitUntil([&] {
        const QRect frame = panelFrame();
        return !frame.isEmpty() && findText(capture(frame), QStringLiteral("March"), frame.topLeft()).has_value();
    }, 90000)) << logTail();
    const QString panel = waitForWindow(isPanel, 0)->id;
    ASSERT_TRUE(openPageFindBar(panel)) << describeAccessibles();
    type(QStringLiteral("invoice"));
    ASSERT_TRUE(Journey::waitForText(QStringLiteral("1 / 2"), panelFrame(), 60000).has_value()) << describeAccessibles();
    EXPECT_FALSE(shownText(QStringLiteral("0 results"), panelFrame()).has_value());

    // The first match is on the second page: the view went down to it, and it is marked as the current one.
    int marked = 0;
    EXPECT_TRUE(waitUntil([&] { return (marked = currentMarkPixels(capture(panelFrame()))) > 30; }, 30000))
        << "the current match is not marked on the screen: " << marked << " pixels";
    screenshot(QStringLiteral("found"), panelFrame());

    const struct {
        const char *keys;
        int current;
    } steps[] = {{"Return", 2}, {"shift+Return", 1}, {"ctrl+g", 2}, {"shift+ctrl+g", 1}};
    for (const auto &step : steps) {
        key(QString::fromLatin1(step.keys));
        std::optional<std::pair<int, int>> read;
        EXPECT_TRUE(waitUntil([&] {
            read = counter(panelFrame());
            return read && read->first == step.current && read->second == 2;
        }, 20000)) << step.keys << ": " << (read ? read->first : -1);
        EXPECT_TRUE(waitUntil([&] { return currentMarkPixels(capture(panelFrame())) > 30; }, 20000))
            << step.keys << ": the current match is not marked";
        screenshot(QStringLiteral("after-") + QString::fromLatin1(step.keys).replace(QLatin1Char('+'), QLatin1Char('-')),
                   panelFrame());
    }

    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitForNoAccessible([&](const Accessible &object) {
        return object.name == QStringLiteral("Done") && panelFrame().intersects(object.extents);
    })) << "Escape left the find bar up";
    EXPECT_TRUE(waitUntil([&] { return currentMarkPixels(capture(panelFrame())) == 0; }, 20000))
        << "the marks stay after the bar closed";
    screenshot(QStringLiteral("closed"), panelFrame());
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A scanned PDF has no text layer: its find bar says so, for a word the scan shows too, and never "0 results".
TEST_F(DocumentFindJourney, AScannedPdfSaysItHasNoTextToSearch)
{
    const QString pdf = writeFile(QStringLiteral("Documents/scan.pdf"), scannedPdf());
    launchAndSetHomeAside();
    selectInXterm(pdf);
    pressHotkey();
    ASSERT_TRUE(waitForWindow(isPanel, 60000).has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitUntil([&] {
        const QRect frame = panelFrame();
        return !frame.isEmpty() && findText(capture(frame), QStringLiteral("Invoice"), frame.topLeft()).has_value();
    }, 90000)) << logTail();
    const QString panel = waitForWindow(isPanel, 0)->id;
    ASSERT_TRUE(openPageFindBar(panel)) << describeAccessibles();
    type(QStringLiteral("Invoice"));
    bool saidNoResults = false;
    EXPECT_TRUE(waitUntil([&] {
        saidNoResults = saidNoResults || shownText(QStringLiteral("0 results"), panelFrame()).has_value();
        return shownText(kNoText, panelFrame()).has_value();
    }, 60000)) << describeAccessibles();
    EXPECT_FALSE(saidNoResults || shownText(QStringLiteral("0 results"), panelFrame()).has_value())
        << "a word on the page was said to have 0 results";
    screenshot(QStringLiteral("no-text"), panelFrame());
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A long PDF dense with a word: its search is cut short three ways while it runs (the counter still growing): a
// press that closes the panel, the inspector closed with Ctrl+W, and a logout. The program goes on after the first
// two (the panel opens again and finds again), and ends quietly after the third.
TEST_F(DocumentFindJourney, ALongPdfsSearchEndsWithItsView)
{
    QList<QStringList> pages;
    for (int page = 0; page < 300; ++page) {
        QStringList lines;
        for (int line = 0; line < 20; ++line)
            lines.append(QStringLiteral("ledger ledger entry %1 of page %2 ledger").arg(line).arg(page + 1));
        pages.append(lines);
    }
    const int total = 300 * 20 * 3;
    const QString pdf = writeFile(QStringLiteral("Documents/ledger.pdf"), textPdf(pages));
    launchAndSetHomeAside();

    // Mid-search, a press closes the panel.
    const auto searchInPanel = [&](const QString &step) {
        selectInXterm(pdf);
        pressHotkey();
        ASSERT_TRUE(waitForWindow(isPanel, 60000).has_value()) << describeWindows() << logTail();
        const QString panel = waitForWindow(isPanel, 0)->id;
        ASSERT_TRUE(openPageFindBar(panel)) << describeAccessibles();
        key(QStringLiteral("ctrl+a"));
        type(QStringLiteral("ledger"));
        std::optional<std::pair<int, int>> read;
        ASSERT_TRUE(waitUntil([&] { return (read = counter(panelFrame())).has_value(); }, 60000))
            << describeAccessibles();
        screenshot(step, panelFrame());
        ASSERT_LT(read->second, total) << "the search was over before the view went";
    };
    searchInPanel(QStringLiteral("panel-searching"));
    selectInXterm(pdf);
    pressHotkey();
    ASSERT_TRUE(waitForNoWindow(isPanel, 30000)) << describeWindows() << logTail();
    ASSERT_TRUE(isRunning()) << logTail();

    // Mid-search, the inspector closes (and is let go).
    const std::optional<Window> inspector = openInInspector(pdf);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(openPageFindBar(inspector->id, frameOf(inspector->id).center())) << describeAccessibles();
    type(QStringLiteral("ledger"));
    std::optional<std::pair<int, int>> read;
    ASSERT_TRUE(waitUntil([&] { return (read = counter(frameOf(inspector->id))).has_value(); }, 60000))
        << describeAccessibles();
    ASSERT_LT(read->second, total) << "the search was over before the inspector closed";
    screenshot(QStringLiteral("inspector-searching"), frameOf(inspector->id));
    const std::optional<Accessible> close = windowButton(frameOf(inspector->id), QStringLiteral("Close"));
    ASSERT_TRUE(close.has_value()) << describeAccessibles();
    ASSERT_TRUE(press(*close));
    ASSERT_TRUE(waitForNoWindow([&](const Window &shown) { return shown.id == inspector->id; }, 30000))
        << describeWindows();
    ASSERT_TRUE(isRunning()) << logTail();

    // The panel again, then a logout mid-search.
    searchInPanel(QStringLiteral("panel-searching-again"));
    EXPECT_EQ(terminate(), 0) << logTail();
}

// The inspector's document view with a find bar open and after Escape, for a code file, a PDF and a markdown page:
// the window's close, minimize and zoom buttons cover neither the find field nor the first line of the document.
TEST_F(DocumentFindJourney, TheInspectorsButtonsLeaveTheFindFieldAndTheTextClear)
{
    const QString code = writeFile(QStringLiteral("Documents/tally.py"),
                                   "Tally = 0  # opening balance\nfor entry in entries:\n    Tally += entry\n");
    const QString pdf = writeFile(QStringLiteral("Documents/memo.pdf"),
                                  textPdf({{QStringLiteral("Memorandum"), QStringLiteral("The memo text")}}));
    launch();

    std::optional<Window> inspector = openInInspector(code);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(Journey::waitForText(QStringLiteral("opening balance"), {}, 60000).has_value()) << describeAccessibles();
    expectButtonsClearOfFindAndText(*inspector, QStringLiteral("Tally"), QStringLiteral("entry"), {},
                                    QStringLiteral("code"), false);
    key(QStringLiteral("ctrl+w"));
    ASSERT_TRUE(waitForNoWindow([&](const Window &shown) { return shown.id == inspector->id; }, 30000));

    inspector = openInInspector(pdf);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitUntil([&] {
        return findText(capture(frameOf(inspector->id)), QStringLiteral("Memorandum"), frameOf(inspector->id).topLeft())
            .has_value();
    }, 90000)) << logTail();
    expectButtonsClearOfFindAndText(*inspector, QStringLiteral("Memorandum"), QStringLiteral("memo"),
                                    QStringLiteral("1 / 2"), QStringLiteral("pdf"), true);
    key(QStringLiteral("ctrl+w"));
    ASSERT_TRUE(waitForNoWindow([&](const Window &shown) { return shown.id == inspector->id; }, 30000));

    inspector = openInInspector(path(Fixture::notes));
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitUntil([&] { return accentTextIn(capture(frameOf(inspector->id))).has_value(); }, 90000))
        << logTail();
    expectButtonsClearOfFindAndText(*inspector, QStringLiteral("Release"), QStringLiteral("crashes"),
                                    QStringLiteral("1 / 1"), QStringLiteral("page"), true);
    EXPECT_EQ(terminate(), 0) << logTail();
}
