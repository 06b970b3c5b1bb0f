// The road from the hotkey to a markdown page, measured from outside as a user sees it: the default hotkey
// (Alt+Space, XTEST) pressed over an xterm whose selected line is a markdown file's path, the real program (the
// build's tobrel, in a fresh home), until the page's text is seen in the content panel on the screen (grabs from the
// display server; the session has no compositor): the first line of light text ending where that document's heading
// ends, so a page shown before (the panel is one window, shown again) never counts. Beside each press, the anchor:
// the same document as HTML (cmark's rendering of the text the program shows, in the markdown pages' style sheet)
// loaded from a file into a plain QWebEngineView in this process, the view placed where the panel shows its page and
// timed from the load call until its text is seen on the screen the same way. Runs inside the test desktop:
//   tools/desktop-session build/bench/bench_page_road
//
// BM_HotkeyToMarkdownPage: one launch; the process's first page (the small document) is timed on its own
// (panel_hotkey_md_first_page_screen_ms), pressed once the program has made its web engine ready after launch
// (web_engine_made_ready_before_press), beside this process's own first page of the same document in a fresh plain
// view made a second before its load, which starts this process's web engine (plain_view_html_first_page_screen_ms;
// first_page_ratio), and beside the same first page in fresh processes of their own that draw as the program draws
// (plain_view_html_first_page_software_screen_ms, the median of three; first_page_software_ratio, the one to hold
// under 1.5). This benchmark's own views draw through GL, which on the test desktop is Mesa's software rasterizer,
// where the program (Platform/DisplayGraphics) makes no GL context and its web engine composites in software; the
// helper processes make the program's choice (plain_view_drawn_in_software says which). Then each round presses the
// hotkey for the small (about 450 B), 1 MB, 10 MB and 50 MB documents, each followed at once by the anchor for the
// same document, so a load that comes and goes on the machine hits both alike. panel_hotkey_md_<size>_screen_ms and
// plain_view_html_<size>_screen_ms are the medians; <size>_ratio is the median of the rounds' own ratios. The
// machine's load average (1 min) is read before and after (load_before, load_after): the machine may be shared.
// TOBREL_BENCH_PROGRAM_LOG=1 prints the program's log at the end, and each press's time of day to read it by.

#include "BenchHome.h"
#include "BenchMeasure.h"
#include "BenchPages.h"
#include "BenchProgram.h"
#include "DesktopTools.h"
#include "Platform/DisplayGraphics.h"
#include "Preview/ContentPages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QWebEngineView>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <unistd.h>

// Last: the X headers define names Qt uses.
#include "BenchXterm.h"

