// Time from the hotkey press to the selected text in hand, as the request road sees it: the key press (XTEST,
// like a real keyboard) → the monitor's activation → SelectedTextExtractor → the completion on the main thread.
// Needs a desktop session with accessibility on:
//   QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 tools/desktop-session build/bench_selection
// The hotkey is ⌥⇧Space: the session's window manager keeps Alt+Space for its window menu. The copied selection's
// window runs in a child process of this benchmark: the reader sends no Ctrl+C into its own process.
//
// BM_HugePrimarySelectionInProgram drives the real program (build/tobrel, a fresh home) from outside: a focused
// window of this benchmark owns PRIMARY with 12.6 million characters whose first line names a picture, and has no
// text a screen reader or Ctrl+C would give. It frees Alt+Space from the window manager and presses it, and reports
// selection_12mb_press_to_shown_ms (the key going down → the picture's pixels on the screen),
// selection_12mb_memory_above_idle_mib (the program's resident set once the press settled, minus before it) and three
// figures for the program's main thread, from the press until two seconds after the picture showed. A
// _NET_WM_PING to the program's window is kept in flight (Qt answers it on the main thread) and the display server is
// asked for a round trip again and again on a connection of its own:
// - selection_12mb_ping_max_wait_ms: the longest a ping went unanswered;
// - selection_12mb_display_server_max_block_ms (the anchor): the longest the display server took to answer a round
//   trip at all. While it copies a large property (a selection owner that hands over its 12 MB in one request, as
//   Qt's own clipboard does) no program on the desktop can answer anything;
// - selection_12mb_main_thread_max_block_ms: the longest ping wait once the spans in which the display server
//   itself was busy are taken out of it: the time the program's main thread held the answer up.

#include "App/KeyboardMonitor.h"
#include "App/SelectedTextExtractor.h"
#include "BenchMeasure.h"
#include "BenchProcess.h"
#include "BenchProgram.h"
#include "Core/ModifierFlags.h"
#include "Core/Preferences.h"
#include "DesktopTools.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SyntheticKeystrokes.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include <poll.h>

// Last: the X headers define names Qt uses.
#include "BenchMainThread.h"
#include "BenchScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace BenchMeasure;

constexpr quint32 kAltKeysym = 0xffe9;
constexpr quint32 kShiftKeysym = 0xffe1;
constexpr quint32 kSpaceKeysym = 0x20;
const QString kSelected = QStringLiteral("/tmp/pic one.png and https://example.com/a.jpg");

// Focused, without accessible text: the selection comes from PRIMARY (when it owns it) or from Ctrl+C.
class PlainView : public QWidget {
public:
    PlainView()
    {
        setFocusPolicy(Qt::StrongFocus);
        resize(320, 120);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Copy))
            QGuiApplication::clipboard()->setText(kSelected);
    }
};

struct Rig {
    KeyboardMonitor monitor;
    SelectedTextExtractor reader;
    QObject observer;
    int activations = 0;
    int deactivations = 0;
    std::optional<SelectionResult> result;
    bool answered = false;

    Rig()
    {
        auto &center = NotificationCenter::defaultCenter();
        center.addObserver(KeyboardMonitor::previewModeDidActivate, &observer, [this](const Notification &) {
            ++activations;
            reader.extractSelection(m_processId, [this](std::optional<SelectionResult> r) {
                result = std::move(r);
                answered = true;
            });
        });
        center.addObserver(KeyboardMonitor::previewModeDidDeactivate, &observer,
                           [this](const Notification &) { ++deactivations; });
        monitor.startMonitoring();
    }

    // One press while a window of `processId` has the focus: returns the seconds from the key press to the text, or a
    // negative number on failure.
    double pressOnce(qint32 processId)
    {
        m_processId = processId;
        answered = false;
        result.reset();
        const int released = deactivations;
        SyntheticKeystrokes::press(kAltKeysym);
        SyntheticKeystrokes::press(kShiftKeysym);
        const auto start = std::chrono::steady_clock::now();
        SyntheticKeystrokes::press(kSpaceKeysym);
        const bool ok = spinUntil([this] { return answered; }, 5000);
        const auto end = std::chrono::steady_clock::now();
        SyntheticKeystrokes::release(kSpaceKeysym);
        SyntheticKeystrokes::release(kShiftKeysym);
        SyntheticKeystrokes::release(kAltKeysym);
        spinUntil([&] { return deactivations > released; }, 2000);
        if (!ok || !result || result->text != kSelected)
            return -1;
        return std::chrono::duration<double>(end - start).count();
    }

private:
    qint32 m_processId = 0;
};

