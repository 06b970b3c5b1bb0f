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
//
// BM_FindKeystrokePaint: how soon each letter typed into the find field shows in it, beside `stress-ng --cpu 8`, for
// a 2 KB text, the 16 MiB in ordinary lines (from its pieces) and a 16 MiB text of long lines, shown editable and
// edited once before the find. The word's letters go 150 ms apart; each one's time runs from its key going down until
// the field's text on the screen has grown by it. find_keystroke_paint_ms_<text>: the worst letter;
// find_keystroke_paint_ms_16mib: the worse of the two 16 MiB texts; find_keystroke_paint_ratio_16mib: that over
// the 2 KB text's figure in the same run.
//
// BM_FindPaste: 10 MB pasted (Ctrl+V from the clipboard) at the end of an 8 MB text shown editable, once with the
// find bar open on a word and once without, each in a fresh program. find_paste_main_thread_ms_bar_open /
// _bar_closed: the longest the main thread held up its answers from Ctrl+V until two seconds after the pasted text's
// end shows; find_paste_memory_growth_mib_bar_open / _bar_closed: the peak resident set above what it was before.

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
#include <QHash>
#include <QImage>
#include <QProcess>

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
// Letters none of the filler holds, typed one by one.
constexpr char kTypedWord[] = "wyvzqumn";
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

// The word (a space each side) inserted three quarters of the way in, the text no longer than it was (16 MiB is the
// most shown whole).
QByteArray withWord(QByteArray text, const char *word = kWord)
{
    const QByteArray spaced = QByteArray(" ") + word + ' ';
    text.insert(text.size() * 3 / 4, spaced);
    text.chop(spaced.size());
    return text;
}

// The match the find bar moved to, in the code view: marked in the warm cue colour.
bool isSelectionPixel(unsigned long pixel)
{
    const int r = int((pixel >> 16) & 0xff), g = int((pixel >> 8) & 0xff), b = int(pixel & 0xff);
    return std::abs(r - 232) <= 3 && std::abs(g - 168) <= 3 && std::abs(b - 124) <= 3;
}

// The find bar's own background, and the field's text, light on its dark ground.
bool isFindBarPixel(QRgb pixel)
{
    return qRed(pixel) == 30 && qGreen(pixel) == 31 && qBlue(pixel) == 35;
}

bool isFieldInk(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) > 150 && qBlue(pixel) > 150;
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

void tapWithControl(quint32 keysym)
{
    SyntheticKeystrokes::press(kControlKeysym);
    tap(keysym);
    SyntheticKeystrokes::release(kControlKeysym);
}

// A click at `at` inside a window's frame.
void clickAt(const QRect &frame, const QPoint &at)
{
    BenchDesktop::run(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(frame.left() + at.x()),
                       QString::number(frame.top() + at.y()), QStringLiteral("click"), QStringLiteral("1")});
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

bool writeText(const QString &path, const QByteArray &text)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
}

