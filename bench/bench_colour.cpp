// The real program's memory while it colours code in the content panel, measured from outside: the peak of its
// resident set above what it was (settled) just before the press, for files the highlighter takes (250 KB of
// minified JavaScript, of JavaScript in ordinary lines, of C++) and one it leaves plain (2 MB of JavaScript). Each
// file is opened in a fresh program by the hotkey over an xterm, as a user opens it. Runs inside the test desktop:
//   tools/desktop-session build/bench/bench_colour
//
// colour_peak_mib_<file>: MiB above the size, while the file is shown and for 3 s after its colours (or its plain
// text once the colouring was given up) reached the screen; colour_shown_<file>: 1 when it showed in colour, 0 when
// it stayed plain (over its budget, or too long to colour); colour_ms_<file>: from the press to either;
// load_average: the machine's one-minute load when the run ended.
//
// BM_CodeOnScreen: one launch; each round presses the hotkey for 250 KB and 2 MB of JavaScript and of C++, each
// followed at once by the anchor, a plain QPlainTextEdit of this process placed where the panel shows its text, in
// the code view's font and colours, timed from its setPlainText call (the file's text already in hand). Both are
// watched on the screen until the file's first line shows (light text as wide as that line). The first press
// (which makes the panel) is not counted. panel_hotkey_code_<size>_screen_ms and plain_text_edit_<size>_screen_ms
// are the medians of both languages' rounds; code_<size>_ratio the median of the rounds' own ratios.
//
// BM_TextViewShapes: a text of 1 MiB of CR alone (1,048,577 lines) and one of 16 MiB on one line, each opened by the
// hotkey in a fresh program, then the text clicked, Ctrl+End and one letter typed, as a user tries to edit it:
// text_view_show_ms_<shape> from the press until the panel shows the text with its read-only notice;
// text_view_main_thread_max_block_ms, the longest the program's main thread held up its answers over both, from
// the press until two seconds after the letter (a _NET_WM_PING kept in flight, the display server's own busy spans
// taken out: BenchMainThread). Beside them, 16 MiB in lines of 190 characters (about 88,000 lines, few enough to
// edit): text_view_show_ms_lines_16mib until its first line shows, and its own
// text_view_main_thread_max_block_ms_lines_16mib while the rest of it comes in and the letter is typed.
//
// colour_coloured_under_load_<file>: the same road for the 250 KB JavaScript and C++ beside `stress-ng --cpu` at twice
// the processor count, 1 when the file showed in colour (colour_ms_under_load_<file>: from the press).
//
// colour_other_view_wait_ms: two code views of the program's own kind, side by side in this process: the first is
// given 262,000 bytes of "a-a-a…" as SCSS (a stylesheet grammar's match grows with the square of its length), the
// second a 3-line C++ text 0.3 s later; from then until the second is coloured. colour_closed_view_end_ms: from
// closing the first view until its colouring helper has ended.

#include "BenchHome.h"
#include "BenchMeasure.h"
#include "BenchProcess.h"
#include "BenchProgram.h"
#include "DesktopTools.h"
#include "Platform/SyntheticKeystrokes.h"

#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/PanelStyle.h"
#include "UI/TokenizerPool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

// Last: the X headers define names Qt uses.
#include "BenchMainThread.h"
#include "BenchXterm.h"

