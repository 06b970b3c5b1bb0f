// Pictures no reader here can bound: an SVG whose 99,990 <use> elements each name the next (Qt's renderer recurses
// once per link and overflowed its stack) opened by the argument road and named by a markdown page opened by the
// hotkey. The program lives on, with the same process, and shows the picture as missing.

#include "Journey.h"
#include "WindowsJourneySupport.h"

#include "Support/EverydayPictures.h"
#include "Support/HostilePictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QThread>

#include <csignal>
#include <iostream>

using namespace Journeys;

namespace {

class PictureJourney : public Journey {
protected:
    // Runs `tobrel path` beside the running program, as a file manager or a shell does: the new process hands the
    // file to the running one and ends.
    bool openByArgument(const QString &file) { return openByArgument(QStringList {file}); }
    bool openByArgument(const QStringList &files) { return launchBeside(files).code == 0; }

    // How many pixels of the screen's `area` are within `tolerance` of `colour` in each channel.
    int pixelsNear(const QRect &area, const QColor &colour, int tolerance = 20)
    {
        const QImage shot = capture(area);
        int count = 0;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) {
                const QRgb pixel = shot.pixel(x, y);
                count += std::abs(qRed(pixel) - colour.red()) <= tolerance
                    && std::abs(qGreen(pixel) - colour.green()) <= tolerance
                    && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
            }
        return count * 4;
    }
    // Waits until the inspector shows at least `pixels` of `colour`: the picture is on screen.
    std::optional<Window> waitForPicture(const QColor &colour, int pixels, int timeoutMs)
    {
        // The window as it was when the picture was seen: a second capture is another moment, which may fall while
        // the window repaints.
        std::optional<Window> seen;
        waitUntil([&] {
            const std::optional<Window> shown = waitForTitle(QStringLiteral("Image Inspect"), 1000);
            if (shown && pixelsNear(shown->frame, colour) >= pixels)
                seen = shown;
            return seen.has_value();
        }, timeoutMs);
        return seen;
    }
    // The picture helpers the program runs now (its children named tobrel-picture).
    QList<qint64> pictureHelpers()
    {
        QList<qint64> helpers;
        QDir tasks(QStringLiteral("/proc/%1/task").arg(pid()));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task) + QStringLiteral("/children"));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : children.readAll().split(' ')) {
                QFile name(QStringLiteral("/proc/%1/comm").arg(child.trimmed().toLongLong()));
                if (child.trimmed().toLongLong() > 0 && name.open(QIODevice::ReadOnly)
                    && name.readAll().trimmed() == "tobrel-picture")
                    helpers.append(child.trimmed().toLongLong());
            }
        }
        return helpers;
    }

    // The processor time a process has used, in clock ticks (a hundredth of a second).
    static qint64 processorTicks(qint64 process)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : 0;
    }

    // Waits out `periodMs` of the program's life and says whether it still runs as the same process.
    bool livesOn(qint64 pid, int periodMs)
    {
        const bool ended = watch([&] { return !isRunning() || this->pid() != pid; }, periodMs);
        return !ended && isRunning() && this->pid() == pid;
    }
};

} // namespace

