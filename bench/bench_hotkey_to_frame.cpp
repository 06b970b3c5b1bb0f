// Time from the hotkey press to the first painted frame of a 12-megapixel JPEG in the image inspector (where a
// lone image named in the selection goes), through the whole controller: the key press (XTEST) → the monitor's
// activation → the selection read → detection and routing → the inspector shown → its first frame. Each stage is
// reported as a counter (milliseconds); the budget for the whole is 150 ms. Needs a desktop session with
// accessibility on:
//   QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 tools/desktop-session build/bench_hotkey_to_frame
// The hotkey is ⌥⇧Space: the session's window manager keeps Alt+Space for its window menu.
//
// The inspector joins the controller through its port; until its first-frame hook is wired, the last stage is
// reported as missing and the total ends at the inspector being shown.

#include "App/AppDelegate.h"
#include "App/RequestRoad.h"
#include "App/WindowPorts.h"
#include "BenchHome.h"
#include "Core/ModifierFlags.h"
#include "Core/Preferences.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SyntheticKeystrokes.h"

#include <QApplication>
#include <QElapsedTimer>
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

// Stands where the inspector goes while it is not part of the build: it only notes when it is asked to show.
class ShowProbe : public ImageInspectorPort {
public:
    explicit ShowProbe(Marks &marks)
        : m_marks(marks)
    {
    }
    QWidget *window() const override { return nullptr; }
    void show(const QList<MediaInfo> &, const QList<std::optional<LoadedMedia>> &, int, std::optional<Mode>) override
    {
        m_marks.shown = Clock::now();
    }
    void appendImage(const MediaInfo &) override {}
    void showToast(const QString &) override {}
    void closeProgrammatically() override {}

private:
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
    WindowFactory windows;
    windows.imageInspector = [&marks](std::shared_ptr<ImageLoader>) -> std::unique_ptr<ImageInspectorPort> {
        auto probe = std::make_unique<ShowProbe>(marks);
        probe->onFirstFrame = [&marks] { marks.firstFrame = Clock::now(); };
        return probe;
    };
    AppDelegate delegate(windows);
    delegate.applicationDidFinishLaunching();
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(KeyboardMonitor::previewModeDidActivate, &observer,
                                                    [&marks](const Notification &) { marks.activated = Clock::now(); });

    QPlainTextEdit edit;
    edit.setPlainText(jpeg);
    edit.selectAll();
    edit.show();
    edit.activateWindow();
    if (!spinUntil([&] { return edit.isActiveWindow(); }, 5000)) {
        state.SkipWithError("the selection window did not become active");
        return;
    }
    spinUntil([] { return false; }, 700); // the launch settles; the monitor's grab is in place

    double activation = 0, routing = 0, frame = 0;
    for (auto _ : state) {
        marks = {};
        SyntheticKeystrokes::press(kAltKeysym);
        SyntheticKeystrokes::press(kShiftKeysym);
        const Clock::time_point start = Clock::now();
        SyntheticKeystrokes::press(kSpaceKeysym);
        const bool reached = spinUntil([&] { return marks.shown.has_value(); }, 5000);
        SyntheticKeystrokes::release(kSpaceKeysym);
        SyntheticKeystrokes::release(kShiftKeysym);
        SyntheticKeystrokes::release(kAltKeysym);
        if (!reached || !marks.activated) {
            state.SkipWithError("the inspector was not reached");
            return;
        }
        const auto ms = [](Clock::time_point a, Clock::time_point b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        activation += ms(start, *marks.activated);
        routing += ms(*marks.activated, *marks.shown);
        if (marks.firstFrame)
            frame += ms(*marks.shown, *marks.firstFrame);
        const Clock::time_point end = marks.firstFrame.value_or(*marks.shown);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The next press must not find the request of this one still open.
        delegate.road().invalidateActiveRequest();
        spinUntil([] { return false; }, 150);
    }
    const double n = double(state.iterations());
    state.counters["key_to_activation_ms"] = activation / n;
    state.counters["selection_detection_routing_ms"] = routing / n;
    // Zero until the inspector reports its first frame through its port.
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
