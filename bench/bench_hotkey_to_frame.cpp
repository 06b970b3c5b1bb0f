// Time from the hotkey press to the first painted frame of a 12-megapixel JPEG in the image inspector (where a
// lone image named in the selection goes), through the whole controller: the key press (XTEST) → the monitor's
// activation → the selection read → detection and routing → the inspector shown → its first frame. Each stage is
// reported as a counter (milliseconds); the budget for the whole is 150 ms. Needs a desktop session with
// accessibility on:
//   QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 tools/desktop-session build/bench/bench_hotkey_to_frame
// The hotkey is ⌥⇧Space: the session's window manager keeps Alt+Space for its window menu.
//
// The inspector is the real window, reached through the application's own window factory; a thin port around it
// notes when the controller asks it to show.
//
// BM_FirstPressFreshProcess runs the real program instead, in a fresh home each time: once its launch is done and
// it went idle (its media windows' module loaded in the background), the first press after launch, then later
// presses of the same process, each timed from the key press to the inspector's window mapped on the screen.
// first_press_ms against later_press_ms is the ratio to read; idle_resident_mib is the program's resident set
// after the idle load, before the first press.

#include "App/AppDelegate.h"
#include "App/RequestRoad.h"
#include "App/WindowAdapters.h"
#include "App/WindowPorts.h"
#include "BenchHome.h"
#include "BenchProcess.h"
#include "Core/ModifierFlags.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SyntheticKeystrokes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr quint32 kAltKeysym = 0xffe9;
constexpr quint32 kShiftKeysym = 0xffe1;
constexpr quint32 kSpaceKeysym = 0x20;

bool spinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// When the controller reaches the inspector: the moment it asks it to show, and the first painted frame when the
// inspector reports one.
struct Marks {
    std::optional<Clock::time_point> activated;
    std::optional<Clock::time_point> shown;
    std::optional<Clock::time_point> firstFrame;
};

// The real inspector's port, noting the moment the controller asks it to show and its first painted frame.
class MarkingInspector : public ImageInspectorPort {
public:
    MarkingInspector(std::unique_ptr<ImageInspectorPort> inner, Marks &marks)
        : m_inner(std::move(inner))
        , m_marks(marks)
    {
        m_inner->onFirstFrame = [this] {
            if (!m_marks.firstFrame)
                m_marks.firstFrame = Clock::now();
        };
    }
    QWidget *window() const override { return m_inner->window(); }
    void show(const QList<MediaInfo> &infos, const QList<std::optional<LoadedMedia>> &loaded, int focusedIndex,
              std::optional<Mode> mode) override
    {
        m_marks.shown = Clock::now();
        m_inner->show(infos, loaded, focusedIndex, mode);
    }
    void appendImage(const MediaInfo &info) override { m_inner->appendImage(info); }
    void showToast(const QString &message) override { m_inner->showToast(message); }
    void closeProgrammatically() override { m_inner->closeProgrammatically(); }

private:
    std::unique_ptr<ImageInspectorPort> m_inner;
    Marks &m_marks;
};

QString makeLargeJpeg(const QString &folder)
{
    const QString path = folder + QStringLiteral("/twelve-megapixels.jpg");
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    image.save(path, "JPEG", 90);
    return path;
}