TEST_F(PictureJourney, AChainOfUseThatCrashedTheRendererShowsAsMissing)
{
    const QString chart = writeFile(QStringLiteral("Pictures/chart.svg"), HostilePictures::useChainForward(99990));
    launch();
    const qint64 pid = this->pid();

    // The argument road: `tobrel chart.svg`, handed to the running program.
    int mark = logMark();
    ASSERT_TRUE(openByArgument(chart)) << logTail();
    const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"), 60000);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitForLog(QStringLiteral("Pictures: an SVG was not drawn"), mark, 60000)) << logTail();
    // A first file by this road asks whether to become the default viewer; the question is not what this is about.
    press(QStringLiteral("Not Now"), QStringLiteral("push button"), {}, 20000);
    EXPECT_TRUE(waitForAccessible(QStringLiteral("Load failed"), {}, inspector->frame, 60000).has_value())
        << "the inspector shows the picture as missing\n"
        << describeAccessibles();
    EXPECT_TRUE(waitForAccessible(QStringLiteral("This drawing is too complex to show"), {}, inspector->frame, 60000)
                    .has_value())
        << "the inspector says why\n"
        << describeAccessibles();
    screenshot(QStringLiteral("inspector"));
    EXPECT_TRUE(livesOn(pid, 10000)) << logTail();
    EXPECT_TRUE(accessibleTree()
                    .find([](const Accessible &object) {
                        return object.name == QStringLiteral("Load failed") && object.has(Accessible::Showing);
                    })
                    .has_value())
        << describeAccessibles();
    screenshot(QStringLiteral("inspector-after-10-s"));

    // The same file, named by a markdown page opened by the hotkey.
    const QString page = writeFile(QStringLiteral("Pictures/chart.md"),
        "# Chart\n\n![the chart](chart.svg)\n\nBelow the chart.\n");
    mark = logMark();
    selectInXterm(page);
    pressHotkey();
    const std::optional<Window> panel
        = waitForWindow([](const Window &window) { return window.frame.width() == 720; }, 90000);
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitForLog(QStringLiteral("Pictures: an SVG was not drawn"), mark, 60000)) << logTail();
    screenshot(QStringLiteral("page"), panel->frame);
    EXPECT_TRUE(livesOn(pid, 10000)) << logTail();
    screenshot(QStringLiteral("page-after-10-s"), panel->frame);
    EXPECT_EQ(terminate(), 0);
}

// What everyday tools write: a diagram of linked boxes, a chart with its plot embedded as a PNG, and a 1.7 MB drawing
// of 1,200 dashed lines that takes the helper seconds. Each opened by the hotkey is shown; the drawing still comes
// when its helper is killed from outside while it draws (as the out-of-memory killer does).
TEST_F(PictureJourney, EverydayDrawingsShowEvenWhenTheirHelperIsKilled)
{
    const QString diagram = writeFile(QStringLiteral("Pictures/diagram.svg"), EverydayPictures::linkedDiagram());
    const QString chart = writeFile(QStringLiteral("Pictures/chart.svg"), EverydayPictures::chartWithEmbeddedPlot());
    const QString drawing = writeFile(QStringLiteral("Pictures/dashes.svg"), EverydayPictures::dashedDrawing());
    launch();

    selectInXterm(diagram);
    pressHotkey();
    ASSERT_TRUE(waitForPicture(QColor(0x2a, 0x6f, 0xdb), 4000, 60000 * slowdown)) << describeWindows() << logTail();
    screenshot(QStringLiteral("diagram"));

    selectInXterm(chart);
    pressHotkey();
    ASSERT_TRUE(waitForPicture(QColor(40, 170, 70), 8000, 60000 * slowdown)) << describeWindows() << logTail();
    screenshot(QStringLiteral("chart"));

    const int mark = logMark();
    selectInXterm(drawing);
    pressHotkey();
    // Killed while it works on the drawing: its processor time has grown since it was first seen.
    // A helper at work on it: the idle ones kept warm are where the retry goes.
    QHash<qint64, qint64> firstSeen;
    QList<qint64> working;
    ASSERT_TRUE(waitUntil([&] {
        working.clear();
        for (qint64 helper : pictureHelpers()) {
            const qint64 ticks = processorTicks(helper);
            if (!firstSeen.contains(helper))
                firstSeen.insert(helper, ticks);
            if (ticks >= firstSeen.value(helper) + 20 && ticks >= 30)
                working.append(helper);
        }
        return !working.isEmpty();
    }, 60000 * slowdown)) << logTail();
    // One of them, as the out-of-memory killer takes one process: another at work may be where its job retries.
    int killed = ::kill(pid_t(working.first()), SIGKILL) == 0 ? 1 : 0;
    EXPECT_GT(killed, 0);
    EXPECT_TRUE(waitForLog(QStringLiteral("Pictures: a helper died while drawing; trying once more"), mark, 30000))
        << logTail();
    ASSERT_TRUE(waitForPicture(QColor(0xff, 0xfd, 0xf5), 20000, 90000 * slowdown)) << describeWindows() << logTail();
    screenshot(QStringLiteral("drawing"));
    EXPECT_EQ(terminate(), 0);
}

