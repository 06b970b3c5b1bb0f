// Code coloured as a user meets it, after the texts a user may open before it: a 20 MB text (cut to its first
// 16 MiB), then a C++ file, then a Python file, in the content panel, in viewer windows and in the preview panel's
// pane; and code files too long to colour, alone. The program stays up throughout, its memory stays within 200 MB
// of its size, and what can be coloured is, on the screen.

#include "Journey.h"
#include "WindowsJourneySupport.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstdlib>

using namespace Journeys;

namespace {

const QByteArray cppSource = "// engine: runs the loop once for every number\n"
                             "#include <vector>\n"
                             "int main() {\n"
                             "    std::vector<int> numbers{1, 2, 3};\n"
                             "    for (int n : numbers) {\n"
                             "        if (n > 1)\n"
                             "            return n; /* the first above one */\n"
                             "    }\n"
                             "    return 0;\n"
                             "}\n";
const QByteArray pythonSource = "# planner: a plan for the days ahead\n"
                                "class Planner:\n"
                                "    def plan(self, days):\n"
                                "        if days > 1:\n"
                                "            return \"every day\"\n"
                                "        return 'today'\n"
                                "\n"
                                "def main():\n"
                                "    print(Planner().plan(3))\n";
const QByteArray scriptSource = "// ordinary lines, as a bundle of modules has them\n"
                                "function total(items) {\n"
                                "    let sum = 0;\n"
                                "    for (const item of items) {\n"
                                "        sum += item.price * 2 + 'x'.length;\n"
                                "    }\n"
                                "    return { sum, label: \"total\" };\n"
                                "}\n";

QByteArray repeatedTo(const QByteArray &block, qsizetype bytes)
{
    QByteArray text;
    text.reserve(bytes + block.size());
    while (text.size() < bytes)
        text += block;
    return text;
}

class ColourJourney : public Journey {
protected:
    void writeDocuments()
    {
        const QByteArray line("0123456789 the same line again and again, numbered only by where it stands\n");
        m_journal = writeFile(QStringLiteral("Documents/journal.txt"), repeatedTo(line, 20 * 1000 * 1000));
        m_engine = writeFile(QStringLiteral("Documents/engine.cpp"), cppSource);
        m_planner = writeFile(QStringLiteral("Documents/planner.py"), pythonSource);
    }

    // The program's resident memory now and at its peak so far, in MiB (/proc/PID/status).
    double memoryMiB(const char *field) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
        return -1;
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


    // How many pixels of `picture` stand within a few levels of one of the colours code is given: the keyword,
    // string, number and function colours of the code views' theme and of the pages' one.
    static int tokenPixels(const QImage &picture)
    {
        static const QList<QColor> colours{
            QColor(0xb2, 0x94, 0xbb), QColor(0xb5, 0xbd, 0x68), QColor(0xde, 0x93, 0x5f), QColor(0x81, 0xa2, 0xbe),
            QColor(0xcc, 0x99, 0xcd), QColor(0x7e, 0xc6, 0x99), QColor(0xf0, 0x8d, 0x49), QColor(0x61, 0x96, 0xcc)};
        int count = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                for (const QColor &colour : colours) {
                    if (std::abs(pixel.red() - colour.red()) <= 10 && std::abs(pixel.green() - colour.green()) <= 10
                        && std::abs(pixel.blue() - colour.blue()) <= 10) {
                        ++count;
                        break;
                    }
                }
            }
        }
        return count;
    }

    // Waits until the window shows code in colour (a dozen pixels of the token colours: the preview panel's pane may
    // show no more than two lines); a screenshot of it is kept as `step` either way.
    bool waitColoured(const QString &windowId, const QString &step, const QRect &part = {}, int timeoutMs = 90000)
    {
        const auto area = [&] {
            const QRect frame = frameOf(windowId);
            return part.isValid() ? part.translated(frame.topLeft()).intersected(frame) : frame;
        };
        const bool coloured = waitUntil([&] { return tokenPixels(capture(area())) >= 12; }, timeoutMs);
        screenshot(step, area());
        return coloured;
    }

    // Where the content panel is now (it is placed again after it maps); empty while it is hidden.
    QRect contentPanelFrame() const
    {
        for (const Window &shown : windows()) {
            if (shown.frame.width() == 720)
                return shown.frame;
        }
        return {};
    }

    // The content panel, once it maps for a document: 720 wide.
    std::optional<Window> waitForContentPanel()
    {
        return waitForWindow([](const Window &window) { return window.frame.width() == 720; }, 60000);
    }

    // The program is still the one launched, and stays up: for ten seconds after what it was shown last.
    void expectStillUp(qint64 launched)
    {
        EXPECT_EQ(pid(), launched);
        EXPECT_FALSE(waitUntil([&] { return !isRunning(); }, 10000)) << "the program ended" << logTail();
        EXPECT_EQ(pid(), launched);
    }

    QString m_journal, m_engine, m_planner;
};

