// What the program holds over a user's session and gives back after it, measured from outside on the real program
// (the build's tobrel, a fresh home) driven by the default hotkey (Alt+Space, XTEST) over an xterm whose selected
// line names what to open. Runs inside the test desktop:
//   tools/desktop-session build/bench/bench_session_memory
//
// BM_SessionMemory: one launch, then a session as a user has one: fifteen pictures (thirteen of 12 megapixels and
// two of 50), three videos, two videos compared, a 20 MB text and five markdown pages, each pressed for, given a few
// seconds and closed as its close button does; then every window of the program closed (the home window too).
// - session_peak_mib: the program's peak resident set over the session (VmHWM);
// - closed_after_30s_program_mib: the program's resident set 30 s after its last window closed;
// - closed_after_30s_web_mib: its web processes' proportional share (Pss, so pages they share count once) then,
//   all together; 0 when none is left;
// - closed_after_30s_tree_mib: the program and every process below it (resident sets, summed).
// BM_RepeatedPress: a fresh launch; the same 64 KiB selection of 100 picture paths (3 megapixels each), held in
// PRIMARY by a focused window of this benchmark (too long for the xterm's screen), pressed four times, each press's
// window closed after 12 s and the tree read once the program has been quiet 8 s: repeat_press_growth_mib is the
// process tree's resident set after the fourth press less after the first (press_<n>_tree_mib each).
// TOBREL_BENCH_PROGRAM names another build's tobrel (BenchProgram), for a before-and-after in one session.
// The machine's load average (1 min) is read before and after (load_before, load_after): the machine may be shared.

#include "BenchHome.h"
#include "BenchMeasure.h"
#include "BenchPictures.h"
#include "BenchProcess.h"
#include "BenchProgram.h"
#include "DesktopTools.h"

#include "Platform/SyntheticKeystrokes.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

// Last: the X headers define names Qt uses.
#include "BenchXterm.h"