// Twenty hostile drawings, an honest one and a photo in one selection (a list of paths selected in a terminal, the
// honest drawing first) opened by the hotkey: the honest drawing is on screen while the hostile queue has barely
// begun (each hostile drawing takes its helper 2 to 3 s of processor time, two at a time), and the photo's tile comes
// meanwhile. How long each took is recorded; bench_hostile_input holds the budget.
TEST_F(PictureJourney, AnHonestDrawingBesideTwentyHostileOnesShowsAtOnce)
{
    QStringList paths {writeFile(QStringLiteral("Pictures/diagram.svg"), EverydayPictures::linkedDiagram())};
    QImage photo(1200, 800, QImage::Format_RGB32);
    photo.fill(QColor(230, 120, 30));
    paths.append(path(QStringLiteral("Pictures/photo.jpg")));
    ASSERT_TRUE(photo.save(paths.last(), "JPEG", 90));
    const QByteArray hostile = HostilePictures::manyAttributes(200000);
    for (int i = 0; i < 20; ++i)
        paths.append(writeFile(QStringLiteral("Pictures/h%1.svg").arg(i), hostile + "<!--" + QByteArray::number(i) + "-->"));
    launch();
    selectLinesInXterm(paths);
    const int mark = logMark();
    QElapsedTimer clock;
    clock.start();
    pressHotkey();
    const std::optional<Window> inspector = waitForPicture(QColor(0x2a, 0x6f, 0xdb), 4000, 60000 * slowdown);
    const qint64 shownMs = clock.elapsed();
    ASSERT_TRUE(inspector) << describeWindows() << logTail();
    const int refusedBefore = int(log().mid(mark).count(QStringLiteral("Pictures: an SVG was not drawn")));
    screenshot(QStringLiteral("honest-drawing"));
    EXPECT_LE(refusedBefore, 6) << "the honest drawing waited behind the hostile queue";
    // A generous bound: the budget (3 s) is the benchmark's, on a machine this journey does not share.
    EXPECT_LE(shownMs, 15000 * slowdown);
    RecordProperty("honest_svg_shown_ms", int(shownMs));
    // The photo's tile in the filmstrip, which shows while the pointer moves over the inspector.
    int step = 0;
    EXPECT_TRUE(waitUntil([&] {
        moveTo(inspector->frame.center() + QPoint(++step % 2, 0));
        return pixelsNear(inspector->frame, QColor(230, 120, 30), 30) >= 200;
    }, 30000 * slowdown)) << "the photo's tile";
    const qint64 tileMs = clock.elapsed();
    RecordProperty("honest_jpeg_tile_ms", int(tileMs));
    std::cout << "honest drawing shown after " << shownMs << " ms, " << refusedBefore
              << " hostile refused before; the photo's tile after " << tileMs << " ms\n";
    screenshot(QStringLiteral("photo-tile"));
    EXPECT_EQ(terminate(), 0);
}

