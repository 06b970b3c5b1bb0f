#pragma once

#include "AccessibleTree.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// The real program driven from outside, as a user drives it. Each journey starts the real `tobrel` in a fresh home
// (a copy of the fixture home below), selects a line in an xterm, presses the hotkey and checks what a user sees:
// which windows map, where, above what, with which title and decoration, which has the focus, and what the log
// says. Every step can leave a screenshot under build/journeys/<suite>.<journey>/ so a failure can be looked at.
//
// Journeys wait for states (a window, an object of the accessibility tree, a log line, a pixel), never for fixed
// times: they must pass on a machine loaded to twice its cores. Buttons, menu entries and rows are found and pressed
// through the accessibility tree, by the names the program gives them, as a screen reader does; the program's words
// are read there too, not off the screen.
//
// The fixture home (made once per test process, copied for each journey):
//   Pictures/harbor.jpg      1600×1000 JPEG           Pictures/forest.png, Pictures/meadow.png   800×600 PNGs
//   Pictures/broken.png      bytes that decode to nothing
//   Documents/notes.md       markdown with headings, a list, code and a link to http://127.0.0.1:1/elsewhere
//   Documents/report.pdf     two pages
//   Documents/Receipts/      a folder with two files
//   Documents/budget_summary_2026.py and Projects/ledger/budget_summary_2026.py   one bare name, twice
//   Projects/ledger/         a git repository: ledger.py committed, then changed in the work tree
//   Videos/counter.mp4       H.264, 320×240, 30 fps, 8 s; Videos/counter.webm VP9, the same frames
//   Videos/second.mp4        H.264, 320×240, 30 fps, 4 s
// Every video frame carries its number twice: as text (for people looking at screenshots) and as two grey squares
// at the centre (for `frameNumberAt`): the left square's level is 16 + 4·(n mod 50), the right one's 16 + 4·(n / 50).
namespace Journeys {

// How many times slower the program under test runs than its normal build. The sanitized build of the program
// (tools/test --sanitize-program, TOBREL_SANITIZE) runs it two to five times slower, and every journey's wait for a
// state lasts this many times longer there: waitUntil, the waits for windows, objects, text and log lines, the menu
// and tray retries, terminate() and waitForExit() take their limits in the normal build's milliseconds and scale
// them. A journey that checks a time it measured scales its limit by it too; one that watches a period the
// program's own clock sets (a clip playing) watches it unscaled (watch()). 1 in the normal build, whose limits stay
// as written.
//
// What the sanitizers' allocator holds beyond what the program holds, in MiB: a freed block waits in its quarantine
// (quarantine_size_mb, which tools/test sets to 256) before it is used again, so a program that frees as much as it
// takes still grows by up to that much there. A journey's limit on the program's resident memory adds it; 0 in the
// normal build.
#ifdef TOBREL_SANITIZE
inline constexpr int slowdown = 4;
inline constexpr double allocatorQuarantineMiB = 256;
#else
inline constexpr int slowdown = 1;
inline constexpr double allocatorQuarantineMiB = 0;
#endif

// One top-level window of the program as the X server and the window manager see it.
struct Window {
    QString id;           // the client window, as xdotool names it (decimal)
    QString title;        // _NET_WM_NAME
    QRect frame;          // the client area on the screen
    QRect outerFrame;     // with the window manager's decoration, if any
    bool decorated = false; // the window manager drew a frame (title bar, borders) around it
};

// Where the fixture files are in a journey's home, relative to it.
namespace Fixture {
inline const QString harbor = QStringLiteral("Pictures/harbor.jpg");
inline const QString forest = QStringLiteral("Pictures/forest.png");
inline const QString meadow = QStringLiteral("Pictures/meadow.png");
inline const QString broken = QStringLiteral("Pictures/broken.png");
inline const QString notes = QStringLiteral("Documents/notes.md");
inline const QString report = QStringLiteral("Documents/report.pdf");
inline const QString receipts = QStringLiteral("Documents/Receipts");
inline const QString budgetName = QStringLiteral("budget_summary_2026.py");
inline const QString ledger = QStringLiteral("Projects/ledger");
inline const QString ledgerSource = QStringLiteral("Projects/ledger/ledger.py");
inline const QString counterMp4 = QStringLiteral("Videos/counter.mp4");
inline const QString counterWebm = QStringLiteral("Videos/counter.webm");
inline const QString secondMp4 = QStringLiteral("Videos/second.mp4");
inline constexpr int counterFrames = 240; // 8 s at 30 fps
inline constexpr int frameRate = 30;
} // namespace Fixture

// The client area of a window (an X id) on the screen, as the display server places it; nothing when it is gone.
std::optional<QRect> clientArea(const QString &window);

// The processor time (ms) each colouring helper (tobrel-colour) of the program `parent` has used so far, by process
// id.
QHash<qint64, qint64> colouringHelpers(qint64 parent);
// The colouring helper of `parent` at work: the first whose processor time grows by a third of a second while it is
// watched (a helper that only started, kept warm, stops working once it is ready, however long its start took);
// 0 when none did within `timeoutMs`.
qint64 colouringHelperAtWork(qint64 parent, int timeoutMs);

// Processor hogs beside a journey (stress-ng --cpu N), for as long as this lives: the load at which the issue was seen.
// Without stress-ng the journey runs on the machine's own load and says so.
class MachineLoad {
public:
    explicit MachineLoad(int processors);
    ~MachineLoad();
    MachineLoad(const MachineLoad &) = delete;
    MachineLoad &operator=(const MachineLoad &) = delete;

private:
    QProcess m_stress;
};

// What the program asks the notification server to show (Notify calls), read off the session bus from when this is
// made until it goes.
class NotificationWatch {
public:
    NotificationWatch();
    ~NotificationWatch();
    NotificationWatch(const NotificationWatch &) = delete;
    NotificationWatch &operator=(const NotificationWatch &) = delete;
    bool isWatching() const { return m_bus.state() == QProcess::Running; }
    // Waits until what was asked so far satisfies `seen`; false when it never did within `timeoutMs`.
    bool waitFor(const std::function<bool(const QString &)> &seen, int timeoutMs = 10000);
    // What was asked so far, as dbus-monitor wrote it.
    QString asked() const { return m_asked; }

private:
    QProcess m_bus;
    QString m_asked;
};

class Journey : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // ---- the journey's home
    QString home() const { return m_home; }
    // The absolute path of a file in the journey's home.
    QString path(const QString &relative) const;
    // Writes a file into the journey's home (parents made) and returns its absolute path.
    QString writeFile(const QString &relative, const QByteArray &contents) const;