namespace {

using namespace BenchMeasure;

struct Fixtures {
    QStringList pictures;      // fifteen: two of 50 megapixels among them
    QStringList videos;        // three
    QString compared;          // two videos on one line
    QString longText;          // 20 MB
    QStringList markdown;      // five
    QString hundredPictures;   // 64 KiB naming 100 pictures
};

struct Setup {
    BenchScreen screen;
    BenchXterm xterm;
    Fixtures files;
    QString problem;
};

Setup *g_setup = nullptr;

QString writePicture(const QString &path, const QSize &size)
{
    return BenchPictures::photo(size).save(path, "JPEG", 88) ? path : QString();
}

QString makeVideo(const QString &path, const QString &source)
{
    const int code = QProcess::execute(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"), source + QStringLiteral("=size=1280x720:rate=30:duration=8"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
    return code == 0 ? path : QString();
}

QString makeFixtures(const QString &folder, Fixtures *files)
{
    QDir().mkpath(folder + QStringLiteral("/Pictures"));
    QDir().mkpath(folder + QStringLiteral("/Documents"));
    QDir().mkpath(folder + QStringLiteral("/Videos"));
    // Pictures of one content under many names: the program keys what it holds by the path.
    const QString twelve = writePicture(folder + QStringLiteral("/Pictures/photo-00.jpg"), QSize(4000, 3000));
    const QString fifty = writePicture(folder + QStringLiteral("/Pictures/large-00.jpg"), QSize(8160, 6120));
    if (twelve.isEmpty() || fifty.isEmpty())
        return QStringLiteral("the pictures could not be written");
    for (int i = 0; i < 15; ++i) {
        const bool large = i == 4 || i == 9;
        const QString path = folder + QStringLiteral("/Pictures/%1-%2.jpg")
                                          .arg(large ? QStringLiteral("large") : QStringLiteral("photo"))
                                          .arg(i + 1, 2, 10, QLatin1Char('0'));
        QFile::copy(large ? fifty : twelve, path);
        files->pictures.append(path);
    }
    for (const QString &source : {QStringLiteral("testsrc"), QStringLiteral("testsrc2"), QStringLiteral("smptebars")}) {
        const QString video = makeVideo(folder + QStringLiteral("/Videos/%1.mp4").arg(source), source);
        if (video.isEmpty())
            return QStringLiteral("ffmpeg could not make the videos");
        files->videos.append(video);
    }
    files->compared = files->videos[0] + QLatin1Char(' ') + files->videos[1];
    {
        files->longText = folder + QStringLiteral("/Documents/long.txt");
        QFile text(files->longText);
        text.open(QIODevice::WriteOnly);
        for (int line = 0; text.size() < 20 * 1000 * 1000; ++line)
            text.write("Line " + QByteArray::number(line) +
                       ": the quick brown fox jumps over the lazy dog while the notes are written down.\n");
    }
    for (int page = 0; page < 5; ++page) {
        const QString path = folder + QStringLiteral("/Documents/notes-%1.md").arg(page + 1);
        QFile markdown(path);
        markdown.open(QIODevice::WriteOnly);
        markdown.write("# Notes " + QByteArray::number(page + 1) + "\n\n");
        for (int i = 0; i < 60 * (page + 1); ++i)
            markdown.write("## Part " + QByteArray::number(i) + "\n\nSome *emphasis*, `code` and a "
                           "[link](https://example.com/).\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                           "```\nlet x = 1;\n```\n\n");
        files->markdown.append(path);
    }
    // 100 pictures of 3 megapixels, named on one line with words between them, to 64 KiB.
    const QString small = writePicture(folder + QStringLiteral("/Pictures/shot-000.jpg"), QSize(2000, 1500));
    if (small.isEmpty())
        return QStringLiteral("the pictures could not be written");
    QString selection;
    for (int i = 1; i <= 100; ++i) {
        const QString path = folder + QStringLiteral("/Pictures/shot-%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        QFile::copy(small, path);
        selection += path + QStringLiteral(" was taken at the harbour on the morning of the fair; ");
    }
    while (selection.size() < 64 * 1024 - 80)
        selection += QStringLiteral("and the notes go on about the light, the boats and the people on the quay. ");
    files->hundredPictures = selection.left(64 * 1024);
    return QString();
}

// Closes every window of the program mapped since `before` (what a press opened), and waits until they are gone.
bool closeWindowsSince(const BenchProgram &program, const QSet<unsigned long> &before, const QString &press,
                       QString *problem)
{
    BenchScreen &screen = g_setup->screen;
    const bool closed = spinUntil(
        [&] {
            const QSet<unsigned long> opened = screen.mappedOf(program.pid()) - before;
            for (const unsigned long window : opened)
                screen.close(window);
            if (!opened.isEmpty())
                pause(300);
            return opened.isEmpty();
        },
        15000);
    if (!closed)
        *problem = QStringLiteral("a window did not close after ") + press;
    pause(500);
    return closed;
}

// One press over the xterm showing `line`: waits until a window of the program that was not mapped before maps,
// gives it `settleMs` to load, then closes every window the press brought up. False (with `problem`) when no window
// came up or one would not close.
bool pressAndClose(const BenchProgram &program, const QString &line, int settleMs, QString *problem)
{
    BenchScreen &screen = g_setup->screen;
    const QSet<unsigned long> before = screen.mappedOf(program.pid());
    const std::optional<double> ms = g_setup->xterm.pressHotkey(
        screen, line, [&] { return !(screen.mappedOf(program.pid()) - before).isEmpty(); }, 60000, problem);
    if (!ms) {
        if (problem->isEmpty())
            *problem = QStringLiteral("no window came up for ") + line.left(200) + QLatin1Char('\n') +
                       program.log().right(2500);
        return false;
    }
    pause(settleMs);
    return closeWindowsSince(program, before, line.left(200), problem);
}

// A window of this benchmark that owns PRIMARY and has the focus, as the window a user selected in would: a
// selection too long for the xterm's screen.
class SelectionOwner : public QWidget {
public:
    SelectionOwner()
    {
        setFocusPolicy(Qt::StrongFocus);
        setWindowTitle(QStringLiteral("selection owner"));
        setGeometry(40, 640, 320, 100);
    }
};

// One press of the default hotkey with `owner` focused and holding `text` in PRIMARY; then as pressAndClose.
bool pressOwnSelectionAndClose(const BenchProgram &program, SelectionOwner &owner, const QString &text, int settleMs,
                               QString *problem)
{
    constexpr quint32 altKeysym = 0xffe9;
    constexpr quint32 spaceKeysym = 0x20;
    BenchScreen &screen = g_setup->screen;
    const bool focused = spinUntil(
        [&] {
            owner.show();
            owner.raise();
            owner.activateWindow();
            pause(100);
            return owner.isActiveWindow();
        },
        10000);
    if (!focused) {
        *problem = QStringLiteral("the selection's window did not get the focus");
        return false;
    }
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    pause(300);
    const QSet<unsigned long> before = screen.mappedOf(program.pid());
    SyntheticKeystrokes::press(altKeysym);
    SyntheticKeystrokes::press(spaceKeysym);
    pause(80);
    SyntheticKeystrokes::release(spaceKeysym);
    SyntheticKeystrokes::release(altKeysym);
    if (!spinUntil([&] { return !(screen.mappedOf(program.pid()) - before).isEmpty(); }, 60000)) {
        *problem = QStringLiteral("no window came up for the selection\n") + program.log().right(2500);
        return false;
    }
    pause(settleMs);
    return closeWindowsSince(program, before, QStringLiteral("the selection's press"), problem);
}

// TOBREL_BENCH_SMAPS=FILE keeps the program's memory map (/proc/PID/smaps) as it was at the end, to read where its
// memory lies.
void keepMemoryMap(qint64 pid, const char *suffix)
{
    const QString target = qEnvironmentVariable("TOBREL_BENCH_SMAPS");
    if (target.isEmpty())
        return;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile out(target + QLatin1String(suffix));
    if (smaps.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
        out.write(smaps.readAll());
}

bool closeEverything(const BenchProgram &program)
{
    BenchScreen &screen = g_setup->screen;
    return spinUntil(
        [&] {
            const QSet<unsigned long> open = screen.mappedOf(program.pid());
            for (const unsigned long window : open)
                screen.close(window);
            if (!open.isEmpty())
                pause(300);
            return open.isEmpty();
        },
        15000);
}

bool launch(benchmark::State &state, BenchProgram &program)
{
    if (!program.start()) {
        state.SkipWithError("tobrel did not start");
        return false;
    }
    if (!program.waitForLog(QStringLiteral("KeyboardMonitor: Tap run loop started"), 20000) ||
        !program.waitForLog(QStringLiteral("MediaWindowsModule: first-use work done off screen"), 40000)) {
        state.SkipWithError(("the program did not settle\n" + program.log().right(2000)).toStdString().c_str());
        return false;
    }
    pause(1000);
    return true;
}

bool ready(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !g_setup->screen.isOpen()) {
        state.SkipWithError("needs the test desktop (tools/desktop-session)");
        return false;
    }
    if (!g_setup->problem.isEmpty()) {
        state.SkipWithError(g_setup->problem.toStdString().c_str());
        return false;
    }
    return true;
}

void report(const char *what, double value)
{
    std::fprintf(stderr, "%s: %.1f MiB (load %.1f)\n", what, value, loadAverage());
}

void BM_SessionMemory(benchmark::State &state)
{
    if (!ready(state))
        return;
    const double loadBefore = loadAverage();
    const Fixtures &files = g_setup->files;
    for (auto _ : state) {
        BenchProgram program;
        if (!launch(state, program))
            return;
        const qint64 pid = program.pid();
        report("idle", BenchProcess::residentMiB(QString::number(pid)));
        double treePeak = 0;
        const auto sample = [&] { treePeak = std::max(treePeak, BenchProcess::treeResidentMiB(pid)); };
        QString problem;
        const auto press = [&](const QString &line, int settleMs) {
            const bool done = pressAndClose(program, line, settleMs, &problem);
            sample();
            return done;
        };
        // Pictures and markdown pages in turns, the videos and the text among them, as a session mixes them.
        QStringList road;
        for (int i = 0; i < files.pictures.size(); ++i) {
            road.append(files.pictures[i]);
            if (i % 3 == 2)
                road.append(files.markdown[(i / 3) % files.markdown.size()]);
            if (i == 5)
                road.append(files.longText);
            if (i == 7 || i == 10 || i == 13)
                road.append(files.videos[(i - 7) / 3]);
            if (i == 11)
                road.append(files.compared);
        }
        for (const QString &line : std::as_const(road)) {
            if (!press(line, 3000)) {
                state.SkipWithError(problem.toStdString().c_str());
                return;
            }
            std::fprintf(stderr, "%s: program %.0f MiB, tree %.0f MiB\n", qPrintable(QFileInfo(line).fileName()),
                         BenchProcess::residentMiB(QString::number(pid)), BenchProcess::treeResidentMiB(pid));
        }
        if (!closeEverything(program)) {
            state.SkipWithError("the program's windows did not close");
            return;
        }
        report("closed", BenchProcess::residentMiB(QString::number(pid)));
        for (int second = 0; second < 30; ++second) {
            pause(1000);
            sample();
        }
        const double programMiB = BenchProcess::residentMiB(QString::number(pid));
        const double webMiB = BenchProcess::webProcessesMiB(pid);
        const double treeMiB = BenchProcess::treeResidentMiB(pid);
        report("closed 30 s: program", programMiB);
        report("closed 30 s: web processes", webMiB);
        keepMemoryMap(pid, ".session");
        state.counters["session_peak_mib"] = BenchProcess::peakResidentMiB(QString::number(pid));
        state.counters["session_tree_peak_mib"] = treePeak;
        state.counters["closed_after_30s_program_mib"] = programMiB;
        state.counters["closed_after_30s_web_mib"] = webMiB;
        state.counters["closed_after_30s_tree_mib"] = treeMiB;
        state.SetIterationTime(1);
        if (qEnvironmentVariableIsSet("TOBREL_BENCH_PROGRAM_LOG"))
            std::fprintf(stderr, "%s\n", qPrintable(program.log()));
    }
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = loadAverage();
}
BENCHMARK(BM_SessionMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RepeatedPress(benchmark::State &state)
{
    if (!ready(state))
        return;
    const double loadBefore = loadAverage();
    for (auto _ : state) {
        BenchProgram program;
        if (!launch(state, program))
            return;
        const qint64 pid = program.pid();
        QList<double> tree;
        QString problem;
        SelectionOwner owner;
        for (int press = 1; press <= 4; ++press) {
            // Long enough for the window's hundred previews to come in at a load of twice the cores.
            if (!pressOwnSelectionAndClose(program, owner, g_setup->files.hundredPictures, 12000, &problem)) {
                state.SkipWithError(problem.toStdString().c_str());
                return;
            }
            // Read once the program has been quiet a while after the close, as a user leaves it.
            pause(8000);
            tree.append(BenchProcess::treeResidentMiB(pid));
            state.counters["press_" + std::to_string(press) + "_tree_mib"] = tree.last();
            report(("press " + std::to_string(press) + ": tree").c_str(), tree.last());
        }
        state.counters["repeat_press_growth_mib"] = tree.last() - tree.first();
        keepMemoryMap(pid, ".repeat");
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
        state.SetIterationTime(1);
    }
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = loadAverage();
}
BENCHMARK(BM_RepeatedPress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    Setup setup;
    g_setup = &setup;
    setup.problem = makeFixtures(home.path(), &setup.files);
    if (setup.problem.isEmpty() && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        // The test desktop's window manager binds Alt+Space to its window menu, as many desktops do.
        if (!DesktopTools::freeAltSpaceFromTheWindowManager())
            setup.problem = QStringLiteral("the window manager kept Alt+Space");
        if (setup.problem.isEmpty())
            setup.problem = setup.xterm.start(home.path());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