// The cut text and Escape, then the C++ file and the Python file by the hotkey, each coloured.
TEST_F(ColourJourney, AfterTheLargestTextTheContentPanelColoursCodeAndStaysUp)
{
    writeDocuments();
    launch();
    const qint64 launched = pid();
    selectInXterm(m_journal);
    pressHotkey();
    std::optional<Window> panel = waitForContentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(Journey::waitForText(QStringLiteral("only its beginning is shown"), {}, 120000).has_value())
        << logTail();
    screenshot(QStringLiteral("the-cut-text"), frameOf(panel->id));
    Windows::activate(panel->id);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow([](const Window &window) { return window.frame.width() == 720; }, 30000))
        << describeWindows();

    for (const auto &[file, step] : {std::pair{m_engine, QStringLiteral("cpp-coloured")},
                                     std::pair{m_planner, QStringLiteral("py-coloured")}}) {
        selectInXterm(file);
        pressHotkey();
        panel = waitForContentPanel();
        ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
        ASSERT_TRUE(waitForAccessible(QFileInfo(file).fileName(), QStringLiteral("label"), {}, 30000).has_value())
            << describeAccessibles();
        EXPECT_TRUE(waitColoured(panel->id, step, QRect(0, 52, 720, 300))) << step.toStdString() << logTail();
        Windows::activate(panel->id);
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitForNoWindow([](const Window &window) { return window.frame.width() == 720; }, 30000));
    }
    expectStillUp(launched);
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A stylesheet whose colouring would run for minutes (one match of the grammar grows with the square of the run of
// "a-a-a"): its colouring works in a helper process, and closing the panel ends that helper at once, long before its
// budget; the next file is coloured as usual and the program stays up.
TEST_F(ColourJourney, ClosingAHostileTextEndsItsColouringAtOnce)
{
    writeDocuments();
    const QString hostile = writeFile(QStringLiteral("Documents/hostile.scss"), repeatedTo("a-", 262000));
    launch();
    const qint64 launched = pid();
    selectInXterm(hostile);
    pressHotkey();
    std::optional<Window> panel = waitForContentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    screenshot(QStringLiteral("hostile-plain"), frameOf(panel->id));
    // Its helper is at work on it: the match is under way.
    const qint64 working = colouringHelperAtWork(launched, 60000);
    ASSERT_NE(working, 0) << logTail();
    Windows::activate(panel->id);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow([](const Window &window) { return window.frame.width() == 720; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return !colouringHelpers(launched).contains(working); }, 30000))
        << "the helper colouring the closed text still runs";
    EXPECT_FALSE(log().contains(QStringLiteral("passed its budget"))) << "ended by the close, not by its budget";

    selectInXterm(m_engine);
    pressHotkey();
    panel = waitForContentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitColoured(panel->id, QStringLiteral("cpp-coloured"), QRect(0, 52, 720, 300))) << logTail();
    EXPECT_LE(colouringHelpers(launched).size(), 2) << "the one that coloured and the one kept warm";
    expectStillUp(launched);
    EXPECT_EQ(terminate(), 0) << logTail();
}