namespace {

using namespace BenchMeasure;

constexpr quint32 kAltKeysym = 0xffe9;
constexpr quint32 kSpaceKeysym = 0x20;

QByteArray repeatedTo(const QByteArray &block, qsizetype bytes)
{
    QByteArray text;
    while (text.size() + block.size() <= bytes)
        text += block;
    return text;
}

QByteArray ordinaryScript(qsizetype bytes)
{
    return repeatedTo("// ordinary lines, as a bundle of modules has them\n"
                      "function total(items) {\n"
                      "    let sum = 0;\n"
                      "    for (const item of items) {\n"
                      "        sum += item.price * 2 + 'x'.length;\n"
                      "    }\n"
                      "    return { sum, label: \"total\" };\n"
                      "}\n",
                      bytes);
}

// One line, as a minifier writes it.
QByteArray minifiedScript(qsizetype bytes)
{
    QByteArray text;
    for (int i = 0;; ++i) {
        const QByteArray part = QStringLiteral("function f%1(a,b){var c=a+\"s%1\"+b*%1/2;return c||[a,b].map(function(x)"
                                               "{return x.y%1})}var v%1=f%1(1,'t');")
                                    .arg(i)
                                    .toUtf8();
        if (text.size() + part.size() > bytes)
            return text;
        text += part;
    }
}

QByteArray cppSource(qsizetype bytes)
{
    return repeatedTo("// engine: runs the loop once for every number\n"
                      "#include <vector>\n"
                      "int main() {\n"
                      "    std::vector<int> numbers{1, 2, 3};\n"
                      "    for (int n : numbers) {\n"
                      "        if (n > 1)\n"
                      "            return n; /* the first above one */\n"
                      "    }\n"
                      "    return 0;\n"
                      "}\n",
                      bytes);
}

// The keyword, string, number and function colours of the code view's theme.
bool isTokenPixel(unsigned long pixel)
{
    static const QRgb colours[] = {qRgb(0xb2, 0x94, 0xbb), qRgb(0xb5, 0xbd, 0x68), qRgb(0xde, 0x93, 0x5f),
                                   qRgb(0x81, 0xa2, 0xbe)};
    const int r = int((pixel >> 16) & 0xff), g = int((pixel >> 8) & 0xff), b = int(pixel & 0xff);
    for (const QRgb colour : colours)
        if (std::abs(r - qRed(colour)) <= 10 && std::abs(g - qGreen(colour)) <= 10 && std::abs(b - qBlue(colour)) <= 10)
            return true;
    return false;
}

// The plain text of the code view, light on its dark ground.
bool isTextPixel(unsigned long pixel)
{
    return ((pixel >> 16) & 0xff) > 150 && ((pixel >> 8) & 0xff) > 150 && (pixel & 0xff) > 150;
}

struct Setup {
    QString home;
    BenchScreen screen;
    BenchXterm xterm;
    QString problem;
};

Setup *g_setup = nullptr;

void fail(benchmark::State &state, const QString &why)
{
    state.SkipWithError(why.toStdString().c_str());
}

struct Case {
    const char *name; // the counters' suffix
    const char *file;
    QByteArray (*make)(qsizetype);
    qsizetype bytes;
    bool underLoad = false;
};

const Case cases[] = {
    {"js_min_250k", "bundle.min.js", minifiedScript, 250000},
    {"js_250k", "bundle.js", ordinaryScript, 250000},
    {"cpp_250k", "engine.cpp", cppSource, 250000},
    {"js_2mb", "vendor.js", ordinaryScript, 2000000},
    {"js_250k", "bundle.js", ordinaryScript, 250000, true},
    {"cpp_250k", "engine.cpp", cppSource, 250000, true},
};

void BM_ColourPeak(benchmark::State &state)
{
    const Case &which = cases[state.range(0)];
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !g_setup->screen.isOpen())
        return fail(state, QStringLiteral("needs the test desktop (tools/desktop-session)"));
    if (!g_setup->problem.isEmpty())
        return fail(state, g_setup->problem);
    const QString path = g_setup->home + QLatin1Char('/') + QLatin1String(which.file);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(which.make(which.bytes)) < 0)
        return fail(state, QStringLiteral("cannot write ") + path);
    file.close();
    double peakAbove = 0, shownInColour = 0, ms = 0;
    for (auto _ : state) {
        BenchProgram program;
        if (!program.start())
            return fail(state, QStringLiteral("tobrel did not start"));
        if (!program.waitForLog(QStringLiteral("KeyboardMonitor: Tap run loop started"), 20000)
            || !program.waitForLog(QStringLiteral("showing the home window"), 20000))
            return fail(state, QStringLiteral("the program did not come up\n") + program.log().right(2000));
        if (!g_setup->xterm.show(g_setup->screen, path) || !g_setup->xterm.focus())
            return fail(state, QStringLiteral("the xterm's line could not be selected"));
        // The program's size: its resident set once it stopped changing, with the peak counted from there.
        const QString pid = QString::number(program.pid());
        double before = BenchProcess::residentMiB(pid);
        spinUntil([&] {
            QElapsedTimer pause;
            pause.start();
            spinUntil([&] { return pause.elapsed() > 500; }, 1000);
            const double now = BenchProcess::residentMiB(pid);
            const bool settled = std::abs(now - before) < 1;
            before = now;
            return settled;
        }, 20000);
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            return fail(state, QStringLiteral("cannot reset the program's peak"));
        clear.close();
        BenchProcess::Stress stress;
        if (which.underLoad && !stress.start())
            return fail(state, QStringLiteral("stress-ng did not start"));
        if (!spinUntil([&] { return g_setup->xterm.focus() && g_setup->xterm.isActive(); }, 10000))
            return fail(state, QStringLiteral("the xterm did not keep the focus"));

        QElapsedTimer sincePress;
        sincePress.start();
        SyntheticKeystrokes::press(kAltKeysym);
        SyntheticKeystrokes::press(kSpaceKeysym);
        spinUntil([&] { return sincePress.elapsed() > 80; }, 200);
        SyntheticKeystrokes::release(kSpaceKeysym);
        SyntheticKeystrokes::release(kAltKeysym);
        std::optional<unsigned long> panel;
        const auto panelArea = [&] {
            const QRect frame = g_setup->screen.frame(*panel);
            return QRect(frame.left(), frame.top() + 52, frame.width(), 300);
        };
        if (!spinUntil([&] {
                for (const unsigned long window : g_setup->screen.mappedOf(program.pid()))
                    if (g_setup->screen.frame(window).width() == 720)
                        panel = window;
                return panel.has_value();
            }, 60000))
            return fail(state, QStringLiteral("the content panel did not come up\n") + program.log().right(2000));
        // Coloured on the screen, or plain once the colouring was given up (a text past the limit: plain at once).
        bool coloured = false;
        const bool settled = spinUntil([&] {
            if (program.log().contains(QStringLiteral("the text stays plain")))
                return true;
            coloured = g_setup->screen.countPixels(panelArea(), isTokenPixel) >= 40;
            if (coloured)
                return true;
            return which.bytes > 262144 && g_setup->screen.countPixels(panelArea(), isTextPixel) > 200;
        }, 60000);
        if (!settled)
            return fail(state, QStringLiteral("neither colours nor a given-up colouring within 60 s\n")
                                   + program.log().right(2000));
        ms = double(sincePress.elapsed());
        spinUntil([] { return false; }, 3000);
        if (program.pid() <= 0 || BenchProcess::residentMiB(pid) < 0)
            return fail(state, QStringLiteral("the program ended\n") + program.log().right(2000));
        peakAbove = BenchProcess::peakResidentMiB(pid) - before;
        shownInColour = coloured ? 1 : 0;
        state.SetIterationTime(ms / 1000.0);
    }
    if (which.underLoad) {
        state.counters[std::string("colour_coloured_under_load_") + which.name] = shownInColour;
        state.counters[std::string("colour_ms_under_load_") + which.name] = ms;
    } else {
        state.counters[std::string("colour_peak_mib_") + which.name] = peakAbove;
        state.counters[std::string("colour_shown_") + which.name] = shownInColour;
        state.counters[std::string("colour_ms_") + which.name] = ms;
    }
    state.counters["load_average"] = loadAverage();
}

