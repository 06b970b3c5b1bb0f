// Find in a text the content panel shows, as a user finds: the text opened by the hotkey over an xterm in a fresh
// program, clicked, Ctrl+F, a word typed letter by letter. Runs inside the test desktop:
//   tools/desktop-session build/bench/bench_find
//
// Three texts: 2 MB in ordinary lines (shown editable, line by line), 16 MiB in ordinary lines (about 400,000 of
// them: shown read-only from its pieces) and 16 MiB on one line (read-only, from pieces). The word stands once, three
// quarters of the way in, and its letters nowhere else, so its first letter already finds it.
//
// find_main_thread_max_block_ms: the longest the program's main thread held up its answers over all three texts,
// from Ctrl+F until two seconds after the last letter (a _NET_WM_PING kept in flight to the panel, the display
// server's own busy spans taken out: BenchMainThread);
// find_first_match_ms_16mib: the worse of the two 16 MiB texts, from the first letter's key going down until the
// match shows selected on the screen (find_first_match_ms_<text> for each);
// find_memory_growth_mib_16mib: the worse of the two 16 MiB texts, the program's peak resident set while it
// searched above what it was just before Ctrl+F; find_memory_after_close_mib_<text>: its resident set 3 s after
// Escape closed the bar, above the same;
// load_average: the machine's one-minute load when the run ended.

#include "BenchHome.h"
#include "BenchMeasure.h"
#include "BenchProcess.h"
#include "BenchProgram.h"
#include "DesktopTools.h"
#include "Platform/SyntheticKeystrokes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>

// Last: the X headers define names Qt uses.
#include "BenchMainThread.h"
#include "BenchXterm.h"