namespace {

using namespace BenchMeasure;

// The content panel's toolbar, above its page.
constexpr int kToolbarHeight = 52;
constexpr int kRounds = 5;
constexpr int kSoftwareFirstPageSamples = 3;

// Where the first line of light text on a page whose top-left corner is at `page` on the screen ends (its last
// light pixel's x), read from the page's top part, away from the loading indicator in the middle; nothing while no
// text shows there. Our pages and the anchor's are dark (a plain view not yet painted is white), and each document
// opens with a heading of its own length: the line's end tells the document shown from the one shown before it.
std::optional<int> firstLineEnd(const BenchScreen &screen, const QPoint &page)
{
    const QImage shot = screen.grab(QRect(page, QSize(720, 240)));
    if (shot.isNull())
        return std::nullopt;
    const auto light = [&](int x, int y) { return qGray(shot.pixel(x, y)) > 200; };
    int lit = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            lit += light(x, y);
    if (lit < 30 || lit > 8000)
        return std::nullopt;
    for (int y = 0; y < shot.height(); ++y) {
        int row = 0;
        for (int x = 0; x < shot.width(); ++x)
            row += light(x, y);
        if (row < 3)
            continue;
        int end = 0;
        for (int line = y; line < std::min(shot.height(), y + 24); ++line)
            for (int x = 0; x < shot.width(); ++x)
                if (light(x, line))
                    end = std::max(end, x);
        return end;
    }
    return std::nullopt;
}

// Whether the page at `page` shows the first line of `document` (within a few pixels of where the anchor's ends).
bool showsDocument(const BenchScreen &screen, const QPoint &page, int lineEnd)
{
    const std::optional<int> end = firstLineEnd(screen, page);
    return end && (lineEnd < 0 || std::abs(*end - lineEnd) <= 6);
}

struct Document {
    QString name;
    QString path;
    QString anchorPath;
    // Where the document's first line ends in the anchor view (-1 until measured).
    int lineEnd = -1;
};

// A markdown text of about `bytes` bytes under its own heading: headings, emphasis, code, links, lists and tables,
// and code blocks.
QByteArray markdownOf(const QByteArray &heading, qint64 bytes)
{
    QByteArray section;
    for (int i = 0; i < 40; ++i) {
        section += "## Section " + QByteArray::number(i) + "\n\nSome *emphasis*, `code` and a [link](https://e.com/"
            + QByteArray::number(i) + ").\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
            + "```\nlet x = " + QByteArray::number(i) + ";\n```\n\n";
    }
    QByteArray text = "# " + heading + "\n\n";
    text.reserve(bytes + section.size());
    for (int block = 0; text.size() < bytes; ++block)
        text += "# Part " + QByteArray::number(block) + "\n\n" + section;
    return text.left(bytes);
}

// Writes the document and its anchor page: the HTML of the text the program shows (its first 16 MiB).
Document makeDocument(const QString &folder, const QString &name, const QByteArray &text)
{
    Document document{name, folder + QStringLiteral("/%1.md").arg(name), folder + QStringLiteral("/%1.html").arg(name)};
    QFile markdown(document.path);
    markdown.open(QIODevice::WriteOnly);
    markdown.write(text);
    const QString shown = QString::fromUtf8(text.left(ContentPages::textSizeLimit));
    QFile anchor(document.anchorPath);
    anchor.open(QIODevice::WriteOnly);
    anchor.write(BenchPages::staticPage(ContentPages::markdownHtml(shown)));
    return document;
}

struct Setup {
    BenchScreen screen;
    BenchXterm xterm;
    QList<Document> documents;
    QString problem;
};

Setup *g_setup = nullptr;

struct Shown {
    double ms = -1;
    // Where the panel's page stood.
    QRect page;
};

// One press over the xterm showing `path`: from the key going down to the page's text on the screen in a window of
// the program that was not mapped before, which is then closed. Nothing when no text was seen within 60 s.
std::optional<Shown> pressForPage(const BenchProgram &program, const Document &document, QString *problem)
{
    BenchScreen &screen = g_setup->screen;
    const QSet<unsigned long> before = screen.mappedOf(program.pid());
    std::optional<unsigned long> panel;
    const std::optional<double> ms = g_setup->xterm.pressHotkey(
        screen, document.path,
        [&] {
            for (const unsigned long window : screen.mappedOf(program.pid())) {
                if (before.contains(window))
                    continue;
                panel = window;
                if (showsDocument(screen, screen.origin(window) + QPoint(0, kToolbarHeight), document.lineEnd))
                    return true;
            }
            return false;
        },
        60000, problem);
    if (!ms) {
        if (problem->isEmpty())
            *problem = QStringLiteral("the page's text was not seen on the screen\n") + program.log().right(2500);
        return std::nullopt;
    }
    Shown shown;
    shown.ms = *ms;
    if (qEnvironmentVariableIsSet("TOBREL_BENCH_PROGRAM_LOG")) {
        // The press's time of day, to read the program's log beside it.
        const QDateTime pressed = QDateTime::currentDateTime().addMSecs(-qint64(*ms));
        std::fprintf(stderr, "%s pressed at %s, seen %.0f ms later\n", qPrintable(document.name),
                     qPrintable(pressed.toString(QStringLiteral("HH:mm:ss.zzz"))), *ms);
    }
    const QSize size = screen.size(*panel);
    shown.page = QRect(screen.origin(*panel) + QPoint(0, kToolbarHeight), size - QSize(0, kToolbarHeight));
    pause(300);
    // Every window the press brought up is closed: a window the toolkit made again has another id.
    const bool closed = spinUntil(
        [&] {
            bool open = false;
            for (const unsigned long window : screen.mappedOf(program.pid())) {
                if (!before.contains(window)) {
                    screen.close(window);
                    open = true;
                }
            }
            if (open)
                pause(200);
            return !open;
        },
        10000);
    if (!closed) {
        *problem = QStringLiteral("the content panel did not close");
        return std::nullopt;
    }
    pause(300);
    return shown;
}

// The anchor: the page loaded from a file into a plain web view placed at `page`, from the load call until its text
// is seen on the screen; -1 when it was not within 60 s. The view is made `madeBeforeMs` before the load call.
double plainViewMs(const Document &document, const QRect &page, int *lineEnd = nullptr, int madeBeforeMs = 200)
{
    const Clock::time_point made = Clock::now();
    auto view = std::make_unique<QWebEngineView>();
    view->setGeometry(page);
    view->show();
    // Mapped, and given a moment to be drawn empty, before the clock starts.
    spinUntil([&] { return view->windowHandle() && view->windowHandle()->isExposed(); }, 10000);
    pause(std::max(0, madeBeforeMs - int(msSince(made))));
    const Clock::time_point start = Clock::now();
    view->load(QUrl::fromLocalFile(document.anchorPath));
    const bool seen = spinUntil(
        [&] { return showsDocument(g_setup->screen, view->mapToGlobal(QPoint(0, 0)), document.lineEnd); }, 60000);
    const double ms = msSince(start);
    if (seen && lineEnd) {
        // Laid out whole by now: the first line where it stays.
        pause(1000);
        *lineEnd = firstLineEnd(g_setup->screen, view->mapToGlobal(QPoint(0, 0))).value_or(-1);
    }
    view.reset();
    pause(300);
    return seen ? ms : -1;
}

constexpr char kSoftwareViewArgument[] = "--plain-view-drawn-as-the-program-draws";

// The helper process's side: a plain view at the geometry given, in a process whose drawing was chosen as the
// program's is, made and shown at once (its web engine starts with it). It says "ready" and where the page's top-left
// corner stands on the screen once the view is shown and a second old ("drawn-in-software" before that when that was
// the choice), then loads the path read from its standard input; it ends when its input closes.
int runSoftwarePlainView(int argc, char **argv)
{
    const bool software = DisplayGraphics::chooseDrawing();
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QRect page(arguments.value(2).toInt(), arguments.value(3).toInt(), arguments.value(4).toInt(),
                     arguments.value(5).toInt());
    const Clock::time_point made = Clock::now();
    QWebEngineView view;
    view.setGeometry(page);
    view.show();
    spinUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }, 10000);
    // As this benchmark's own first view: made a second before its load.
    pause(std::max(0, 1000 - int(msSince(made))));
    // Where the page stands on the screen: the window manager placed the view's window.
    const QPoint origin = view.mapToGlobal(QPoint(0, 0));
    std::printf("%sready %d %d\n", software ? "drawn-in-software\n" : "", origin.x(), origin.y());
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray line;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        while (::read(STDIN_FILENO, &byte, 1) == 1) {
            if (byte != '\n') {
                line += byte;
                continue;
            }
            view.load(QUrl::fromLocalFile(QString::fromUtf8(line)));
            line.clear();
            return;
        }
        QCoreApplication::quit();
    });
    return app.exec();
}

