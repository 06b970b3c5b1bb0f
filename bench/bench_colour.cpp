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
// colour_coloured_under_load_<file>: the same road for the 250 KB JavaScript and C++ beside `stress-ng --cpu` at twice
// the processor count, 1 when the file showed in colour (colour_ms_under_load_<file>: from the press).
//
// colour_other_view_wait_ms: two code views of the program's own kind, side by side in this process: the first is
// given 262,000 bytes of "a-a-a…" as SCSS (a stylesheet grammar's match grows with the square of its length), the
// second a 3-line C++ text 0.3 s later; from then until the second is coloured. colour_closed_view_end_ms: from
// closing the first view until its colouring helper has ended.

#include "BenchHome.h"
#include "BenchProcess.h"
#include "BenchProgram.h"
#include "DesktopTools.h"
#include "Platform/SyntheticKeystrokes.h"

#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/PanelStyle.h"
#include "UI/TokenizerPool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <optional>

// Last: the X headers define names Qt uses.
#include "BenchXterm.h"

namespace {

constexpr quint32 kAltKeysym = 0xffe9;
constexpr quint32 kSpaceKeysym = 0x20;

const auto spinUntil = BenchDesktop::spinUntil;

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

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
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

// `stress-ng --cpu` at twice the processor count, for as long as it lives.
class Stress {
public:
    bool start()
    {
        m_process.start(QStringLiteral("stress-ng"),
                        {QStringLiteral("--cpu"), QString::number(2 * QThread::idealThreadCount()),
                         QStringLiteral("--timeout"), QStringLiteral("600s"), QStringLiteral("--quiet")});
        if (!m_process.waitForStarted(5000))
            return false;
        QThread::sleep(2); // its workers are all running
        return true;
    }
    ~Stress()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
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
        Stress stress;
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