    // ---- the program
    // Starts the real tobrel in the journey's home and waits until its hotkey is armed (and, without a tray, its
    // home window has come up and been moved out of the way). `extra` joins the environment.
    void launch(const QStringList &arguments = {}, const QProcessEnvironment &extra = {});
    // For journeys whose window manager holds the hotkey: launch() then does not expect the grab to succeed.
    void expectHotkeyRefused() { m_hotkeyRefused = true; }
    // For journeys that offer a StatusNotifierItem watcher of their own: the program then counts on the tray and
    // shows no home window, so launch() waits for nothing more than the armed hotkey.
    void expectStatusNotifierHost() { m_statusNotifierHost = true; }
    // For journeys that press the hotkey while the program still starts: launch() then returns once the hotkey is
    // armed, without waiting for the home window to come up and take the focus it takes.
    void pressWhileStarting() { m_pressWhileStarting = true; }
    qint64 pid() const { return m_app.processId(); }
    bool isRunning() const { return m_app.state() != QProcess::NotRunning; }
    // Runs `tobrel` with `arguments` beside the running program, as a file manager or a shell does: the new process
    // hands them to the running one and ends. How long that took and how it ended (-1: it crashed or was still running
    // after `timeoutMs`, then killed).
    struct LaunchBeside {
        qint64 ms = 0;
        int code = -1;
    };
    LaunchBeside launchBeside(const QStringList &arguments, int timeoutMs = 60000);
    // Ends the program as a session logout does (SIGTERM) and returns its exit code; -1 when it crashed or hung.
    int terminate(int timeoutMs = 15000);
    // Kills the program on purpose (SIGKILL) and waits for it; noted as the journey's own kill
    // (TOBREL_JOURNEY_PROCESSES), which no gate counts against the program.
    void killProgram();
    // Waits for the program to end by itself: its exit code, -1 when it crashed, nothing while it still runs.
    std::optional<int> waitForExit(int timeoutMs);
    // The exit status the program launched last is to end with, when it is not 0 (noted for the sanitized run's
    // gate, which fails a launch that ended with any other; TOBREL_JOURNEY_PROCESSES).
    void expectExitStatus(int code);
    // Keeps what the program writes on its standard error (else it goes to the journey's own); call before launch().
    void keepStandardError() { m_keepStandardError = true; }
    // What it wrote there since the last call (waits briefly for what is on its way).
    QString standardError();