namespace {

using namespace BenchMeasure;

// Letters none of the filler holds.
constexpr char kWord[] = "wyvz";
constexpr quint32 kControlKeysym = 0xffe3, kEscapeKeysym = 0xff1b, kFKeysym = 0x66;
// The content panel's toolbar, above its text.
constexpr int kToolbarHeight = 52;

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

QByteArray filled(const QByteArray &block, qsizetype bytes)
{
    QByteArray text;
    text.reserve(bytes);
    while (text.size() + block.size() <= bytes)
        text += block;
    return text.leftJustified(bytes, 'x');
}

// The word inserted three quarters of the way in, the text no longer than it was (16 MiB is the most shown whole).
QByteArray withWord(QByteArray text)
{
    const QByteArray word = QByteArray(" ") + kWord + ' ';
    text.insert(text.size() * 3 / 4, word);
    text.chop(word.size());
    return text;
}

// The code view's selection: the find bar selects the match it found.
bool isSelectionPixel(unsigned long pixel)
{
    const int r = int((pixel >> 16) & 0xff), g = int((pixel >> 8) & 0xff), b = int(pixel & 0xff);
    return std::abs(r - 0x37) <= 2 && std::abs(g - 0x3b) <= 2 && std::abs(b - 0x41) <= 2;
}

// Text of the code view, light on its dark ground.
bool isTextPixel(unsigned long pixel)
{
    return ((pixel >> 16) & 0xff) > 150 && ((pixel >> 8) & 0xff) > 150 && (pixel & 0xff) > 150;
}

void tap(quint32 keysym)
{
    SyntheticKeystrokes::press(keysym);
    SyntheticKeystrokes::release(keysym);
}

double peakSinceReset(const QString &pid)
{
    return BenchProcess::peakResidentMiB(pid);
}

bool resetPeak(const QString &pid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

void BM_FindByTheHotkey(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !g_setup->screen.isOpen())
        return fail(state, QStringLiteral("needs the test desktop (tools/desktop-session)"));
    if (!g_setup->problem.isEmpty())
        return fail(state, g_setup->problem);
    const struct {
        const char *name;
        const char *file;
        QByteArray text;
        bool large;
    } texts[] = {
        {"2mb", "notes.txt", withWord(filled("abc def, ghi(jkl) = 12345; abc def, ghi(jkl) = 12345;\n", 2000000)),
         false},
        {"lines_16mib", "lines.txt", withWord(filled("abc def, ghi(jkl) = 12345; abc def\n", 16 * 1024 * 1024)), true},
        {"one_line_16mib", "one-line.txt", withWord(filled("abc def, ghi(jkl) = 12345; ", 16 * 1024 * 1024)), true},
    };
    double worstBlock = 0, worstFirstMatch = 0, worstGrowth = 0;
    for (auto _ : state) {
        for (const auto &text : texts) {
            const QString path = g_setup->home + QLatin1Char('/') + QLatin1String(text.file);
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(text.text) != text.text.size())
                return fail(state, QStringLiteral("cannot write ") + path);
            out.close();
            BenchProgram program;
            if (!program.start())
                return fail(state, QStringLiteral("tobrel did not start"));
            if (!program.waitForLog(QStringLiteral("KeyboardMonitor: Tap run loop started"), 20000)
                || !program.waitForLog(QStringLiteral("showing the home window"), 20000))
                return fail(state, QStringLiteral("the program did not come up\n") + program.log().right(2000));
            pause(1500);
            const QSet<unsigned long> before = g_setup->screen.mappedOf(program.pid());
            unsigned long panel = 0;
            QString problem;
            const std::optional<double> shown = g_setup->xterm.pressHotkey(
                g_setup->screen, path,
                [&] {
                    for (const unsigned long window : g_setup->screen.mappedOf(program.pid())) {
                        if (before.contains(window) || g_setup->screen.frame(window).width() != 720)
                            continue;
                        panel = window;
                        const QPoint corner = g_setup->screen.origin(window);
                        return g_setup->screen.countPixels(QRect(corner + QPoint(0, kToolbarHeight), QSize(700, 60)),
                                                           isTextPixel)
                            > 100;
                    }
                    return false;
                },
                60000, &problem);
            if (!shown)
                return fail(state, QStringLiteral("the text did not show: ") + problem + QLatin1Char('\n')
                                       + program.log().right(2000));
            const QRect frame = g_setup->screen.frame(panel);
            const QRect textArea(frame.left(), frame.top() + kToolbarHeight, frame.width(), frame.height() - kToolbarHeight);
            // Into the text, as a user does before Ctrl+F; settled before the clock starts.
            BenchDesktop::run(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QString::number(frame.left() + 200),
                               QString::number(frame.top() + 200), QStringLiteral("click"), QStringLiteral("1")});
            pause(2000);
            const QString pid = QString::number(program.pid());
            const double base = BenchProcess::residentMiB(pid);
            if (!resetPeak(pid))
                return fail(state, QStringLiteral("cannot reset the program's peak"));
            BenchMainThread::Pinger pinger(panel);
            BenchMainThread::DisplayServerProbe server;
            SyntheticKeystrokes::press(kControlKeysym);
            tap(kFKeysym);
            SyntheticKeystrokes::release(kControlKeysym);
            pause(300);
            const Clock::time_point firstLetter = Clock::now();
            std::optional<double> firstMatch;
            for (const char letter : std::string(kWord)) {
                tap(quint32(letter));
                // A letter every 120 ms, as a quick typist; the match watched for meanwhile.
                spinUntil([&] {
                    if (!firstMatch && g_setup->screen.countPixels(textArea, isSelectionPixel) > 40)
                        firstMatch = msSince(firstLetter);
                    return false;
                }, 120);
            }
            spinUntil([&] {
                if (!firstMatch && g_setup->screen.countPixels(textArea, isSelectionPixel) > 40)
                    firstMatch = msSince(firstLetter);
                return firstMatch.has_value();
            }, 60000);
            pause(2000);
            pinger.stop();
            server.stop();
            const double block = BenchMainThread::longestOwnWaitMs(pinger, server);
            const double growth = peakSinceReset(pid) - base;
            QDir().mkpath(QStringLiteral(TOBREL_BINARY_DIR "/bench-shots"));
            g_setup->screen.grab(frame).save(
                QStringLiteral(TOBREL_BINARY_DIR "/bench-shots/find-%1.png").arg(QLatin1String(text.name)));
            tap(kEscapeKeysym);
            pause(3000);
            const double afterClose = BenchProcess::residentMiB(pid) - base;
            if (BenchProcess::residentMiB(pid) < 0)
                return fail(state, QStringLiteral("the program ended\n") + program.log().right(2000));
            std::fprintf(stderr, "%s: first match %.0f ms, main thread held %.0f ms, +%.0f MiB (%.0f after close), "
                                 "load %.1f\n",
                         text.name, firstMatch.value_or(-1), block, growth, afterClose, loadAverage());
            state.counters[std::string("find_first_match_ms_") + text.name] = firstMatch.value_or(-1);
            state.counters[std::string("find_main_thread_max_block_ms_") + text.name] = block;
            state.counters[std::string("find_memory_growth_mib_") + text.name] = growth;
            state.counters[std::string("find_memory_after_close_mib_") + text.name] = afterClose;
            worstBlock = std::max(worstBlock, block);
            if (text.large) {
                worstFirstMatch = std::max(worstFirstMatch, firstMatch.value_or(1e9));
                worstGrowth = std::max(worstGrowth, growth);
            }
            state.SetIterationTime(firstMatch.value_or(0) / 1000.0);
        }
    }
    state.counters["find_main_thread_max_block_ms"] = worstBlock;
    state.counters["find_first_match_ms_16mib"] = worstFirstMatch;
    state.counters["find_memory_growth_mib_16mib"] = worstGrowth;
    state.counters["load_average"] = loadAverage();
}

BENCHMARK(BM_FindByTheHotkey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