void BM_HotkeyToFirstFrame(benchmark::State &state, const QString &jpeg)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a desktop session (tools/desktop-session)");
        return;
    }
    Marks marks;
    WindowFactory windows = WindowAdapters::factory();
    const auto realInspector = windows.imageInspector;
    windows.imageInspector = [&marks, realInspector](std::shared_ptr<ImageLoader> loader) {
        return std::unique_ptr<ImageInspectorPort>(
            std::make_unique<MarkingInspector>(realInspector(std::move(loader)), marks));
    };
    AppDelegate delegate(windows);
    delegate.applicationDidFinishLaunching();
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(KeyboardMonitor::previewModeDidActivate, &observer,
                                                    [&marks](const Notification &) { marks.activated = Clock::now(); });

    // The launch settles first: the monitor's grab is made, and without a tray the home window comes up at its end.
    spinUntil([] { return false; }, 1500);
    QPlainTextEdit edit;
    edit.setPlainText(jpeg);
    edit.selectAll();
    edit.show();
    edit.activateWindow();
    if (!spinUntil([&] { return edit.isActiveWindow(); }, 5000)) {
        state.SkipWithError("the selection window did not become active");
        return;
    }

    double activation = 0, routing = 0, frame = 0;
    for (auto _ : state) {
        marks = {};
        SyntheticKeystrokes::press(kAltKeysym);
        SyntheticKeystrokes::press(kShiftKeysym);
        const Clock::time_point start = Clock::now();
        SyntheticKeystrokes::press(kSpaceKeysym);
        const bool reached = spinUntil([&] { return marks.firstFrame.has_value(); }, 5000);
        SyntheticKeystrokes::release(kSpaceKeysym);
        SyntheticKeystrokes::release(kShiftKeysym);
        SyntheticKeystrokes::release(kAltKeysym);
        if (!reached || !marks.activated || !marks.shown) {
            Logger::shared().flush();
            QFile log(Logger::shared().logFilePath());
            if (log.open(QIODevice::ReadOnly))
                fprintf(stderr, "%s\n", log.readAll().right(3000).constData());
            state.SkipWithError(marks.shown ? "the inspector showed no frame"
                                : marks.activated ? "the inspector was not reached"
                                                  : "the hotkey did not activate");
            return;
        }
        const auto ms = [](Clock::time_point a, Clock::time_point b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        activation += ms(start, *marks.activated);
        routing += ms(*marks.activated, *marks.shown);
        frame += ms(*marks.shown, *marks.firstFrame);
        state.SetIterationTime(std::chrono::duration<double>(*marks.firstFrame - start).count());
        // The next press must not find the request of this one still open, nor the inspector holding the focus
        // (the selection is read from the focused window).
        delegate.road().invalidateActiveRequest();
        if (QWidget *inspector = QApplication::activeWindow(); inspector && inspector != &edit)
            inspector->close();
        edit.activateWindow();
        spinUntil([&] { return edit.isActiveWindow(); }, 2000);
        spinUntil([] { return false; }, 150);
    }
    const double n = double(state.iterations());
    state.counters["key_to_activation_ms"] = activation / n;
    state.counters["selection_detection_routing_ms"] = routing / n;
    state.counters["shown_to_first_frame_ms"] = frame / n;
    state.counters["budget_ms"] = 150;
}


// ---- the real program in a fresh process

const QString kProgram = QStringLiteral(TOBREL_BINARY_DIR "/tobrel");

