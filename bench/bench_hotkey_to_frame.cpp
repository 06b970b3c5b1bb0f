// The real program, measured from outside as a user sees it: from the hotkey going down (XTEST, the program's default
// Alt+Space) over an xterm whose line names a 12-megapixel JPEG, to that picture's pixels on the screen (a line
// through the new window read from the root window; the session has no compositor). Each run starts the program in a
// fresh home, and every press names a picture the program has not seen before (same size and kind, other pixels), so
// no cache of one picture flatters the later presses. Runs inside the test desktop:
//   tools/desktop-session build/bench/bench_hotkey_to_frame
//
// BM_PressesAfterLaunch: launch; launch_resident_mib and launch_libraries read once the hotkey is armed; then,
// once the media windows' module is loaded and its first-time work is done, the first press
// (first_press_picture_ms) and four later ones of new pictures (later_press_picture_ms, their median), then the first
// two pictures again (later_press_same_picture_ms: what the loader's caches give), the inspector closed between.
// BM_EarlyPress: a press 2 s after the program was started (early_press_picture_ms), whatever its background load
// is doing then, against the later presses of new pictures in the same run.

#include "BenchHome.h"
#include "BenchMeasure.h"
#include "BenchProcess.h"
#include "BenchProgram.h"
#include "DesktopTools.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPoint>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

// Last: the X headers define names Qt uses.
#include "BenchScreen.h"
#include "BenchXterm.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace BenchMeasure;

using BenchDesktop::run;
using Xterm = BenchXterm;

// A picture a press names, and the colour it is painted in.
struct Picture {
    QString path;
    QRgb colour = 0;
};

// Photo-sized JPEGs (4000 × 3000, noisy, about as large as a camera's), each in one of six saturated colours no
// window of ours has, the next picture always in another one: a window that maps where the last one was may show
// that one's pixels until it paints, and those must not count. Each picture has noise of its own, so its bytes and
// pixels are new.
class Pictures {
public:
    explicit Pictures(QString folder)
        : m_folder(std::move(folder))
    {
    }

    Picture make()
    {
        static const QRgb colours[] = {qRgb(220, 24, 36), qRgb(36, 196, 60), qRgb(220, 196, 24),
                                       qRgb(196, 36, 212), qRgb(24, 184, 208), qRgb(232, 116, 16)};
        const int number = ++m_made;
        const QRgb colour = colours[number % 6];
        const QString path = m_folder + QStringLiteral("/twelve-megapixels-%1.jpg").arg(number);
        QImage image(4000, 3000, QImage::Format_RGB32);
        QRandomGenerator random(quint32(53 + number));
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int noise = int(random.bounded(24u)) - 12;
                line[x] = qRgb(qRed(colour) + noise, qGreen(colour) + noise, qBlue(colour) + noise);
            }
        }
        image.save(path, "JPEG", 92);
        m_paths.append(path);
        return {path, colour};
    }

    // Removes the pictures made so far: the next run's are new again.
    void clear()
    {
        for (const QString &path : std::exchange(m_paths, {}))
            QFile::remove(path);
    }

private:
    QString m_folder;
    QStringList m_paths;
    int m_made = 0;
};

bool isPicturePixel(unsigned long pixel, QRgb colour)
{
    const int r = int((pixel >> 16) & 0xff), g = int((pixel >> 8) & 0xff), b = int(pixel & 0xff);
    return std::abs(r - qRed(colour)) <= 24 && std::abs(g - qGreen(colour)) <= 24 &&
           std::abs(b - qBlue(colour)) <= 24;
}

// One press over the xterm showing `picture`: from the key going down to the picture on the screen, the new window
// closed after. Nothing when no window of the program showed the picture within 15 s.
std::optional<double> pressForPicture(const BenchProgram &program, const BenchScreen &screen, Xterm &xterm,
                                      const Picture &picture, QString *problem)
{
    const QSet<unsigned long> before = screen.mappedOf(program.pid());
    std::optional<unsigned long> shown;
    const auto isPicture = [&](unsigned long pixel) { return isPicturePixel(pixel, picture.colour); };
    const std::optional<double> ms = xterm.pressHotkey(
        screen, picture.path,
        [&] {
            for (const unsigned long window : screen.mappedOf(program.pid()))
                if (!before.contains(window) && screen.showsPicture(window, isPicture)) {
                    shown = window;
                    return true;
                }
            return false;
        },
        15000, problem);
    if (!ms) {
        if (problem->isEmpty())
            *problem = QStringLiteral("the picture was not seen on the screen\n") + program.log().right(2500);
        return std::nullopt;
    }
    pause(300);
    screen.close(*shown);
    if (!spinUntil([&] { return !screen.mappedOf(program.pid()).contains(*shown); }, 5000)) {
        *problem = QStringLiteral("the inspector did not close");
        return std::nullopt;
    }
    pause(300);
    return *ms;
}

struct Setup {
    std::optional<Pictures> pictures;
    BenchScreen screen;
    Xterm xterm;
    QString problem;
};

Setup *g_setup = nullptr;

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

void fail(benchmark::State &state, const QString &why)
{
    state.SkipWithError(why.toStdString().c_str());
}