bool showsKeywordColour(CodeTextView *view)
{
    const QTextBlock block = view->document()->firstBlock();
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (range.start == 0 && range.format.foreground().color() == CodeHighlighter::colorFor(TokenKind::Purple))
            return true;
    return false;
}

void BM_OtherViewWait(benchmark::State &state)
{
    double waitMs = -1, endMs = -1;
    for (auto _ : state) {
        auto *hostile = PanelStyle::makeCodeTextView();
        auto *other = PanelStyle::makeCodeTextView();
        hostile->resize(600, 400);
        other->resize(600, 400);
        other->move(620, 0);
        hostile->show();
        other->show();
        hostile->setPlainText(QString::fromLatin1(repeatedTo("a-", 262000)));
        hostile->highlighter()->setLanguage(QStringLiteral("scss"));
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        spinUntil([&] { return sinceFirst.elapsed() >= 300; }, 1000);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        other->setPlainText(QStringLiteral("int main() {\n    return 0;\n}\n"));
        other->highlighter()->setLanguage(QStringLiteral("cpp"));
        if (!spinUntil([&] { return !other->highlighter()->isBusy() && showsKeywordColour(other); }, 120000))
            return fail(state, QStringLiteral("the second view was not coloured within 120 s"));
        waitMs = double(sinceSecond.elapsed());
        if (!hostile->highlighter()->isBusy())
            fprintf(stderr, "the first view's colouring had ended already\n");
        const QList<qint64> helpers = TokenizerPool::shared().busyProcessIds();
        QElapsedTimer sinceClose;
        sinceClose.start();
        delete hostile;
        spinUntil([&] {
            for (const qint64 pid : helpers)
                if (::kill(pid_t(pid), 0) == 0)
                    return false;
            return true;
        }, 60000);
        endMs = double(sinceClose.elapsed());
        delete other;
        state.SetIterationTime(waitMs / 1000.0);
    }
    state.counters["colour_other_view_wait_ms"] = waitMs;
    state.counters["colour_closed_view_end_ms"] = endMs;
    state.counters["load_average"] = loadAverage();
}