    // The program's log (app.log in the journey's home), and waiting for a line holding `text` written after
    // `mark` (a count from `logMark()`).
    QString log() const;
    int logMark() const { return log().size(); }
    bool waitForLog(const QString &text, int mark = 0, int timeoutMs = 20000) const;
    // The tail of the log, for failure messages.
    std::string logTail(int characters = 3000) const;

    // ---- the tray: how a user reaches the history, the task center and the account
    // Starts a tray (trayer, docked at the top right) for this journey; call it before launch(), which then waits
    // for the status item to dock instead of for the home window.
    void startTray();
    // The same with the panel painted in `panel` (trayer's tint), for what the status item looks like on it.
    void startTray(const QColor &panel);
    // The status item docked in the tray, once launched.
    std::optional<QRect> trayIcon() const;
    // Clicks the status item and waits for its popover (300 × 452); returns the popover's frame on the screen.
    std::optional<QRect> openTrayPopover();

    // ---- the accessibility tree: what a screen reader reads of the program, and presses
    // The program's tree now (empty until it joined the accessibility bus).
    AccessibleTree accessibleTree() const { return AccessibleTree(isRunning() ? pid() : 0); }
    // Waits until a showing object of the program matches, and returns it as read then.
    std::optional<Accessible> waitForAccessible(const std::function<bool(const Accessible &)> &matches,
                                                int timeoutMs = 20000) const;
    // … one named `name` exactly, with the role `role` when one is given ("push button", "menu item"…), inside
    // `area` of the screen when one is given.
    std::optional<Accessible> waitForAccessible(const QString &name, const QString &role = {}, const QRect &area = {},
                                                int timeoutMs = 20000) const;
    // `object` once it lies within `area`, read again: a card is named as it shows, and its window is placed when
    // the window manager has mapped it, later on a busy machine. As last read if it is still elsewhere after
    // `timeoutMs`, so that the caller's check says where it lies.
    Accessible placedWithin(const Accessible &object, const QRect &area, int timeoutMs = 5000) const;
    // Waits until no showing object matches.
    bool waitForNoAccessible(const std::function<bool(const Accessible &)> &matches, int timeoutMs = 10000) const;
    // Does what a click does: the object's press action (else its toggle), or a click at its centre when it has
    // neither. The second form waits for the object first.
    bool press(const Accessible &object);
    bool press(const QString &name, const QString &role = {}, const QRect &area = {}, int timeoutMs = 20000);
    // Opens a menu with `open` (a right-click, a press of a "more" button) and chooses the entry at the end of
    // `path` ({"Widgets", "Steady"}), opening each submenu on the way. A loaded program may miss a click: the menu
    // is opened again until the entry is chosen or `timeoutMs` has passed.
    bool chooseMenuItem(const std::function<void()> &open, const QStringList &path, int timeoutMs = 90000);
    // Opens the status item's popover and presses its row or button named `name`.
    bool pressInTrayPopover(const QString &name, int timeoutMs = 30000);
    // Waits until the program shows `text` (part of an object's name, description or text) inside `area` when one
    // is given, and returns that object.
    std::optional<Accessible> waitForText(const QString &text, const QRect &area = {}, int timeoutMs = 20000) const;
    // The object showing `text` now, read once: for words that must not be there once the window has filled in.
    std::optional<Accessible> shownText(const QString &text, const QRect &area = {}) const;
    // The program's showing objects, for failure messages.
    std::string describeAccessibles() const;

    // ---- the selection and the hotkey
    // Shows `line` in an xterm (one at a time per journey), gives it the focus and selects the line by a triple click,
    // as a user does; waits until the PRIMARY selection holds it.
    void selectInXterm(const QString &line);
    // Shows `lines` one under the other in an xterm tall enough for them and selects them all, from the first line to
    // the last (a triple click, then a right click that extends it); waits until the PRIMARY selection holds them.
    void selectLinesInXterm(const QStringList &lines);
    QString xtermWindow() const { return m_xtermWindow; }
    // Gives the focus back to the xterm (its selection stays).
    void focusXterm() { focusTerminal(m_xtermWindow); }
    // Gives the focus to a terminal window (an X id) of the journey's own.
    void focusTerminal(const QString &window);
    // The default hotkey, Alt+Space, held briefly as a hand does.
    void pressHotkey();
    void pressCtrlAltSpace();
    // Lets the window manager hold Alt+Space, as many desktops do, until the journey ends.
    void giveAltSpaceToTheWindowManager();