// The first page of a plain view in a process of its own that draws as the program draws, placed at `page`: from
// the load call until the document's text is seen on the screen, the view made a second before (its web engine
// started with it). -1 when it was not seen within 60 s. `software` tells whether that process drew in software.
double softwarePlainViewFirstPageMs(const Document &document, const QRect &page, bool *software)
{
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(kSoftwareViewArgument), QString::number(page.x()), QString::number(page.y()),
                  QString::number(page.width()), QString::number(page.height())});
    QByteArray said;
    const bool ready = spinUntil(
        [&] {
            helper.waitForReadyRead(5);
            said += helper.readAllStandardOutput();
            return (said.endsWith('\n') && said.contains("ready ")) || helper.state() == QProcess::NotRunning;
        },
        30000);
    *software = said.contains("drawn-in-software");
    double ms = -1;
    const QList<QByteArray> readyLine = said.mid(said.indexOf("ready ")).trimmed().split(' ');
    if (ready && readyLine.size() == 3) {
        const QPoint origin(readyLine[1].toInt(), readyLine[2].toInt());
        const Clock::time_point start = Clock::now();
        helper.write(QFile::encodeName(document.anchorPath) + '\n');
        helper.waitForBytesWritten(1000);
        if (spinUntil([&] { return showsDocument(g_setup->screen, origin, document.lineEnd); }, 60000))
            ms = msSince(start);
    }
    helper.closeWriteChannel();
    if (!helper.waitForFinished(5000)) {
        helper.kill();
        helper.waitForFinished(2000);
    }
    pause(300);
    return ms;
}