// ---- Text on the screen: code by the hotkey beside a plain text view, and texts past the layout's bounds ----

// The content panel's toolbar, above its text.
constexpr int kToolbarHeight = 52;
constexpr int kRounds = 3;

// How wide the first line of light text is in the top of a text area whose top-left corner is at `corner` on the
// screen (its last light pixel's x less its first); nothing while no text shows there. Code files open with a
// comment line of their own length, so the width tells the file shown from the one shown before it.
std::optional<int> firstLineWidth(const QPoint &corner)
{
    const QImage shot = g_setup->screen.grab(QRect(corner, QSize(700, 120)));
    if (shot.isNull())
        return std::nullopt;
    const auto light = [&](int x, int y) { return qGray(shot.pixel(x, y)) > 130; };
    for (int y = 0; y < shot.height(); ++y) {
        int row = 0;
        for (int x = 0; x < shot.width(); ++x)
            row += light(x, y);
        if (row < 3)
            continue;
        int start = shot.width(), end = 0;
        for (int line = y; line < std::min(shot.height(), y + 14); ++line)
            for (int x = 0; x < shot.width(); ++x)
                if (light(x, line)) {
                    start = std::min(start, x);
                    end = std::max(end, x);
                }
        return end - start;
    }
    return std::nullopt;
}

bool showsLine(const QPoint &corner, int width)
{
    const std::optional<int> shown = firstLineWidth(corner);
    return shown && (width < 0 || std::abs(*shown - width) <= 10);
}

// The windows of the program a press brought up (those not in `before`), closed; false when they stayed.
bool closeNewWindows(const BenchProgram &program, const QSet<unsigned long> &before)
{
    return spinUntil(
        [&] {
            bool open = false;
            for (const unsigned long window : g_setup->screen.mappedOf(program.pid())) {
                if (!before.contains(window)) {
                    g_setup->screen.close(window);
                    open = true;
                }
            }
            if (open)
                pause(200);
            return !open;
        },
        10000);
}

// One press over the xterm showing `path`, until `seen` answers true for a window of the program that was not
// mapped before (`panel` then holds it); the time from the key going down. Nothing when nothing was seen within
// 60 s (`problem` says why).
std::optional<double> pressUntil(const BenchProgram &program, const QString &path,
                                 const std::function<bool(unsigned long window)> &seen, unsigned long *panel,
                                 const QSet<unsigned long> &before, QString *problem)
{
    const std::optional<double> ms = g_setup->xterm.pressHotkey(
        g_setup->screen, path,
        [&] {
            for (const unsigned long window : g_setup->screen.mappedOf(program.pid())) {
                if (before.contains(window) || g_setup->screen.frame(window).width() < 600)
                    continue;
                *panel = window;
                if (seen(window))
                    return true;
            }
            return false;
        },
        60000, problem);
    if (!ms && problem->isEmpty())
        *problem = QStringLiteral("nothing was seen on the screen for ") + path + QLatin1Char('\n') + program.log().right(2500);
    return ms;
}

struct CodeFile {
    const char *size; // the counters' part
    QString path;
    QString text;
    // How wide its first line shows (-1 until measured).
    int width = -1;
};