// Writes `text` as `file` in the home, starts the program and opens the file in the content panel by the hotkey over
// the xterm; the panel's window, once its text shows. Says what went wrong, if anything.
QString openByTheHotkey(BenchProgram &program, const QString &file, const QByteArray &text, unsigned long &panel)
{
    const QString path = g_setup->home + QLatin1Char('/') + file;
    if (!writeText(path, text))
        return QStringLiteral("cannot write ") + path;
    if (const std::optional<QString> problem = program.startToHome())
        return *problem;
    const QSet<unsigned long> before = g_setup->screen.mappedOf(program.pid());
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
        return QStringLiteral("the text did not show: ") + problem + QLatin1Char('\n') + program.log().right(2000);
    return {};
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
            BenchProgram program;
            unsigned long panel = 0;
            if (const QString problem = openByTheHotkey(program, QLatin1String(text.file), text.text, panel);
                !problem.isEmpty())
                return fail(state, problem);
            const QRect frame = g_setup->screen.frame(panel);
            const QRect textArea(frame.left(), frame.top() + kToolbarHeight, frame.width(), frame.height() - kToolbarHeight);
            // Into the text, as a user does before Ctrl+F; settled before the clock starts.
            clickAt(frame, QPoint(200, 200));
            pause(2000);
            const QString pid = QString::number(program.pid());
            const double base = BenchProcess::residentMiB(pid);
            if (!resetPeak(pid))
                return fail(state, QStringLiteral("cannot reset the program's peak"));
            BenchMainThread::Pinger pinger(panel);
            BenchMainThread::DisplayServerProbe server;
            tapWithControl(kFKeysym);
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

// Where the typed text of the find field ends on the screen: its last light column; -1 with no text. A letter's
// thin upright strokes may light only one column, or none fully where the stroke falls between two, so a letter is
// not told by a run of columns; the caret, one column a pixel or two past the text, blinks: a letter typed counts once
// the end has moved further than the caret can (letterStepPx).
int fieldTextEnd(const QRect &field)
{
    const QImage picture = g_setup->screen.grab(field);
    int end = -1;
    for (int x = 0; x < picture.width(); ++x) {
        for (int y = 0; y < picture.height(); ++y) {
            if (isFieldInk(picture.pixel(x, y))) {
                end = x;
                break;
            }
        }
    }
    return end;
}

// The least a letter of the typed word moves the field's text end by (each is wider than that); the caret's blink
// moves it by less.
constexpr int letterStepPx = 4;

void BM_FindKeystrokePaint(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !g_setup->screen.isOpen())
        return fail(state, QStringLiteral("needs the test desktop (tools/desktop-session)"));
    if (!g_setup->problem.isEmpty())
        return fail(state, g_setup->problem);
    const struct {
        const char *name;
        const char *file;
        QByteArray text;
        bool editFirst;
    } texts[] = {
        {"2kb", "short.txt", withWord(filled("abc def, ghi(jkl) = 12345; abc def\n", 2000), kTypedWord), false},
        {"lines_16mib", "lines.txt", withWord(filled("abc def, ghi(jkl) = 12345; abc def\n", 16 * 1024 * 1024), kTypedWord),
         false},
        // About 80,000 lines of 200 characters: shown line by line, editable.
        {"edited_16mib", "long-lines.txt",
         withWord(filled(QByteArray("abc def, ghi(jkl) = 12345; ").repeated(7) + "abc\n", 16 * 1024 * 1024), kTypedWord),
         true},
    };
    BenchProcess::Stress stress;
    if (!stress.start(8))
        return fail(state, QStringLiteral("stress-ng did not start"));
    QHash<QString, double> worst;
    for (auto _ : state) {
        for (const auto &text : texts) {
            BenchProgram program;
            unsigned long panel = 0;
            if (const QString problem = openByTheHotkey(program, QLatin1String(text.file), text.text, panel);
                !problem.isEmpty())
                return fail(state, problem);
            const QRect frame = g_setup->screen.frame(panel);
            clickAt(frame, QPoint(200, 200));
            pause(2000);
            if (text.editFirst) {
                tap(quint32('k'));
                pause(2000);
            }
            tapWithControl(kFKeysym);
            // The bar: the first row of a band of its own background below the toolbar (and the notice above a text
            // shown read-only), read from one picture of the column, and read alike twice: the bar opening moves the
            // text down, and a picture taken meanwhile may hold the bar's colour further down for a moment.
            const auto readBarTop = [&]() -> std::optional<int> {
                const QRect column(frame.left() + 4, frame.top() + kToolbarHeight, 1, 110);
                const QImage picture = g_setup->screen.grab(column);
                for (int y = 0, band = 0; y < picture.height(); ++y) {
                    band = isFindBarPixel(picture.pixel(0, y)) ? band + 1 : 0;
                    if (band == 6)
                        return column.top() + y - 5;
                }
                return std::nullopt;
            };
            std::optional<int> barTop;
            spinUntil([&] {
                const std::optional<int> first = readBarTop();
                if (!first)
                    return false;
                pause(250);
                if (readBarTop() != first)
                    return false;
                barTop = first;
                return true;
            }, 30000);
            if (!barTop)
                return fail(state, QStringLiteral("the find bar did not open\n") + program.log().right(2000));
            pause(1000);
            const QRect field(frame.left() + 14, *barTop + 8, 360, 18);
            double worstLetter = 0;
            for (const char letter : std::string(kTypedWord)) {
                const int before = fieldTextEnd(field);
                const Clock::time_point down = Clock::now();
                tap(quint32(letter));
                if (!spinUntil([&] { return fieldTextEnd(field) >= before + letterStepPx; }, 30000)) {
                    QDir().mkpath(QStringLiteral(TOBREL_BINARY_DIR "/bench-shots"));
                    g_setup->screen.grab(frame).save(QStringLiteral(TOBREL_BINARY_DIR "/bench-shots/find-typed-%1.png")
                                                         .arg(QLatin1String(text.name)));
                    return fail(state, QStringLiteral("a letter never showed in the find field of the %1 text (the "
                                                      "focus in %2, the panel %3; letter %5, end %6 then %7, bar %8)\n%4")
                                           .arg(QLatin1String(text.name),
                                                BenchDesktop::run(QStringLiteral("xdotool"),
                                                                  {QStringLiteral("getwindowfocus")})
                                                    .value_or(QString())
                                                    .trimmed(),
                                                QString::number(panel), program.log().right(3000))
                                           .arg(QChar::fromLatin1(letter)).arg(before).arg(fieldTextEnd(field))
                                           .arg(*barTop - frame.top()));
                }
                worstLetter = std::max(worstLetter, msSince(down));
                spinUntil([&] { return msSince(down) >= 150; }, 150);
            }
            QDir().mkpath(QStringLiteral(TOBREL_BINARY_DIR "/bench-shots"));
            g_setup->screen.grab(frame).save(
                QStringLiteral(TOBREL_BINARY_DIR "/bench-shots/find-typed-%1.png").arg(QLatin1String(text.name)));
            if (BenchProcess::residentMiB(QString::number(program.pid())) < 0)
                return fail(state, QStringLiteral("the program ended\n") + program.log().right(2000));
            std::fprintf(stderr, "%s: the slowest letter showed %.0f ms after its key, load %.1f\n", text.name,
                         worstLetter, loadAverage());
            worst[QLatin1String(text.name)] = worstLetter;
            state.counters[std::string("find_keystroke_paint_ms_") + text.name] = worstLetter;
            state.SetIterationTime(worstLetter / 1000.0);
        }
    }
    const double large = std::max(worst.value(QStringLiteral("lines_16mib")), worst.value(QStringLiteral("edited_16mib")));
    state.counters["find_keystroke_paint_ms_16mib"] = large;
    state.counters["find_keystroke_paint_ratio_16mib"] = large / std::max(1.0, worst.value(QStringLiteral("2kb")));
    state.counters["load_average"] = loadAverage();
}