// A 4 MB map opened by the hotkey: its preview is on screen first, then its whole picture, both from one reading of
// the file. How long the whole came after the preview is recorded (the inspector says both in its log).
TEST_F(PictureJourney, AnOpenedMapShowsItsPreviewThenItsWhole)
{
    const QString map = writeFile(QStringLiteral("Pictures/map.svg"), EverydayPictures::honestMap());
    launch();
    const int mark = logMark();
    selectInXterm(map);
    pressHotkey();
    ASSERT_TRUE(waitForLog(QStringLiteral("ImageInspectWindow: full picture came"), mark, 60000 * slowdown))
        << describeWindows() << logTail();
    // The sea around the regions.
    const std::optional<Window> inspector = waitForPicture(QColor(0xdc, 0xeb, 0xf5), 4000, 30000 * slowdown);
    ASSERT_TRUE(inspector) << describeWindows() << logTail();
    screenshot(QStringLiteral("map"));
    const QString said = log().mid(mark);
    const auto after = [&](const QString &words) {
        const qsizetype at = said.indexOf(words);
        return at < 0 ? -1 : said.mid(at + words.size()).section(QLatin1Char(' '), 0, 0).toInt();
    };
    const int previewMs = after(QStringLiteral("ImageInspectWindow: preview came "));
    const int wholeMs = after(QStringLiteral("ImageInspectWindow: full picture came "));
    ASSERT_GE(previewMs, 0) << "no preview came\n" << logTail();
    EXPECT_LE(previewMs, wholeMs) << "the preview came after the whole picture";
    RecordProperty("map_preview_ms", previewMs);
    RecordProperty("map_preview_to_whole_ms", wholeMs - previewMs);
    std::cout << "map: preview after " << previewMs << " ms, whole " << wholeMs - previewMs
              << " ms after the preview\n";
    EXPECT_EQ(terminate(), 0);
}

// A markdown page holding a 3.3 MB map of countries, opened by the hotkey on a busy machine (stress-ng on twice the
// processors beside it, when it is installed): the map is drawn in the page, never a broken picture, though its
// drawing passes a page picture's short budget (the inspector draws it within an opened picture's). Read off the
// page's pixels: the map's green countries, which neither an empty page nor a broken picture shows.
TEST_F(PictureJourney, APageShowsALargeMapOnABusyMachine)
{
    QProcess load;
    if (run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v stress-ng")})) {
        load.start(QStringLiteral("stress-ng"), {QStringLiteral("--cpu"), QString::number(2 * QThread::idealThreadCount()),
                                                 QStringLiteral("--timeout"), QStringLiteral("900"),
                                                 QStringLiteral("--quiet")});
        load.waitForStarted(10000);
    } else {
        std::cerr << "journey: no stress-ng here; the page opens on the machine's own load\n";
    }
    const auto endLoad = qScopeGuard([&load] {
        if (load.state() == QProcess::NotRunning)
            return;
        load.terminate();
        if (!load.waitForFinished(10000))
            load.kill();
        load.waitForFinished(5000);
    });
    writeFile(QStringLiteral("Pictures/atlas/map.svg"), EverydayPictures::countryMap());
    const QString page = writeFile(QStringLiteral("Pictures/atlas/atlas.md"),
        "# Atlas\n\n![the countries](map.svg)\n\nBelow the map.\n");
    launch();
    const int mark = logMark();
    QElapsedTimer clock;
    clock.start();
    selectInXterm(page);
    pressHotkey();
    const std::optional<Window> panel
        = waitForWindow([](const Window &window) { return window.frame.width() == 720; }, 90000 * slowdown);
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    // The countries' greens, as the page draws the picture (scaled to the page's width).
    int land = 0;
    const bool drawn = waitUntil([&] {
        land = pixelsNear(panel->frame, QColor(168, 200, 124), 24);
        return land >= 40000;
    }, 180000 * slowdown);
    screenshot(QStringLiteral("page-with-map"), panel->frame);
    ASSERT_TRUE(drawn) << "the map is not on the page (" << land << " pixels of its countries)\n" << logTail();
    const QString said = log().mid(mark);
    RecordProperty("page_map_shown_ms", int(clock.elapsed()));
    RecordProperty("page_map_redrawn_long", said.contains(QStringLiteral("past its processor time")) ? 1 : 0);
    std::cout << "the page's map shown after " << clock.elapsed() << " ms"
              << (said.contains(QStringLiteral("past its processor time")) ? ", drawn again with the long budget"
                                                                               : "")
              << "\n";
    EXPECT_EQ(terminate(), 0);
}