// The anchor: the text set into a plain QPlainTextEdit in the code view's font and colours, placed at `area`, from
// the setPlainText call until its first line is seen on the screen; -1 when it was not within 60 s.
double plainTextEditMs(const CodeFile &file, const QRect &area, int *width = nullptr)
{
    auto view = std::make_unique<QPlainTextEdit>();
    view->setFrameShape(QFrame::NoFrame);
    view->setFont(PanelStyle::monospacedFont(13));
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, CodeHighlighter::backgroundColor());
    palette.setColor(QPalette::Text, CodeHighlighter::textColor());
    view->setPalette(palette);
    view->setGeometry(area);
    view->show();
    // Mapped, and given a moment to be drawn empty, before the clock starts.
    spinUntil([&] { return view->windowHandle() && view->windowHandle()->isExposed(); }, 10000);
    pause(200);
    const Clock::time_point start = Clock::now();
    view->setPlainText(file.text);
    const bool seen = spinUntil([&] { return showsLine(view->mapToGlobal(QPoint(0, 0)), file.width); }, 60000);
    const double ms = msSince(start);
    if (seen && width) {
        pause(500);
        *width = firstLineWidth(view->mapToGlobal(QPoint(0, 0))).value_or(-1);
    }
    view.reset();
    pause(300);
    return seen ? ms : -1;
}

void BM_CodeOnScreen(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !g_setup->screen.isOpen())
        return fail(state, QStringLiteral("needs the test desktop (tools/desktop-session)"));
    if (!g_setup->problem.isEmpty())
        return fail(state, g_setup->problem);
    QList<CodeFile> files = {
        {"250k", g_setup->home + QStringLiteral("/module.js"),
         QStringLiteral("// 250 KB of JavaScript, ordinary lines\n") + QString::fromUtf8(ordinaryScript(250000))},
        {"250k", g_setup->home + QStringLiteral("/engine.cpp"),
         QStringLiteral("// C++, 250 KB\n") + QString::fromUtf8(cppSource(250000))},
        {"2mb", g_setup->home + QStringLiteral("/vendor.js"),
         QStringLiteral("// JavaScript of two megabytes, as a bundle of modules has them\n")
             + QString::fromUtf8(ordinaryScript(2000000))},
        {"2mb", g_setup->home + QStringLiteral("/big_engine.cpp"),
         QStringLiteral("// C++ of two megabytes\n") + QString::fromUtf8(cppSource(2000000))},
    };
    for (const CodeFile &file : files) {
        QFile out(file.path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.text.toUtf8()) < 0)
            return fail(state, QStringLiteral("cannot write ") + file.path);
    }
    BenchProgram program;
    if (!program.start())
        return fail(state, QStringLiteral("tobrel did not start"));
    if (!program.waitForLog(QStringLiteral("KeyboardMonitor: Tap run loop started"), 20000)
        || !program.waitForLog(QStringLiteral("showing the home window"), 20000))
        return fail(state, QStringLiteral("the program did not come up\n") + program.log().right(2000));
    QHash<QString, QList<double>> panel, plain, ratio;
    const double loadBefore = loadAverage();
    for (auto _ : state) {
        // The first press makes the panel; it finds where the panel shows its text, where the anchor is placed
        // and each file's first line measured.
        QString problem;
        QSet<unsigned long> before = g_setup->screen.mappedOf(program.pid());
        unsigned long window = 0;
        if (!pressUntil(program, files[0].path, [&](unsigned long w) { return showsLine(g_setup->screen.origin(w) + QPoint(0, kToolbarHeight), -1); },
                        &window, before, &problem))
            return fail(state, problem);
        const QSize size = g_setup->screen.size(window);
        const QRect area(g_setup->screen.origin(window) + QPoint(0, kToolbarHeight), size - QSize(0, kToolbarHeight));
        pause(1000);
        if (!closeNewWindows(program, before))
            return fail(state, QStringLiteral("the content panel did not close"));
        for (CodeFile &file : files)
            if (plainTextEditMs(file, area, &file.width) < 0 || file.width < 0)
                return fail(state, file.path + QStringLiteral(": the plain view's text was not seen"));
        for (int round = 0; round < kRounds; ++round) {
            for (const CodeFile &file : files) {
                before = g_setup->screen.mappedOf(program.pid());
                const std::optional<double> ms = pressUntil(
                    program, file.path,
                    [&](unsigned long w) { return showsLine(g_setup->screen.origin(w) + QPoint(0, kToolbarHeight), file.width); },
                    &window, before, &problem);
                if (!ms)
                    return fail(state, problem);
                // What was seen, under build/bench-shots/.
                QDir().mkpath(QStringLiteral(TOBREL_BINARY_DIR "/bench-shots"));
                g_setup->screen.grab(g_setup->screen.frame(window))
                    .save(QStringLiteral(TOBREL_BINARY_DIR "/bench-shots/code-%1.png").arg(QFileInfo(file.path).fileName()));
                pause(300);
                if (!closeNewWindows(program, before))
                    return fail(state, QStringLiteral("the content panel did not close"));
                pause(300);
                const double anchor = plainTextEditMs(file, area);
                if (anchor < 0)
                    return fail(state, file.path + QStringLiteral(": the plain view's text was not seen"));
                std::fprintf(stderr, "round %d %s: panel %.0f ms, plain text edit %.0f ms, load %.1f\n", round + 1,
                             qPrintable(QFileInfo(file.path).fileName()), *ms, anchor, loadAverage());
                panel[QString::fromLatin1(file.size)].append(*ms);
                plain[QString::fromLatin1(file.size)].append(anchor);
                ratio[QString::fromLatin1(file.size)].append(*ms / anchor);
            }
        }
        state.SetIterationTime(median(panel.value(QStringLiteral("250k"))) / 1000.0);
    }
    for (const char *size : {"250k", "2mb"}) {
        const QString name = QString::fromLatin1(size);
        state.counters[std::string("panel_hotkey_code_") + size + "_screen_ms"] = median(panel.value(name));
        state.counters[std::string("plain_text_edit_") + size + "_screen_ms"] = median(plain.value(name));
        state.counters[std::string("code_") + size + "_ratio"] = median(ratio.value(name));
    }
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = loadAverage();
    // The program's own timings beside ours, for finding where a press's time goes.
    if (qEnvironmentVariableIsSet("TOBREL_BENCH_PROGRAM_LOG"))
        std::fprintf(stderr, "%s\n", qPrintable(program.log()));
}