void fail(benchmark::State &state, const QString &why)
{
    state.SkipWithError(why.toStdString().c_str());
}

void BM_HotkeyToMarkdownPage(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !g_setup->screen.isOpen())
        return fail(state, QStringLiteral("needs the test desktop (tools/desktop-session)"));
    if (!g_setup->problem.isEmpty())
        return fail(state, g_setup->problem);
    const double loadBefore = loadAverage();
    QList<Document> &documents = g_setup->documents;
    QHash<QString, QList<double>> panel, plain, ratio;
    QList<double> firstPage, firstPlain, firstSoftwarePlain;
    bool drawnInSoftware = false;
    bool engineMadeReady = false;
    for (auto _ : state) {
        BenchProgram program;
        if (!program.start())
            return fail(state, QStringLiteral("tobrel did not start"));
        if (!program.waitForLog(QStringLiteral("KeyboardMonitor: Tap run loop started"), 20000))
            return fail(state, QStringLiteral("the hotkey was not armed\n") + program.log().right(2000));
        if (!program.waitForLog(QStringLiteral("MediaWindowsModule: first-use work done off screen"), 30000))
            return fail(state, QStringLiteral("the media windows' module was not loaded\n") + program.log().right(2000));
        // The program makes its web engine ready once it is idle after launch: the anchors are measured after that,
        // so that its start takes no processor from theirs. A build that does not (an older one, to compare) goes on
        // after a while, and says so.
        engineMadeReady = program.waitForLog(QStringLiteral("WebViewFactory: web engine made ready"), 15000);
        // The anchor's first views start this process's web engine (not measured) and find where each document's
        // first line ends, in a view where the program places its panel's page on this screen.
        const QRect screenArea = QGuiApplication::primaryScreen()->geometry();
        const QRect panelPage((screenArea.width() - 720) / 2, kToolbarHeight, 720, screenArea.height() - kToolbarHeight);
        for (Document &document : documents) {
            // The process's first view is the first page's anchor: a fresh plain view made a second before its
            // load (the web engine starts with it), the small document's page.
            const bool first = firstPlain.isEmpty() && &document == &documents.first();
            const double ms = plainViewMs(document, panelPage, &document.lineEnd, first ? 1000 : 200);
            if (ms < 0 || document.lineEnd < 0)
                return fail(state, document.name + QStringLiteral(": the plain view's text was not seen"));
            if (first) {
                firstPlain.append(ms);
                std::fprintf(stderr, "first page: plain view %.0f ms, load %.1f\n", ms, loadAverage());
            }
        }
        // A first page is one sample a launch: the plain view's is taken in a few fresh processes, so that one
        // unlucky moment of a shared machine does not make the measure.
        for (int sample = 0; sample < kSoftwareFirstPageSamples; ++sample) {
            bool software = false;
            const double softwareMs = softwarePlainViewFirstPageMs(documents.first(), panelPage, &software);
            if (softwareMs < 0)
                return fail(state, QStringLiteral("the first page drawn as the program draws was not seen"));
            firstSoftwarePlain.append(softwareMs);
            drawnInSoftware = software;
            std::fprintf(stderr, "first page: plain view drawn as the program draws (%s) %.0f ms, load %.1f\n",
                         software ? "in software" : "with GL", softwareMs, loadAverage());
        }
        pause(1000);
        QString problem;
        const std::optional<Shown> first = pressForPage(program, documents.first(), &problem);
        if (!first)
            return fail(state, QStringLiteral("the first page: ") + problem);
        std::fprintf(stderr, "first page: panel %.0f ms, load %.1f\n", first->ms, loadAverage());
        firstPage.append(first->ms);
        state.SetIterationTime(first->ms / 1000.0);
        // TOBREL_BENCH_ROUNDS=N runs fewer (or more) rounds, for a quick look at the first page.
        const int rounds = qEnvironmentVariableIsSet("TOBREL_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("TOBREL_BENCH_ROUNDS") : kRounds;
        for (int round = 0; round < rounds; ++round) {
            for (const Document &document : std::as_const(documents)) {
                const std::optional<Shown> shown = pressForPage(program, document, &problem);
                if (!shown)
                    return fail(state, document.name + QStringLiteral(": ") + problem);
                const double anchor = plainViewMs(document, shown->page);
                if (anchor < 0)
                    return fail(state, document.name + QStringLiteral(": the plain view's text was not seen"));
                std::fprintf(stderr, "round %d %s: panel %.0f ms, plain view %.0f ms, load %.1f\n", round + 1,
                             qPrintable(document.name), shown->ms, anchor, loadAverage());
                panel[document.name].append(shown->ms);
                plain[document.name].append(anchor);
                ratio[document.name].append(shown->ms / anchor);
            }
        }
        if (qEnvironmentVariableIsSet("TOBREL_BENCH_PROGRAM_LOG"))
            qInfo().noquote() << program.log();
    }
    for (const Document &document : std::as_const(documents)) {
        const std::string name = document.name.toStdString();
        state.counters["panel_hotkey_md_" + name + "_screen_ms"] = median(panel[document.name]);
        state.counters["plain_view_html_" + name + "_screen_ms"] = median(plain[document.name]);
        state.counters[name + "_ratio"] = median(ratio[document.name]);
    }
    state.counters["panel_hotkey_md_first_page_screen_ms"] = median(firstPage);
    state.counters["plain_view_html_first_page_screen_ms"] = median(firstPlain);
    state.counters["first_page_ratio"] =
        firstPlain.isEmpty() || firstPage.isEmpty() ? -1 : median(firstPage) / median(firstPlain);
    state.counters["plain_view_html_first_page_software_screen_ms"] = median(firstSoftwarePlain);
    state.counters["first_page_software_ratio"] =
        firstSoftwarePlain.isEmpty() || firstPage.isEmpty() ? -1 : median(firstPage) / median(firstSoftwarePlain);
    state.counters["plain_view_drawn_in_software"] = drawnInSoftware ? 1 : 0;
    state.counters["web_engine_made_ready_before_press"] = engineMadeReady ? 1 : 0;
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = loadAverage();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kSoftwareViewArgument) == 0)
        return runSoftwarePlainView(argc, argv);
    BenchHome home;
    // The anchor's web engine refuses to start as root with its sandbox (containers, CI).
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Setup setup;
    g_setup = &setup;
    const QString folder = home.path() + QStringLiteral("/Documents");
    QDir().mkpath(folder);
    setup.documents = {
        makeDocument(folder, QStringLiteral("small"),
                     "# Field notes\n\nA short page, as most notes are: a heading, a paragraph with *emphasis* and "
                     "`code`, and a list.\n\n- the first point, said plainly\n- the second, with a "
                     "[link](https://example.com/notes)\n- the third and last\n\n## Next\n\nOne more paragraph "
                     "closes it, long enough to wrap onto a second line in the panel's page. The end of it.\n\n"
                     "A last line or two, so the page is about the size of a short note that a person keeps "
                     "beside their work.\n"),
        makeDocument(folder, QStringLiteral("1mb"), markdownOf("One megabyte", 1000 * 1000)),
        makeDocument(folder, QStringLiteral("10mb"), markdownOf("Ten megabytes of markdown in parts", 10 * 1000 * 1000)),
        makeDocument(folder, QStringLiteral("50mb"),
                     markdownOf("Fifty megabytes of markdown, shown as its first sixteen", 50 * 1000 * 1000)),
    };
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        // The test desktop's window manager binds Alt+Space to its window menu, as many desktops do.
        if (!DesktopTools::freeAltSpaceFromTheWindowManager())
            setup.problem = QStringLiteral("the window manager kept Alt+Space");
        if (setup.problem.isEmpty())
            setup.problem = setup.xterm.start(home.path());
    }
    benchmark::RegisterBenchmark("BM_HotkeyToMarkdownPage", BM_HotkeyToMarkdownPage)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