// The page holding the map closes while its map is drawn again with the long budget: that drawing is given up with
// the page, its helper ended, and the program goes on and ends cleanly.
TEST_F(PictureJourney, APageClosedWhileItsMapIsDrawnGivesTheDrawingUp)
{
    writeFile(QStringLiteral("Pictures/atlas/map.svg"), EverydayPictures::countryMap());
    const QString page = writeFile(QStringLiteral("Pictures/atlas/atlas.md"), "# Atlas\n\n![the countries](map.svg)\n");
    launch();
    const qint64 launched = pid();
    const int mark = logMark();
    selectInXterm(page);
    pressHotkey();
    const std::optional<Window> panel
        = waitForWindow([](const Window &window) { return window.frame.width() == 720; }, 90000 * slowdown);
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    // The short budget ran out: the long drawing starts now, and takes seconds more.
    ASSERT_TRUE(waitForLog(QStringLiteral("an SVG was not drawn: past its processor time"), mark, 90000 * slowdown))
        << logTail();
    Windows::activate(panel->id);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow([](const Window &window) { return window.frame.width() == 720; }, 30000))
        << describeWindows();
    EXPECT_TRUE(waitForLog(QStringLiteral("Pictures: a drawing nobody waits for any more was given up"), mark,
                           60000 * slowdown))
        << logTail();
    EXPECT_TRUE(livesOn(launched, 3000)) << logTail();
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A drawing too large to read (70 MB, past the 64 MiB a picture may have) and one holding an AVIF picture, each opened
// by the hotkey: the first shows its failure mark with its size and the limit in words, the second is drawn without
// the AVIF and says so under the picture.
TEST_F(PictureJourney, ADrawingNotReadOrLeftIncompleteSaysWhy)
{
    const QString huge = writeFile(QStringLiteral("Pictures/huge.svg"), EverydayPictures::linkedDiagram());
    {
        QFile file(huge);
        ASSERT_TRUE(file.resize(70 * 1000 * 1000)); // a sparse tail past the limit
    }
    QImage plot(64, 48, QImage::Format_RGB32);
    plot.fill(QColor(40, 170, 70));
    const QString png = path(QStringLiteral("Pictures/plot.png"));
    const QString avif = path(QStringLiteral("Pictures/plot.avif"));
    ASSERT_TRUE(plot.save(png, "PNG"));
    ASSERT_TRUE(run(QStringLiteral("heif-enc"), {QStringLiteral("-A"), png, QStringLiteral("-o"), avif}, 60000));
    QFile encoded(avif);
    ASSERT_TRUE(encoded.open(QIODevice::ReadOnly));
    const QString holding = writeFile(QStringLiteral("Pictures/holding-avif.svg"),
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"480\" height=\"240\"><rect width=\"480\" height=\"240\" "
        "fill=\"#2a6fdb\"/><image x=\"100\" y=\"40\" width=\"280\" height=\"160\" href=\"data:image/avif;base64,"
            + encoded.readAll().toBase64() + "\"/></svg>");
    launch();

    selectInXterm(huge);
    pressHotkey();
    std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"), 60000);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitForAccessible(QStringLiteral("This drawing is 70 MB: drawings larger than 67.1 MB are not read"), {},
                                  inspector->frame, 60000)
                    .has_value())
        << describeAccessibles() << logTail();
    screenshot(QStringLiteral("too-large"));

    selectInXterm(holding);
    pressHotkey();
    inspector = waitForPicture(QColor(0x2a, 0x6f, 0xdb), 4000, 60000 * slowdown);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitForAccessible(QStringLiteral("A picture embedded in this drawing is left out: its format is not "
                                                 "drawn."),
                                  {}, inspector->frame, 60000)
                    .has_value())
        << describeAccessibles() << logTail();
    screenshot(QStringLiteral("left-out-avif"));
    EXPECT_EQ(terminate(), 0);
}