// Code too long to colour (300 KB of JavaScript in ordinary lines, which the panel still lets a user edit) opened by
// the hotkey: the content panel shows it plain and says so in one quiet line over it.
TEST_F(ColourJourney, ACodeTextTooLongToColourSaysSoInAQuietLine)
{
    const QString bundle = writeFile(QStringLiteral("Documents/bundle.js"), repeatedTo(scriptSource, 300000));
    launch();
    selectInXterm(bundle);
    pressHotkey();
    const std::optional<Window> panel = waitForContentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(Journey::waitForText(QStringLiteral("Shown without colours: only texts up to 262 KB are coloured."),
                                     {}, 90000)
                    .has_value())
        << describeAccessibles() << logTail();
    screenshot(QStringLiteral("plain-with-its-line"), frameOf(panel->id));
    EXPECT_LT(tokenPixels(capture(frameOf(panel->id))), 12) << "the text is plain";
    EXPECT_EQ(terminate(), 0) << logTail();
}

// The same three documents in viewer windows, each opened through a relative link of a markdown page beside it
// (shown in the content panel), as a user follows one.
TEST_F(ColourJourney, AfterTheLargestTextTheViewerColoursCodeAndStaysUp)
{
    writeDocuments();
    launch();
    const qint64 launched = pid();
    const auto openViewer = [&](const QString &file) -> std::optional<Window> {
        const QString name = QFileInfo(file).fileName();
        const QString index = writeFile(QStringLiteral("Documents/index-%1.md").arg(QFileInfo(file).baseName()),
                                        QStringLiteral("# Index\n\nThe [document](%1).\n").arg(name).toUtf8());
        // The content panel of the last index goes first: a press while it shows would close it.
        for (const Window &shown : windows()) {
            if (shown.frame.width() == 720) {
                Windows::activate(shown.id);
                key(QStringLiteral("Escape"));
                waitForNoWindow([](const Window &window) { return window.frame.width() == 720; }, 30000);
            }
        }
        selectInXterm(index);
        pressHotkey();
        const std::optional<Window> panel = waitForContentPanel();
        if (!panel)
            return std::nullopt;
        // A click that lands while the page is still laid out again is lost, as it would be for a user, who clicks
        // again: so does the journey.
        std::optional<Window> viewer;
        for (int attempt = 0; attempt < 4 && !viewer; ++attempt) {
            std::optional<QRect> link;
            if (!waitUntil([&] {
                    const QRect frame = contentPanelFrame();
                    const std::optional<QRect> found = accentTextIn(capture(frame));
                    link = found ? std::optional<QRect>(found->translated(frame.topLeft())) : std::nullopt;
                    return link.has_value();
                }, 90000)) {
                screenshot(QStringLiteral("no-link-to-") + name, contentPanelFrame());
                return std::nullopt;
            }
            click(link->center());
            viewer = waitForTitle(name, 30000);
        }
        return viewer;
    };

    std::optional<Window> viewer = openViewer(m_journal);
    ASSERT_TRUE(viewer.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(Journey::waitForText(QStringLiteral("only its beginning is shown"), {}, 120000).has_value())
        << logTail();
    screenshot(QStringLiteral("the-cut-text"), frameOf(viewer->id));
    Windows::activate(viewer->id);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow([](const Window &window) { return window.title == QStringLiteral("journal.txt"); },
                                30000))
        << describeWindows();

    viewer = openViewer(m_engine);
    ASSERT_TRUE(viewer.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitColoured(viewer->id, QStringLiteral("cpp-coloured"), QRect(0, 52, 652, 300))) << logTail();
    Windows::activate(viewer->id);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow([](const Window &window) { return window.title == QStringLiteral("engine.cpp"); },
                                30000));

    viewer = openViewer(m_planner);
    ASSERT_TRUE(viewer.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitColoured(viewer->id, QStringLiteral("py-coloured"), QRect(0, 52, 652, 300))) << logTail();
    expectStillUp(launched);
    EXPECT_EQ(terminate(), 0) << logTail();
}

