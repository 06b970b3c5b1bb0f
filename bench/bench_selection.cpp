// Time from the hotkey press to the selected text in hand, as the request road sees it: the key press (XTEST,
// like a real keyboard) → the monitor's activation → SelectedTextExtractor → the completion on the main thread.
// Needs a desktop session with accessibility on:
//   QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 tools/desktop-session build/bench_selection
// The hotkey is ⌥⇧Space: the session's window manager keeps Alt+Space for its window menu.

#include "App/KeyboardMonitor.h"
#include "Core/ModifierFlags.h"
#include "Core/Preferences.h"
#include "App/SelectedTextExtractor.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SyntheticKeystrokes.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr quint32 kAltKeysym = 0xffe9;
constexpr quint32 kShiftKeysym = 0xffe1;
constexpr quint32 kSpaceKeysym = 0x20;
const QString kSelected = QStringLiteral("/tmp/pic one.png and https://example.com/a.jpg");

bool spinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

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
            const qint32 pid = qint32(QCoreApplication::applicationPid());
            reader.extractSelection(pid, [this](std::optional<SelectionResult> r) {
                result = std::move(r);
                answered = true;
            });
        });
        center.addObserver(KeyboardMonitor::previewModeDidDeactivate, &observer,
                           [this](const Notification &) { ++deactivations; });
        monitor.startMonitoring();
    }

    // One press: returns the seconds from the key press to the text, or a negative number on failure.
    double pressOnce()
    {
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
};

bool activate(QWidget &window)
{
    window.show();
    window.raise();
    window.activateWindow();
    return spinUntil([&] { return window.isActiveWindow(); }, 5000);
}

void runPresses(benchmark::State &state, QWidget &window)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !activate(window)) {
        state.SkipWithError("needs a desktop session (tools/desktop-session)");
        return;
    }
    Rig rig;
    for (auto _ : state) {
        const double seconds = rig.pressOnce();
        if (seconds < 0) {
            state.SkipWithError("the selection was not read");
            return;
        }
        state.SetIterationTime(seconds);
    }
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

void BM_HotkeyToCopiedSelection(benchmark::State &state)
{
    PlainView view;
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's clipboard"));
    runPresses(state, view);
}

BENCHMARK(BM_HotkeyToAccessibleSelection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_HotkeyToPrimarySelection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_HotkeyToCopiedSelection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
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