// The notice's warm text under the panel's toolbar.
bool isNoticePixel(unsigned long pixel)
{
    const QColor warm = PanelStyle::warmCue();
    const int r = int((pixel >> 16) & 0xff), g = int((pixel >> 8) & 0xff), b = int(pixel & 0xff);
    return std::abs(r - warm.red()) <= 24 && std::abs(g - warm.green()) <= 24 && std::abs(b - warm.blue()) <= 24;
}

// Starts the program and waits until its home window is up and settled; its windows then, or why not.
std::optional<QString> startToHome(BenchProgram &program, QSet<unsigned long> &windows)
{
    if (std::optional<QString> problem = program.startToHome())
        return problem;
    windows = g_setup->screen.mappedOf(program.pid());
    if (windows.isEmpty())
        return QStringLiteral("the program shows no window to ping");
    return std::nullopt;
}

constexpr quint32 controlKeysym = 0xffe3;

// A click into the text of the panel at `corner`, then Ctrl+End, as a user goes to a text's end.
void clickToTheEnd(const QPoint &corner)
{
    BenchDesktop::run(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(corner.x() + 200),
                       QString::number(corner.y() + 200), QStringLiteral("click"), QStringLiteral("1")});
    pause(300);
    constexpr quint32 endKeysym = 0xff57;
    SyntheticKeystrokes::press(controlKeysym);
    SyntheticKeystrokes::press(endKeysym);
    SyntheticKeystrokes::release(endKeysym);
    SyntheticKeystrokes::release(controlKeysym);
}