bool activate(QWidget &window)
{
    window.show();
    window.raise();
    window.activateWindow();
    return spinUntil([&] { return window.isActiveWindow(); }, 5000);
}

// The presses of one benchmark, with the focus in a window of `processId`.
void runPresses(benchmark::State &state, qint32 processId)
{
    Rig rig;
    for (auto _ : state) {
        const double seconds = rig.pressOnce(processId);
        if (seconds < 0) {
            state.SkipWithError("the selection was not read");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void runPresses(benchmark::State &state, QWidget &window)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !activate(window)) {
        state.SkipWithError("needs a desktop session (tools/desktop-session)");
        return;
    }
    runPresses(state, qint32(QCoreApplication::applicationPid()));
    window.hide();
}

void BM_HotkeyToAccessibleSelection(benchmark::State &state)
{
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("see ") + kSelected + QStringLiteral(" here"));
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(4);
    cursor.setPosition(4 + int(kSelected.size()), QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    runPresses(state, edit);
}

void BM_HotkeyToPrimarySelection(benchmark::State &state)
{
    PlainView view;
    QGuiApplication::clipboard()->setText(kSelected, QClipboard::Selection);
    runPresses(state, view);
}

constexpr const char *kCopySourceArgument = "--copy-source";

// The window the copy is sent to runs in a process of its own: the reader never types into a window of the process
// it runs in (the program would act on its own keys), so a window of this benchmark would never be asked to copy.
// Run with kCopySourceArgument, this benchmark shows a PlainView, says "ready" once it has the focus, and serves
// Ctrl+C until it is ended.
int runCopySource(int argc, char **argv)
{
    QApplication app(argc, argv);
    PlainView view;
    if (!activate(view))
        return 1;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}

void BM_HotkeyToCopiedSelection(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a desktop session (tools/desktop-session)");
        return;
    }
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's clipboard"));
    QProcess source;
    source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    source.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kCopySourceArgument)});
    if (!spinUntil([&] { return source.canReadLine() || source.state() == QProcess::NotRunning; }, 10000) ||
        !source.readLine().startsWith("ready")) {
        state.SkipWithError("the window to copy from did not get the focus");
        return;
    }
    runPresses(state, qint32(source.processId()));
    source.terminate();
    source.waitForFinished(5000);
}