void BM_PressesAfterLaunch(benchmark::State &state)
{
    if (!ready(state))
        return;
    QList<double> first, later, same, resident, libraries;
    Pictures &pictures = *g_setup->pictures;
    for (auto _ : state) {
        BenchProgram program;
        if (!program.start())
            return fail(state, QStringLiteral("tobrel did not start"));
        if (!program.waitForLog(QStringLiteral("KeyboardMonitor: Tap run loop started"), 20000))
            return fail(state, QStringLiteral("the hotkey was not armed\n") + program.log().right(2000));
        resident.append(BenchProcess::residentMiB(QString::number(program.pid())));
        libraries.append(program.libraries());
        if (!program.waitForLog(QStringLiteral("MediaWindowsModule: first-use work done off screen"), 30000))
            return fail(state, QStringLiteral("the media windows' module was not loaded in the background\n") +
                                   program.log().right(2000));
        const Picture firstPicture = pictures.make();
        QList<Picture> newPictures;
        for (int press = 0; press < 4; ++press)
            newPictures.append(pictures.make());
        // A user's first press comes a while after login.
        pause(1000);
        QString problem;
        const auto press = [&](const Picture &picture, QList<double> &into, const QString &which) {
            const std::optional<double> ms =
                pressForPicture(program, g_setup->screen, g_setup->xterm, picture, &problem);
            if (!ms) {
                fail(state, which + QStringLiteral(": ") + problem);
                return false;
            }
            into.append(*ms);
            return true;
        };
        if (!press(firstPicture, first, QStringLiteral("the first press")))
            return;
        for (const Picture &picture : newPictures)
            if (!press(picture, later, QStringLiteral("a later press")))
                return;
        // Each after a press of a picture in another colour.
        for (const Picture &picture : {firstPicture, newPictures.first()})
            if (!press(picture, same, QStringLiteral("a press of a picture shown before")))
                return;
        // The program's own timings beside ours, for finding where a press's time goes.
        if (qEnvironmentVariableIsSet("TOBREL_BENCH_PROGRAM_LOG"))
            qInfo().noquote() << "first press" << first.last() << "ms; later presses of new pictures"
                          << later.mid(later.size() - 4) << "; of the first picture again" << same.mid(same.size() - 2)
                          << "\n" << program.log();
        pictures.clear();
        state.SetIterationTime(first.last() / 1000.0);
    }
    state.counters["first_press_picture_ms"] = median(first);
    state.counters["later_press_picture_ms"] = median(later);
    state.counters["later_press_same_picture_ms"] = median(same);
    state.counters["first_to_later"] = median(first) / median(later);
    state.counters["launch_resident_mib"] = median(resident);
    state.counters["launch_libraries"] = median(libraries);
}

void BM_EarlyPress(benchmark::State &state)
{
    if (!ready(state))
        return;
    QList<double> early, later;
    Pictures &pictures = *g_setup->pictures;
    for (auto _ : state) {
        QList<Picture> newPictures;
        for (int press = 0; press < 4; ++press)
            newPictures.append(pictures.make());
        // The early press's picture is shown and selected before the launch, so the press comes at 2 s.
        if (!g_setup->xterm.show(g_setup->screen, newPictures.first().path))
            return fail(state, QStringLiteral("the xterm's line could not be selected"));
        BenchProgram program;
        if (!g_setup->xterm.focus())
            return fail(state, QStringLiteral("the xterm did not get the focus"));
        if (!program.start())
            return fail(state, QStringLiteral("tobrel did not start"));
        if (!program.waitForLog(QStringLiteral("KeyboardMonitor: Tap run loop started"), 20000))
            return fail(state, QStringLiteral("the hotkey was not armed\n") + program.log().right(2000));
        // Without a tray (the test desktop has none) the home window comes up a moment after launch and takes the
        // focus: the xterm is given it back after that, as a user would click into it.
        if (!program.waitForLog(QStringLiteral("showing the home window"), 20000) ||
            !spinUntil([&] { return !g_setup->screen.mappedOf(program.pid()).isEmpty(); }, 20000))
            return fail(state, QStringLiteral("the home window did not come up\n") + program.log().right(2000));
        const double wait = 2000 - msSince(program.started());
        if (wait > 0)
            pause(int(wait));
        QString problem;
        const std::optional<double> ms =
            pressForPicture(program, g_setup->screen, g_setup->xterm, newPictures.first(), &problem);
        if (!ms)
            return fail(state, QStringLiteral("the early press: ") + problem);
        early.append(*ms);
        state.SetIterationTime(*ms / 1000.0);
        for (const Picture &picture : newPictures.mid(1)) {
            const std::optional<double> next = pressForPicture(program, g_setup->screen, g_setup->xterm, picture, &problem);
            if (!next)
                return fail(state, QStringLiteral("a later press: ") + problem);
            later.append(*next);
        }
        pictures.clear();
    }
    state.counters["early_press_picture_ms"] = median(early);
    state.counters["later_press_picture_ms"] = median(later);
    state.counters["early_minus_later_ms"] = median(early) - median(later);
}

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    Setup setup;
    g_setup = &setup;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        // The test desktop's window manager binds Alt+Space to its window menu, as many desktops do.
        if (!DesktopTools::freeAltSpaceFromTheWindowManager())
            setup.problem = QStringLiteral("the window manager kept Alt+Space");
        setup.pictures.emplace(home.path());
        if (setup.problem.isEmpty())
            setup.problem = setup.xterm.start(home.path());
    }

    benchmark::RegisterBenchmark("BM_PressesAfterLaunch", BM_PressesAfterLaunch)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("BM_EarlyPress", BM_EarlyPress)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