void BM_TextViewShapes(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !g_setup->screen.isOpen())
        return fail(state, QStringLiteral("needs the test desktop (tools/desktop-session)"));
    if (!g_setup->problem.isEmpty())
        return fail(state, g_setup->problem);
    // The last, beside them: 16 MiB in lines, few enough to edit (shown line by line, its rest coming in slices).
    const struct {
        const char *name;
        const char *file;
        QByteArray text;
        bool readOnly;
    } shapes[] = {
        {"cr_1mib", "carriage-returns.txt", QByteArray(1024 * 1024, '\r'), true},
        {"one_line_16mib", "one-line.txt",
         repeatedTo("abc def, ghi(jkl) = 12345; ", 16 * 1024 * 1024).leftJustified(16 * 1024 * 1024, 'x'), true},
        {"lines_16mib", "lines.txt",
         repeatedTo(QByteArray("abc def, ghi(jkl) = 12345; ").repeated(7) + '\n', 16 * 1024 * 1024), false},
    };
    double worstBlock = 0;
    for (auto _ : state) {
        for (const auto &shape : shapes) {
            const QString path = g_setup->home + QLatin1Char('/') + QLatin1String(shape.file);
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(shape.text) != shape.text.size())
                return fail(state, QStringLiteral("cannot write ") + path);
            out.close();
            BenchProgram program;
            QSet<unsigned long> before;
            if (const std::optional<QString> problem = startToHome(program, before))
                return fail(state, *problem);
            std::optional<BenchMainThread::Pinger> pinger;
            pinger.emplace(*before.begin());
            BenchMainThread::DisplayServerProbe server;
            QString problem;
            unsigned long window = 0;
            const std::optional<double> ms = pressUntil(
                program, path,
                [&](unsigned long w) {
                    const QPoint corner = g_setup->screen.origin(w);
                    if (!shape.readOnly)
                        return showsLine(corner + QPoint(0, kToolbarHeight), -1);
                    return g_setup->screen.countPixels(QRect(corner + QPoint(0, kToolbarHeight), QSize(700, 40)),
                                                       isNoticePixel)
                        >= 40;
                },
                &window, before, &problem);
            if (!ms)
                return fail(state, problem);
            // What was seen, under build/bench-shots/.
            const auto saveShot = [&](const char *when) {
                QDir().mkpath(QStringLiteral(TOBREL_BINARY_DIR "/bench-shots"));
                g_setup->screen.grab(g_setup->screen.frame(window))
                    .save(QStringLiteral(TOBREL_BINARY_DIR "/bench-shots/text-view-%1-%2.png")
                              .arg(QLatin1String(shape.name), QLatin1String(when)));
            };
            saveShot("shown");
            // Into the text, to its end, and one letter, as a user tries to edit it.
            clickToTheEnd(g_setup->screen.origin(window));
            pause(300);
            constexpr quint32 letterKeysym = 0x61;
            SyntheticKeystrokes::press(letterKeysym);
            SyntheticKeystrokes::release(letterKeysym);
            pause(2000);
            saveShot("typed");
            server.stop();
            pinger->stop();
            const double block = BenchMainThread::longestOwnWaitMs(*pinger, server);
            if (g_setup->screen.frame(window).isEmpty() || BenchProcess::residentMiB(QString::number(program.pid())) < 0)
                return fail(state, QStringLiteral("the panel or the program went away\n") + program.log().right(2000));
            std::fprintf(stderr, "%s: shown %.0f ms, main thread held %.0f ms, display server %.0f ms, load %.1f\n",
                         shape.name, *ms, block, server.longestMs(), loadAverage());
            state.counters[std::string("text_view_show_ms_") + shape.name] = *ms;
            state.counters[std::string("text_view_main_thread_max_block_ms_") + shape.name] = block;
            if (shape.readOnly)
                worstBlock = std::max(worstBlock, block);
            state.SetIterationTime(*ms / 1000.0);
            closeNewWindows(program, before);
        }
    }
    state.counters["text_view_main_thread_max_block_ms"] = worstBlock;
    state.counters["load_average"] = loadAverage();
}

