// Time from the hotkey press to the first painted frame of a 12-megapixel JPEG in the image inspector (where a
// lone image named in the selection goes), through the whole controller: the key press (XTEST) → the monitor's
// activation → the selection read → detection and routing → the inspector shown → its first frame. Each stage is
// reported as a counter (milliseconds); the budget for the whole is 150 ms. Needs a desktop session with
// accessibility on:
//   QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 tools/desktop-session build/bench_hotkey_to_frame
// The hotkey is ⌥⇧Space: the session's window manager keeps Alt+Space for its window menu.
//
// The inspector is the real window, reached through the application's own window factory; a thin port around it
// notes when the controller asks it to show.

#include "App/AppDelegate.h"
#include "App/RequestRoad.h"
#include "App/WindowAdapters.h"
#include "App/WindowPorts.h"
#include "BenchHome.h"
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

#include <chrono>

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