QString appLog(const QString &home)
{
    QFile file(home + QStringLiteral("/.local/share/Tobrel/app.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The program's mapped top-level windows, by the window manager's client list and _NET_WM_PID.
class ClientWindows {
public:
    ClientWindows()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_clientList = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
        m_pid = XInternAtom(m_display, "_NET_WM_PID", False);
        m_close = XInternAtom(m_display, "_NET_CLOSE_WINDOW", False);
    }
    ~ClientWindows()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    QSet<unsigned long> mappedOf(qint64 pid) const
    {
        QSet<unsigned long> found;
        for (const unsigned long window : property(DefaultRootWindow(m_display), m_clientList, XA_WINDOW)) {
            const QList<unsigned long> owner = property(window, m_pid, XA_CARDINAL);
            if (owner.isEmpty() || qint64(owner.first()) != pid)
                continue;
            XWindowAttributes attributes;
            if (XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable)
                found.insert(window);
        }
        return found;
    }

    // Asks the window manager to close the window, as its close button does.
    void close(unsigned long window) const
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = m_close;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2;
        XSendEvent(m_display, DefaultRootWindow(m_display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(m_display);
    }

private:
    QList<unsigned long> property(unsigned long window, Atom name, Atom type) const
    {
        QList<unsigned long> values;
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_display, window, name, 0, 4096, False, type, &actualType, &format, &count, &after,
                               &data) == Success && data && format == 32) {
            const auto *items = reinterpret_cast<const unsigned long *>(data);
            for (unsigned long i = 0; i < count; ++i)
                values.append(items[i]);
        }
        if (data)
            XFree(data);
        return values;
    }

    Display *m_display = nullptr;
    Atom m_clientList = 0;
    Atom m_pid = 0;
    Atom m_close = 0;
};

// Presses the program's default hotkey (Alt+Space) as a hand does, and returns the moment the key went down.
Clock::time_point pressDefaultHotkey()
{
    SyntheticKeystrokes::press(kAltKeysym);
    const Clock::time_point start = Clock::now();
    SyntheticKeystrokes::press(kSpaceKeysym);
    spinUntil([] { return false; }, 80);
    SyntheticKeystrokes::release(kSpaceKeysym);
    SyntheticKeystrokes::release(kAltKeysym);
    return start;
}

struct FreshRun {
    double firstPressMs = -1;
    QList<double> laterPressMs;
    double idleResidentMiB = -1;
    double moduleLoadedAfterLaunchMs = -1;
};

// One fresh program: launch, wait for the idle load, then the first press and `laterPresses` more.
std::optional<FreshRun> runFreshProcess(const QString &jpeg, int laterPresses, QString *problem)
{
    QTemporaryDir home;
    for (const char *folder : {".local/share", ".cache", ".config", "run"})
        QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(folder));
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(kProgram, {});
    const auto fail = [&](const QString &why) -> std::optional<FreshRun> {
        *problem = why + QStringLiteral("\n") + appLog(home.path()).right(2000);
        program.kill();
        program.waitForFinished(5000);
        return std::nullopt;
    };
    if (!program.waitForStarted())
        return fail(QStringLiteral("tobrel did not start"));
    const auto logged = [&](const QString &text) { return appLog(home.path()).contains(text); };
    if (!spinUntil([&] { return logged(QStringLiteral("KeyboardMonitor: Tap run loop started")); }, 20000))
        return fail(QStringLiteral("the hotkey was not armed"));
    // The idle load has a cap of 20 s after launch.
    if (!spinUntil([&] { return logged(QStringLiteral("MediaWindowsModule: media windows loaded")); }, 30000))
        return fail(QStringLiteral("the media windows' module was not loaded in the background"));
    // Let what the load started settle, as a user's first press comes a while after login.
    spinUntil([] { return false; }, 1500);

    FreshRun run;
    run.idleResidentMiB = BenchProcess::residentMiB(QString::number(program.processId()));
    const QString log = appLog(home.path());
    const auto timeOf = [&log](const QString &text) -> qint64 {
        const qsizetype at = log.indexOf(text);
        if (at < 0)
            return -1;
        const qsizetype lineStart = log.lastIndexOf(QLatin1Char('\n'), at) + 1;
        const QDateTime time = QDateTime::fromString(log.mid(lineStart + 1, 23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return time.isValid() ? time.toMSecsSinceEpoch() : -1;
    };
    const qint64 launched = timeOf(QStringLiteral("AppDelegate: Application did finish launching"));
    const qint64 moduleLoaded = timeOf(QStringLiteral("MediaWindowsModule: media windows loaded"));
    if (launched > 0 && moduleLoaded > 0)
        run.moduleLoadedAfterLaunchMs = double(moduleLoaded - launched);

    ClientWindows windows;
    if (!windows.isOpen())
        return fail(QStringLiteral("no X display"));
    QPlainTextEdit edit;
    edit.setPlainText(jpeg);
    edit.selectAll();
    edit.show();
    for (int press = 0; press <= laterPresses; ++press) {
        edit.activateWindow();
        edit.raise();
        if (!spinUntil([&] { return edit.isActiveWindow(); }, 5000))
            return fail(QStringLiteral("the selection window did not become active"));
        spinUntil([] { return false; }, 300);
        const QSet<unsigned long> before = windows.mappedOf(program.processId());
        const Clock::time_point start = pressDefaultHotkey();
        std::optional<unsigned long> inspector;
        const bool shown = spinUntil(
            [&] {
                const QSet<unsigned long> now = windows.mappedOf(program.processId());
                for (const unsigned long window : now)
                    if (!before.contains(window))
                        inspector = window;
                return inspector.has_value();
            },
            10000);
        if (!shown)
            return fail(QStringLiteral("no window of the program mapped after press %1").arg(press + 1));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (press == 0)
            run.firstPressMs = ms;
        else
            run.laterPressMs.append(ms);
        spinUntil([] { return false; }, 500);
        windows.close(*inspector);
        if (!spinUntil([&] { return !windows.mappedOf(program.processId()).contains(*inspector); }, 5000))
            return fail(QStringLiteral("the inspector did not close"));
    }
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    return run;
}

void BM_FirstPressFreshProcess(benchmark::State &state, const QString &jpeg)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a desktop session (tools/desktop-session)");
        return;
    }
    double first = 0, later = 0, resident = 0, moduleAfter = 0;
    int runs = 0, laterCount = 0;
    for (auto _ : state) {
        QString problem;
        const std::optional<FreshRun> run = runFreshProcess(jpeg, 4, &problem);
        if (!run) {
            state.SkipWithError(problem.toStdString().c_str());
            return;
        }
        state.SetIterationTime(run->firstPressMs / 1000.0);
        first += run->firstPressMs;
        for (const double ms : run->laterPressMs) {
            later += ms;
            ++laterCount;
        }
        resident += run->idleResidentMiB;
        moduleAfter += run->moduleLoadedAfterLaunchMs;
        ++runs;
    }
    state.counters["first_press_ms"] = first / runs;
    state.counters["later_press_ms"] = laterCount ? later / laterCount : -1;
    state.counters["idle_resident_mib"] = resident / runs;
    state.counters["module_loaded_after_launch_ms"] = moduleAfter / runs;
}

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Preferences::shared().setPeekEnabled(true);
    Preferences::shared().setActivationMode(Preferences::ActivationMode::custom);
    Preferences::shared().setCustomHotkeyModifiers(ModifierFlag::option | ModifierFlag::shift);
    Preferences::shared().setCustomHotkeyKeyCode(VirtualKey::space);
    const QString jpeg = makeLargeJpeg(home.path());

    benchmark::RegisterBenchmark("BM_HotkeyToFirstFrame", BM_HotkeyToFirstFrame, jpeg)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("BM_FirstPressFreshProcess", BM_FirstPressFreshProcess, jpeg)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