// The preview panel's pane: the cut text beside the C++ file (two paths select the panel's list and pane), Escape,
// then the C++ and the Python file beside each other, the first shown at once, the second chosen in the list.
TEST_F(ColourJourney, AfterTheLargestTextThePreviewPaneColoursCodeAndStaysUp)
{
    writeDocuments();
    launch();
    const qint64 launched = pid();
    const auto isPreviewPanel = [](const Window &window) {
        return window.title == QStringLiteral("Tobrel") && window.frame.size() != QSize(1080, 720);
    };
    selectInXterm(m_journal + QLatin1Char(' ') + m_engine);
    pressHotkey();
    ASSERT_TRUE(Journey::waitForText(QStringLiteral("only its beginning is shown"), {}, 120000).has_value())
        << describeAccessibles() << logTail();
    std::optional<Window> panel = waitForWindow(isPreviewPanel);
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    screenshot(QStringLiteral("the-cut-text"), frameOf(panel->id));
    Windows::activate(panel->id);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow(isPreviewPanel, 30000)) << describeWindows();

    selectInXterm(m_engine + QLatin1Char(' ') + m_planner);
    pressHotkey();
    panel = waitForWindow(isPreviewPanel);
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    // The list is 180 points wide; the pane right of it, below the panel's bar.
    const int listRight = 180;
    const auto pane = [&] {
        const QRect frame = frameOf(panel->id);
        return QRect(listRight + 8, 52, frame.width() - listRight - 8, 400);
    };
    EXPECT_TRUE(waitColoured(panel->id, QStringLiteral("cpp-coloured"), pane(), 240000)) << logTail();

    // The second row of the list stands 66 points below the first, at 160; a click that lands while the panel is
    // still busy is made again, as a user would.
    const QString name = QStringLiteral("planner.py");
    bool chosen = false;
    for (int attempt = 0; attempt < 4 && !chosen; ++attempt) {
        click(frameOf(panel->id).topLeft() + QPoint(95, 160));
        // The pane names what it shows above it, right of the list.
        chosen = waitForAccessible([&](const Accessible &shown) {
            return shown.name == name && shown.extents.left() > frameOf(panel->id).left() + listRight;
        }, 20000).has_value();
    }
    ASSERT_TRUE(chosen) << describeAccessibles();
    EXPECT_TRUE(waitColoured(panel->id, QStringLiteral("py-coloured"), pane(), 240000)) << logTail();
    expectStillUp(launched);
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A code file too long to colour, alone, right after the start: shown (plain), the program up and its memory within
// 200 MB of what it was before the press.
class LongCodeJourney : public ColourJourney, public ::testing::WithParamInterface<const char *> {};

TEST_P(LongCodeJourney, ALongCodeFileAloneKeepsTheProgramUpAndSmall)
{
    const QString name = QString::fromLatin1(GetParam());
    const QByteArray block = name.endsWith(QLatin1String(".cpp")) ? cppSource : scriptSource;
    const QString file = writeFile(QStringLiteral("Documents/") + name, repeatedTo(block, 2 * 1000 * 1000));
    launch();
    const qint64 launched = pid();
    selectInXterm(file);
    // Settled before the press: the size the program has with nothing shown.
    double before = memoryMiB("VmRSS:");
    waitUntil([&] {
        const double now = memoryMiB("VmRSS:");
        const bool settled = std::abs(now - before) < 2;
        before = now;
        return settled;
    }, 10000);
    pressHotkey();
    const std::optional<Window> panel = waitForContentPanel();
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    // The text is drawn: the view's plain text colour fills part of its first lines.
    ASSERT_TRUE(waitUntil([&] {
        const QImage shown = capture(QRect(0, 52, 720, 200).translated(frameOf(panel->id).topLeft()));
        int text = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                text += shown.pixelColor(x, y).lightness() > 150;
        return text > 200;
    }, 90000)) << logTail();
    screenshot(QStringLiteral("shown"), frameOf(panel->id));
    expectStillUp(launched);
    const double peak = memoryMiB("VmHWM:");
    EXPECT_LT(peak - before, 200 + allocatorQuarantineMiB) << "before " << before << " MiB, peak " << peak << " MiB";
    RecordProperty("peak_above_size_mib", QString::number(peak - before, 'f', 1).toStdString());
    EXPECT_EQ(terminate(), 0) << logTail();
}

INSTANTIATE_TEST_SUITE_P(ColourJourney, LongCodeJourney, ::testing::Values("long.cpp", "long.js"));

} // namespace