BENCHMARK(BM_FindKeystrokePaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FindPaste(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !g_setup->screen.isOpen())
        return fail(state, QStringLiteral("needs the test desktop (tools/desktop-session)"));
    if (!g_setup->problem.isEmpty())
        return fail(state, g_setup->problem);
    const QByteArray line = QByteArray("abc def, ghi(jkl) = 12345; ").repeated(4) + "abc\n";
    const QByteArray text = withWord(filled(line, 8 * 1000 * 1000));
    // The pasted text ends on a line of its own, to be seen at the end of the view.
    const QByteArray pasted = filled(line, 10 * 1000 * 1000 - 64) + "\nthe pasted text ends here\n";
    const QString clipboardFile = g_setup->home + QStringLiteral("/pasted.txt");
    if (!writeText(clipboardFile, pasted))
        return fail(state, QStringLiteral("cannot write the pasted text"));
    for (auto _ : state) {
        for (const bool barOpen : {true, false}) {
            BenchProgram program;
            unsigned long panel = 0;
            if (const QString problem = openByTheHotkey(program, QStringLiteral("paste-into.txt"), text, panel);
                !problem.isEmpty())
                return fail(state, problem);
            const QRect frame = g_setup->screen.frame(panel);
            // The clipboard is the xclip's, serving the pasted text for as long as it is asked for.
            QProcess clipboard;
            clipboard.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                      QStringLiteral("-loops"), QStringLiteral("1"), clipboardFile});
            clickAt(frame, QPoint(200, 200));
            pause(2000);
            if (barOpen) {
                tapWithControl(kFKeysym);
                pause(300);
                for (const char letter : std::string(kWord)) {
                    tap(quint32(letter));
                    pause(120);
                }
                pause(1500);
                // Back into the text, the bar left open.
                clickAt(frame, QPoint(200, 300));
                pause(1000);
            }
            constexpr quint32 kEndKeysym = 0xff57, kVKeysym = 0x76;
            tapWithControl(kEndKeysym);
            pause(1000);
            const QString pid = QString::number(program.pid());
            const double base = BenchProcess::residentMiB(pid);
            if (!resetPeak(pid))
                return fail(state, QStringLiteral("cannot reset the program's peak"));
            BenchMainThread::Pinger pinger(panel);
            BenchMainThread::DisplayServerProbe server;
            const Clock::time_point pressed = Clock::now();
            tapWithControl(kVKeysym);
            // The end of the pasted text on the screen: the view follows the caret there.
            const QRect textArea(frame.left(), frame.top() + kToolbarHeight, frame.width(), frame.height() - kToolbarHeight);
            const int before = g_setup->screen.countPixels(textArea, isTextPixel);
            const bool ended = spinUntil([&] {
                return msSince(pressed) > 1000 && clipboard.state() == QProcess::NotRunning
                    && std::abs(g_setup->screen.countPixels(textArea, isTextPixel) - before) > 200;
            }, 120000);
            const double pasteMs = msSince(pressed);
            pause(2000);
            pinger.stop();
            server.stop();
            const double block = BenchMainThread::longestOwnWaitMs(pinger, server);
            const double growth = peakSinceReset(pid) - base;
            QDir().mkpath(QStringLiteral(TOBREL_BINARY_DIR "/bench-shots"));
            const QString name = barOpen ? QStringLiteral("bar_open") : QStringLiteral("bar_closed");
            g_setup->screen.grab(frame).save(QStringLiteral(TOBREL_BINARY_DIR "/bench-shots/find-paste-%1.png").arg(name));
            if (!ended || BenchProcess::residentMiB(pid) < 0)
                return fail(state, QStringLiteral("the paste did not show (%1)\n").arg(name) + program.log().right(2000));
            std::fprintf(stderr, "paste, %s: shown after %.0f ms, main thread held %.0f ms, +%.0f MiB, load %.1f\n",
                         qPrintable(name), pasteMs, block, growth, loadAverage());
            state.counters["find_paste_main_thread_ms_" + name.toStdString()] = block;
            state.counters["find_paste_memory_growth_mib_" + name.toStdString()] = growth;
            state.SetIterationTime(pasteMs / 1000.0);
        }
    }
    state.counters["load_average"] = loadAverage();
}

BENCHMARK(BM_FindPaste)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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