// BM_PasteShortLines: an 8 MiB text by the hotkey, clicked, Ctrl+End, and 10 MB of short lines (about 290,000, what a
// log or a table is) pasted from another program's clipboard, as a user pastes one:
// paste_10mb_short_lines_main_thread_max_block_ms, the longest the main thread held up its answers from Ctrl+V until
// the paste was in (its slices taken, the Save button lit) and a second after; paste_10mb_short_lines_ms until then.
void BM_PasteShortLines(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !g_setup->screen.isOpen())
        return fail(state, QStringLiteral("needs the test desktop (tools/desktop-session)"));
    if (!g_setup->problem.isEmpty())
        return fail(state, g_setup->problem);
    const QString path = g_setup->home + QStringLiteral("/long.txt");
    QByteArray paste;
    for (int line = 0; paste.size() < 10 * 1024 * 1024; ++line)
        paste += "the pasted line " + QByteArray::number(line) + ", short\n";
    const QString pasteFile = g_setup->home + QStringLiteral("/paste.txt");
    for (const auto &[file, bytes] : {std::pair {path, repeatedTo(QByteArray("abc def, ghi(jkl) = 12345; ").repeated(7)
                                                                       + '\n', 8 * 1024 * 1024)},
                                      std::pair {pasteFile, paste}}) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return fail(state, QStringLiteral("cannot write ") + file);
    }
    for (auto _ : state) {
        BenchProgram program;
        QSet<unsigned long> before;
        if (const std::optional<QString> problem = startToHome(program, before))
            return fail(state, *problem);
        QString problem;
        unsigned long window = 0;
        if (!pressUntil(program, path,
                        [&](unsigned long w) { return showsLine(g_setup->screen.origin(w) + QPoint(0, kToolbarHeight), -1); },
                        &window, before, &problem))
            return fail(state, problem);
        clickToTheEnd(g_setup->screen.origin(window));
        constexpr quint32 vKeysym = 0x76;
        QProcess clipboard;
        clipboard.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                  QStringLiteral("clipboard"), QStringLiteral("-i"), pasteFile});
        if (!clipboard.waitForStarted())
            return fail(state, QStringLiteral("xclip did not start"));
        pause(1000);
        BenchMainThread::Pinger pinger(window);
        BenchMainThread::DisplayServerProbe server;
        QElapsedTimer clock;
        clock.start();
        SyntheticKeystrokes::press(controlKeysym);
        SyntheticKeystrokes::press(vKeysym);
        SyntheticKeystrokes::release(vKeysym);
        SyntheticKeystrokes::release(controlKeysym);
        // In once the view has taken its last slice: the panel then says how much it holds.
        const bool in = program.waitForLog(QStringLiteral("CodeTextView: a paste of"), 120000);
        const double ms = clock.elapsed();
        pause(1000);
        server.stop();
        pinger.stop();
        clipboard.kill();
        clipboard.waitForFinished();
        if (!in)
            return fail(state, QStringLiteral("the paste never came in\n") + program.log().right(2000));
        const double block = BenchMainThread::longestOwnWaitMs(pinger, server);
        const QString log = program.log();
        const qsizetype said = log.indexOf(QStringLiteral("CodeTextView: a paste of"));
        std::fprintf(stderr, "paste: in after %.0f ms, main thread held %.0f ms, display server %.0f ms, load %.1f (%s)\n",
                     ms, block, server.longestMs(), loadAverage(),
                     qPrintable(log.mid(said, log.indexOf(QLatin1Char('\n'), said) - said)));
        state.counters["paste_10mb_short_lines_ms"] = ms;
        state.counters["paste_10mb_short_lines_main_thread_max_block_ms"] = block;
        state.SetIterationTime(ms / 1000.0);
        closeNewWindows(program, before);
    }
    state.counters["load_average"] = loadAverage();
}

BENCHMARK(BM_CodeOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TextViewShapes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PasteShortLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Setup setup;
    setup.home = home.path();
    g_setup = &setup;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        // The test desktop's window manager binds Alt+Space to its window menu, as many desktops do.
        if (!DesktopTools::freeAltSpaceFromTheWindowManager())
            setup.problem = QStringLiteral("the window manager kept Alt+Space");
        if (setup.problem.isEmpty())
            setup.problem = setup.xterm.start(setup.home);
    }
    for (int i = 0; i < int(std::size(cases)); ++i)
        benchmark::RegisterBenchmark(
            (std::string("BM_ColourPeak/") + (cases[i].underLoad ? "under_load_" : "") + cases[i].name).c_str(),
            BM_ColourPeak)
            ->Arg(i)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::RegisterBenchmark("BM_OtherViewWait", BM_OtherViewWait)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