BENCHMARK(BM_HotkeyToAccessibleSelection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_HotkeyToPrimarySelection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_HotkeyToCopiedSelection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// ---- The real program and a 12.6 M-character selection held only in PRIMARY ----

// A flat, warm picture no window of the program paints on its own.
bool isPicturePixel(unsigned long pixel)
{
    const int r = int((pixel >> 16) & 0xff), g = int((pixel >> 8) & 0xff), b = int(pixel & 0xff);
    return r >= 200 && g <= 150 && b <= 170 && r - g >= 90;
}

QString makePicture(const QString &folder)
{
    const QString path = folder + QStringLiteral("/huge-selection-picture.png");
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(qRgb(236, 40, 60));
    return image.save(path, "PNG") ? path : QString();
}

// 12.6 million characters: the picture's path on the first line, then log lines naming missing files, prose and
// addresses, as a long pasted log or listing holds them.
QString hugeText(const QString &picture)
{
    QString text = picture + QLatin1Char('\n');
    text.reserve(12'700'000);
    QRandomGenerator random(53);
    int line = 0;
    while (text.size() < 12'600'000) {
        const quint32 n = random.bounded(1'000'000u);
        switch (line++ % 4) {
        case 0:
            text += QStringLiteral("2024-05-%1 12:%2:07 worker[%3] wrote /var/tmp/run-%4/output-%3.log in %2 ms\n")
                        .arg(1 + n % 28).arg(n % 60).arg(n).arg(n % 977);
            break;
        case 1:
            text += QStringLiteral("The quick brown fox jumps over the lazy dog while the meeting notes are written "
                                   "down for everyone, item %1 of the list.\n").arg(n);
            break;
        case 2:
            text += QStringLiteral("see https://example.org/articles/%1/page and the mirror at http://mirror.example."
                                   "net/%1\n").arg(n);
            break;
        default:
            text += QStringLiteral("    at module.function_%1 (src/library/file_%1.c:%2)\n").arg(n).arg(n % 900);
            break;
        }
    }
    return text;
}

using BenchMainThread::DisplayServerProbe;
using BenchMainThread::ownWaitMs;
using BenchMainThread::Pinger;
using BenchMainThread::Span;

// Focused, owns PRIMARY, and gives nothing to a screen reader or to Ctrl+C.
class SilentView : public QWidget {
public:
    SilentView()
    {
        setFocusPolicy(Qt::StrongFocus);
        setWindowTitle(QStringLiteral("huge selection owner"));
        setGeometry(40, 640, 320, 100);
    }
};

// 64 KiB naming 100 pictures (copies of the first), with words between them, as a pasted listing of a photo folder
// holds them: the inspector takes the first ones.
QString hundredPictures(const QString &picture)
{
    QString text;
    for (int i = 1; i <= 100; ++i) {
        const QString copy = QFileInfo(picture).absolutePath() + QStringLiteral("/picture-%1.png").arg(i, 3, 10, QLatin1Char('0'));
        QFile::copy(picture, copy);
        text += copy + QStringLiteral(" was taken at the harbour on the morning of the fair\n");
    }
    while (text.size() < 64 * 1024 - 80)
        text += QStringLiteral("and the notes go on about the light, the boats and the people on the quay.\n");
    return text.left(64 * 1024);
}

// state.range(0): 1 for the 12.6 M characters; 0 for their first 64 Ki characters (cut at a line break), which hold
// the same first items: what the windows showing them cost, without the long text; 2 for 64 KiB naming 100 pictures
// (selection_64kib_first_press_main_thread_max_block_ms: the longest block of any iteration's press, each the first
// press of a fresh program).
void BM_HugePrimarySelectionInProgram(benchmark::State &state)
{
    const bool huge = state.range(0) == 1;
    const bool hundred = state.range(0) == 2;
    BenchScreen screen;
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !screen.isOpen()) {
        state.SkipWithError("needs the test desktop (tools/desktop-session)");
        return;
    }
    // The program's default hotkey, which the test desktop's window manager binds to its window menu.
    if (!DesktopTools::freeAltSpaceFromTheWindowManager()) {
        state.SkipWithError("the window manager kept Alt+Space");
        return;
    }
    QTemporaryDir folder;
    const QString picture = makePicture(folder.path());
    QString text = hundred ? hundredPictures(picture) : hugeText(picture);
    if (!huge && !hundred)
        text.truncate(text.lastIndexOf(QLatin1Char('\n'), 64 * 1024) + 1);
    QList<double> shownMs, blockMs, pingMs, serverMs, memoryMiB;
    for (auto _ : state) {
        BenchProgram program;
        if (!program.start()) {
            state.SkipWithError("tobrel did not start");
            return;
        }
        // Idle: the hotkey armed and the media windows' background load finished.
        if (!program.waitForLog(QStringLiteral("KeyboardMonitor: Tap run loop started"), 20000) ||
            !program.waitForLog(QStringLiteral("MediaWindowsModule: first-use work done off screen"), 40000)) {
            state.SkipWithError(("the program did not settle\n" + program.log().right(2000)).toStdString().c_str());
            return;
        }
        pause(1500);
        const QList<unsigned long> ours = screen.mappedOf(program.pid()).values();
        SilentView view;
        if (!activate(view)) {
            state.SkipWithError("the selection's window did not get the focus");
            return;
        }
        QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
        pause(500);
        const double idle = BenchProcess::residentMiB(QString::number(program.pid()));
        const QSet<unsigned long> before = screen.mappedOf(program.pid());
        std::optional<Pinger> pinger;
        if (!ours.isEmpty())
            pinger.emplace(ours.first());
        DisplayServerProbe server;
        SyntheticKeystrokes::press(kAltKeysym);
        const Clock::time_point start = Clock::now();
        SyntheticKeystrokes::press(kSpaceKeysym);
        bool released = false;
        std::optional<unsigned long> shown;
        const bool painted = spinUntil(
            [&] {
                if (!released && msSince(start) > 80) {
                    SyntheticKeystrokes::release(kSpaceKeysym);
                    SyntheticKeystrokes::release(kAltKeysym);
                    released = true;
                }
                for (const unsigned long window : screen.mappedOf(program.pid()))
                    if (!before.contains(window) && screen.showsPicture(window, isPicturePixel)) {
                        shown = window;
                        return true;
                    }
                return false;
            },
            30000);
        const double ms = msSince(start);
        if (!released) {
            SyntheticKeystrokes::release(kSpaceKeysym);
            SyntheticKeystrokes::release(kAltKeysym);
        }
        if (!painted) {
            state.SkipWithError(("the picture was not seen on the screen\n" + program.log().right(3000))
                                    .toStdString()
                                    .c_str());
            return;
        }
        pause(2000);
        server.stop();
        double block = -1, ping = -1;
        std::optional<Span> longestWait;
        if (pinger) {
            pinger->stop();
            ping = pinger->longestMs();
            for (const Span &wait : pinger->spans()) {
                const double own = ownWaitMs(wait, server.spans());
                if (own > block) {
                    block = own;
                    longestWait = wait;
                }
            }
        }
        shownMs.append(ms);
        blockMs.append(block);
        pingMs.append(ping);
        serverMs.append(server.longestMs());
        memoryMiB.append(BenchProcess::residentMiB(QString::number(program.pid())) - idle);
        state.SetIterationTime(ms / 1000.0);
        // The program's own timings beside ours, for finding where a press's time goes.
        if (qEnvironmentVariableIsSet("TOBREL_BENCH_PROGRAM_LOG")) {
            // The longest wait on the monotonic clock (the clock of `perf record -k mono`), to find in a profile.
            const auto seconds = [](Clock::time_point at) {
                return std::chrono::duration<double>(at.time_since_epoch()).count();
            };
            qInfo().noquote() << "block" << block << "ms, ping" << ping << "ms, display server" << server.longestMs()
                              << "ms, longest wait"
                              << (longestWait ? QString::asprintf("%.4f-%.4f s", seconds(longestWait->first),
                                                                  seconds(longestWait->second))
                                              : QStringLiteral("none"))
                              << "\n" << program.log();
        }
        screen.close(*shown);
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
        view.hide();
        pause(300);
    }
    const auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? -1.0 : values[values.size() / 2];
    };
    if (hundred) {
        state.counters["selection_64kib_first_press_main_thread_max_block_ms"] =
            *std::max_element(blockMs.begin(), blockMs.end());
        state.counters["selection_64kib_first_press_main_thread_median_block_ms"] = median(blockMs);
        state.counters["selection_64kib_100_pictures_press_to_shown_ms"] = median(shownMs);
        state.counters["selection_64kib_100_pictures_memory_above_idle_mib"] = median(memoryMiB);
        QFile loadAverage(QStringLiteral("/proc/loadavg"));
        if (loadAverage.open(QIODevice::ReadOnly))
            state.counters["load_after"] = loadAverage.readAll().split(' ').value(0).toDouble();
        return;
    }
    const std::string size = huge ? "12mb" : "64kib";
    state.counters["selection_" + size + "_press_to_shown_ms"] = median(shownMs);
    state.counters["selection_" + size + "_main_thread_max_block_ms"] = median(blockMs);
    state.counters["selection_" + size + "_ping_max_wait_ms"] = median(pingMs);
    state.counters["selection_" + size + "_display_server_max_block_ms"] = median(serverMs);
    state.counters["selection_" + size + "_memory_above_idle_mib"] = median(memoryMiB);
}

BENCHMARK(BM_HugePrimarySelectionInProgram)
    ->ArgName("huge")
    ->Arg(1)
    ->Arg(0)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kCopySourceArgument) == 0)
        return runCopySource(argc, argv);
    // Settings written here go to a throw-away home, never the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Preferences::shared().setActivationMode(Preferences::ActivationMode::custom);
    Preferences::shared().setCustomHotkeyModifiers(ModifierFlag::option | ModifierFlag::shift);
    Preferences::shared().setCustomHotkeyKeyCode(VirtualKey::space);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