    // ---- what a user sees
    // The program's mapped, visible windows, bottom to top in the window manager's stacking order.
    QList<Window> windows() const;
    // The program's windows as text (id, title, frame, decoration), for failure messages.
    std::string describeWindows() const;
    // Waits until a window of the program matches, and returns it.
    std::optional<Window> waitForWindow(const std::function<bool(const Window &)> &matches,
                                        int timeoutMs = 20000) const;
    std::optional<Window> waitForTitle(const QString &title, int timeoutMs = 20000) const;
    // Waits until no window of the program matches.
    bool waitForNoWindow(const std::function<bool(const Window &)> &matches, int timeoutMs = 10000) const;
    // The window that has the keyboard focus (xdotool getwindowfocus), and the active one (_NET_ACTIVE_WINDOW).
    QString focusedWindow() const;
    QString activeWindow() const;
    // Whether `upper` is stacked above `lower` (_NET_CLIENT_LIST_STACKING; override-redirect windows are not in it).
    bool isAbove(const QString &upper, const QString &lower) const;

    // A picture of the screen (or a part of it), saved as build/journeys/<suite>.<journey>/NN-<step>.png.
    QImage screenshot(const QString &step, const QRect &region = {});
    // Part of the screen (all of it by default) as it is now, not kept among the steps; nothing when `area` lies
    // off the screen.
    QImage capture(const QRect &area = {}) const;

    // ---- pointer and keys (xdotool)
    // Carries `items` from another application's window to `target` and lets go there, as a file manager's drag
    // does: paths go as file URLs, web addresses (http:, https:) as text. The target's answer as the source heard
    // it: taken, refused (the drag's cursor said no and nothing was dropped), or none (no answer came). The source
    // stays until the next drag or the journey's end, as a file manager does.
    enum class DropAnswer { taken, refused, none };
    DropAnswer drop(const QStringList &items, const QPoint &target);
    void moveTo(const QPoint &point);
    void click(const QPoint &point, int button = 1);
    // Clicks into a text at `inText`, goes to its end (Ctrl+End) and types `word` there, as a user adds to a text.
    void typeAtTheEnd(const QPoint &inText, const QString &word);
    void key(const QString &keys);
public:
    // Where text in the content pages' accent colour (their links) stands in `picture`, at least 20 pixels wide.
    static std::optional<QRect> accentTextIn(const QImage &picture);
    // The frame number burnt into a fixture video frame whose centre is at `centre` of `picture` (its squares are
    // `square` pixels wide at the shown size), or -1 when the squares are not there.
    static int frameNumberAt(const QImage &picture, const QPoint &centre, int square);
    // Runs a program to its end; its standard output, or nothing when it failed.
    static std::optional<QString> run(const QString &program, const QStringList &arguments, int timeoutMs = 10000);
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);
    // Watches `condition` for `periodMs` of wall time, not scaled by `slowdown`, and says whether it came true: for
    // what must not happen in a period the program's own clock sets, such as a clip's playing time.
    static bool watch(const std::function<bool()> &condition, int periodMs);

    static QRect screen() { return QRect(0, 0, 1280, 800); }

private:
    // Starts the xterm (one per journey) showing `lines` and gives it the focus.
    void showInXterm(const QStringList &lines);
    void stopXterm();
    void stopDragSource();

    QString m_home;
    QProcess m_app;
    QMetaObject::Connection m_ended; // notes how the program launched last ended (TOBREL_JOURNEY_PROCESSES)
    QString m_launch;                // the launch's name in that record
    QProcess m_xterm;
    QProcess m_tray;
    QProcess m_dragSource;
    QString m_xtermWindow;
    int m_shots = 0;
    bool m_hotkeyRefused = false;
    bool m_keepStandardError = false;
    bool m_gaveAltSpace = false;
    bool m_statusNotifierHost = false;
    bool m_pressWhileStarting = false;
};

} // namespace Journeys
