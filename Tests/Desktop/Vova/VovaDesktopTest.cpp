#include "App/StatusBarController.h"
#include "Preview/PreviewLayout.h"
#include "Core/Preferences.h"
#include "DesktopTools.h"
#include "Platform/StandardPaths.h"
#include "Platform/UserDefaults.h"
#include "UI/ErrorTooltip.h"
#include "Support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using DesktopTools::run;
using TestEnvironment::waitFor;

namespace {

const QString kBinary = QStringLiteral(TOBREL_BINARY_DIR "/tobrel");

QString appLog()
{
    QFile file(StandardPaths::applicationSupport() + QStringLiteral("/Tobrel/app.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool waitForLogCount(const QString &text, int count, int timeoutMs = 10000)
{
    return waitFor([&] { return appLog().count(text) >= count; }, timeoutMs);
}

void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

bool xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments).has_value();
}

// Asks the window manager to activate a window and waits until it has the keyboard focus.
bool activate(const QString &windowId)
{
    return waitFor(
        [&] {
            xdotool({QStringLiteral("windowactivate"), windowId});
            return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).value_or(QString()).trimmed()
                == windowId;
        },
        5000);
}

// Answers a question window with a key. Another of the program's windows that is still coming up (the inspector of
// the files just opened) may take the focus back before the key arrives: the key goes again until the question
// has gone.
bool answer(qint64 pid, const QString &title, const QString &key)
{
    return waitFor(
        [&] {
            const std::optional<QString> ids = run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(pid), QStringLiteral("--name"), title});
            const QStringList shown = ids.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (shown.isEmpty())
                return true;
            if (activate(shown.first()))
                xdotool({QStringLiteral("key"), key});
            return false;
        },
        30000);
}

// The times of the log lines holding `text`, oldest first.
QList<QDateTime> logTimes(const QString &text)
{
    QList<QDateTime> times;
    for (const QString &line : appLog().split(QLatin1Char('\n'))) {
        if (line.contains(text))
            times.append(QDateTime::fromString(line.mid(1, 23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    }
    return times;
}

// Where a window is on the screen, as the X server says.
std::optional<QRect> geometry(const QString &windowId)
{
    const std::optional<QString> shell =
        run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windowId});
    if (!shell)
        return std::nullopt;
    QHash<QString, int> values;
    for (const QString &line : shell->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList pair = line.split(QLatin1Char('='));
        if (pair.size() == 2)
            values.insert(pair.at(0), pair.at(1).toInt());
    }
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

// The visible windows of a process (optionally only those of a name), with their frames.
QList<QPair<QString, QRect>> windowsOf(qint64 pid, const QString &name = {})
{
    // xdotool joins conditions with "or" unless told otherwise.
    QStringList arguments{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(pid)};
    if (!name.isEmpty())
        arguments << QStringLiteral("--name") << name;
    QList<QPair<QString, QRect>> found;
    const std::optional<QString> ids = run(QStringLiteral("xdotool"), arguments);
    for (const QString &id : ids.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (const std::optional<QRect> frame = geometry(id))
            found.append({id, *frame});
    }
    return found;
}

std::optional<QPair<QString, QRect>> waitForWindow(qint64 pid, const std::function<bool(const QRect &)> &matches,
                                                  const QString &name = {}, int timeoutMs = 8000)
{
    std::optional<QPair<QString, QRect>> result;
    waitFor(
        [&] {
            for (const auto &window : windowsOf(pid, name)) {
                if (matches(window.second)) {
                    result = window;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return result;
}

QImage screenshot(const QString &name, const QRect &region)
{
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR "/desktop-shots");
    QDir().mkpath(folder);
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                   QStringLiteral("%1x%2+%3+%4").arg(region.width()).arg(region.height())
                                       .arg(region.x()).arg(region.y()),
                                   QStringLiteral("+repage"), file},
        10000);
    return QImage(file);
}

// Takes the screenshot once `region` has stopped changing (a page rendered, a spinner gone): two pictures half a
// second apart that are the same.
bool screenshotWhenSettled(const QString &name, const QRect &region, int timeoutMs = 30000)
{
    QImage last;
    return waitFor(
        [&] {
            const QImage now = screenshot(name, region);
            const bool settled = !now.isNull() && now == last;
            last = now;
            if (!settled)
                pause(500);
            return settled;
        },
        timeoutMs);
}

// A fake StatusNotifierItem watcher, as a desktop's panel offers: it records the items that register.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return registered; }
    QStringList registered;
    QString lastSender;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        registered.append(service);
        lastSender = message.service();
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();
};

class VovaDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(DesktopTools::freeAltSpaceFromTheWindowManager()); }

    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        // The application wrote its own settings meanwhile: write these anew, and before it starts.
        Preferences::shared().setPeekEnabled(false);
        Preferences::shared().setPeekEnabled(true);
        Preferences::shared().setHasOfferedDefaultViewer(true);
        Preferences::shared().setHasOfferedDefaultViewer(false);
        UserDefaults::standard().synchronize();
    }
    void TearDown() override
    {
        stop(app);
        for (QProcess *helper : helpers)
            stop(*helper);
        qDeleteAll(helpers);
    }

    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }

    void launch()
    {
        const int started = appLog().count(QStringLiteral("AppDelegate: All components initialized"));
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(kBinary, {});
        ASSERT_TRUE(app.waitForStarted());
        // Seconds on a busy machine.
        ASSERT_TRUE(waitForLogCount(QStringLiteral("AppDelegate: All components initialized"), started + 1, 60000));
    }

    // Launches and waits until the home window, which a launch without a tray shows shortly after it is done, has
    // come up and taken the focus, and the media windows have loaded. Qt asks for a window's activation only once
    // it has handled the window's map, and loading the media windows holds up the program for seconds on a busy
    // machine: a window shown for the selection before both are over would lose the focus to the home window.
    void launchToHome()
    {
        const int homes = appLog().count(QStringLiteral("showing the home window"));
        const int loads = appLog().count(QStringLiteral("MediaWindowsModule: media windows loaded"));
        const int warmUps = appLog().count(QStringLiteral("MediaWindowsModule: first-use work done off screen"));
        launch();
        ASSERT_TRUE(waitForLogCount(QStringLiteral("showing the home window"), homes + 1, 60000));
        const auto home = waitForWindow(app.processId(), [](const QRect &frame) { return frame.size() == QSize(1080, 720); },
                                        {}, 30000);
        ASSERT_TRUE(home.has_value()) << appLog().right(2000).toStdString();
        ASSERT_TRUE(waitForLogCount(QStringLiteral("MediaWindowsModule: media windows loaded"), loads + 1, 60000))
            << appLog().right(2000).toStdString();
        // The warm-up holds the main thread for a moment; the home window's own activation, sent once its map is
        // seen, may wait behind it and would take the focus from a window the test shows meanwhile.
        ASSERT_TRUE(waitForLogCount(QStringLiteral("MediaWindowsModule: first-use work done off screen"), warmUps + 1, 60000))
            << appLog().right(2000).toStdString();
        ASSERT_TRUE(waitFor([&] {
            return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).value_or(QString()).trimmed()
                == home->first;
        }, 20000)) << "the home window never took the focus";
    }

    // Later launches with files, started `gapMs` apart (a launch takes longer than the gap: they run side by
    // side): each hands its files to the running instance and ends.
    void open(const QList<QStringList> &launches, int gapMs = 0)
    {
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const QStringList &files : launches) {
            if (!processes.empty())
                pause(gapMs);
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->start(kBinary, files);
        }
        for (const auto &process : processes) {
            // A launch loads the whole toolkit before it hands over, and the running instance may be busy loading
            // its media windows for the launch before: slow on a busy machine.
            process->waitForFinished(60000);
            ASSERT_TRUE(process->state() == QProcess::NotRunning)
                << "a later launch did not end: " << process->readAllStandardError().toStdString()
                << "\napplication log:\n" << appLog().right(2000).toStdString();
            EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        }
    }

    QProcess *helper(const QString &program, const QStringList &arguments)
    {
        auto *process = new QProcess;
        helpers.append(process);
        process->start(program, arguments);
        process->waitForStarted();
        return process;
    }

    QProcess app;
    QList<QProcess *> helpers;
};

} // namespace

TEST_F(VovaDesktopTest, TextWithoutAPathShowsTheTooltipBesideThePointer)
{
    // The hotkey is armed once the tap's own thread runs, which comes after the launch's log on a busy machine.
    const int taps = appLog().count(QStringLiteral("KeyboardMonitor: Tap run loop started"));
    launchToHome();
    ASSERT_TRUE(waitForLogCount(QStringLiteral("KeyboardMonitor: Tap run loop started"), taps + 1, 60000));
    QPlainTextEdit editor;
    editor.setWindowTitle(QStringLiteral("Selection source"));
    editor.setPlainText(QStringLiteral("ok, no"));
    editor.selectAll();
    editor.resize(300, 120);
    ASSERT_TRUE(DesktopTools::showActive(editor));
    // "mousemove --sync" waits for the pointer to move: start from elsewhere (a repeated run left it there).
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("10")}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("500"), QStringLiteral("400")}));

    const int before = appLog().count(QStringLiteral("AppDelegate: No media path in selected text"));
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("keydown"), QStringLiteral("space")}));
    pause(100);
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("space"), QStringLiteral("keyup"), QStringLiteral("alt")}));
    ASSERT_TRUE(waitForLogCount(QStringLiteral("AppDelegate: No media path in selected text"), before + 1, 30000))
        << appLog().right(2000).toStdString();

    // The card: as wide as its message needs (200…420), 48 high, 20 px right of the pointer, centred on it.
    const auto tooltip = waitForWindow(app.processId(), [](const QRect &frame) {
        return frame.height() == 48 && frame.width() >= 200 && frame.width() <= 420;
    });
    ASSERT_TRUE(tooltip.has_value());
    EXPECT_EQ(tooltip->second.x(), 520);
    EXPECT_EQ(tooltip->second.y() + tooltip->second.height() / 2, 400);
    EXPECT_EQ(tooltip->second.size(),
              ErrorTooltip::sizeFor(QStringLiteral("No image or video found in selection")).toSize());
    screenshot(QStringLiteral("vova-tooltip"), tooltip->second.adjusted(-40, -20, 40, 20));
}

TEST_F(VovaDesktopTest, AMarkdownPathInTheSelectionOpensTheContentPanel)
{
    const QString notes = TestEnvironment::writeFile(TestEnvironment::home() + QStringLiteral("/vova/notes.md"),
                                                     "# Release notes\n\nEverything *worked*.\n");
    launchToHome();
    QPlainTextEdit editor;
    editor.setWindowTitle(QStringLiteral("Selection source"));
    editor.setPlainText(notes);
    editor.selectAll();
    editor.resize(500, 120);
    ASSERT_TRUE(DesktopTools::showActive(editor));

    const QString opened = QStringLiteral("ContentPanel frame changed");
    const int before = appLog().count(opened);
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("keydown"), QStringLiteral("space")}));
    pause(100);
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("space"), QStringLiteral("keyup"), QStringLiteral("alt")}));
    ASSERT_TRUE(waitForLogCount(opened, before + 1)) << appLog().right(2000).toStdString();
    // A document's panel is 720 wide (its height is held to the screen).
    const auto panel = waitForWindow(app.processId(), [](const QRect &frame) { return frame.width() == 720; });
    ASSERT_TRUE(panel.has_value());
    // The page renders once the web engine has started (seconds on a cold, busy machine).
    EXPECT_TRUE(screenshotWhenSettled(QStringLiteral("vova-content-panel-markdown"), panel->second));
}

TEST_F(VovaDesktopTest, TwoDocumentsInTheSelectionOpenThePreviewPanelByThePointer)
{
    const QString notes = TestEnvironment::writeFile(TestEnvironment::home() + QStringLiteral("/vova/notes.md"),
                                                     "# Notes\n");
    const QString todo = TestEnvironment::writeFile(TestEnvironment::home() + QStringLiteral("/vova/todo.txt"),
                                                    "buy milk\n");
    launchToHome();
    QPlainTextEdit editor;
    editor.setWindowTitle(QStringLiteral("Selection source"));
    editor.setPlainText(notes + QLatin1Char(' ') + todo);
    editor.selectAll();
    editor.resize(600, 120);
    ASSERT_TRUE(DesktopTools::showActive(editor));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("420")}));

    const int read = appLog().count(QStringLiteral("AppDelegate: detected "));
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("keydown"), QStringLiteral("space")}));
    pause(100);
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("space"), QStringLiteral("keyup"), QStringLiteral("alt")}));
    // The editor answers the program's read of its selection from this thread: keep it free (no waiting on other
    // programs) until the selection has been read.
    ASSERT_TRUE(waitForLogCount(QStringLiteral("AppDelegate: detected "), read + 1, 30000))
        << appLog().right(2000).toStdString();
    // Two documents: the split view, one sidebar row each, on the pointer's screen.
    const QSize expected = PreviewLayout::panelSize(PreviewLayout::Mode::splitView, 2).toSize();
    const auto panel = waitForWindow(app.processId(), [&](const QRect &frame) {
        return qAbs(frame.width() - expected.width()) <= 1 && qAbs(frame.height() - expected.height()) <= 1;
    });
    ASSERT_TRUE(panel.has_value()) << appLog().right(2000).toStdString();
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(panel->second));
    // The first page renders.
    EXPECT_TRUE(screenshotWhenSettled(QStringLiteral("vova-preview-panel-two-documents"), panel->second));
}

TEST_F(VovaDesktopTest, FilesOpenedTogetherAreOneBatchAndTheOfferComesOnce)
{
    const QString a = TestEnvironment::writeFile(TestEnvironment::home() + QStringLiteral("/batch/a.png"), "png");
    const QString b = TestEnvironment::writeFile(TestEnvironment::home() + QStringLiteral("/batch/b.png"), "png");
    // The offer comes only while another viewer is the default (a run before may have accepted it).
    ASSERT_TRUE(run(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QStringLiteral("display-im6.q16.desktop"),
                                                 QStringLiteral("image/png")}));
    launch();
    const QString received = QStringLiteral("AppDelegate: Received open request");
    const QString twoAsOne = QStringLiteral("opening 2 Finder media item(s) as one batch");
    const QString oneAsOne = QStringLiteral("opening 1 Finder media item(s) as one batch");

    // Two launches started some time apart. How far apart they reach the running instance depends on how busy the
    // machine is, so the log's receipt times decide what the batches must be: a receipt within 0.3 s of the one
    // before joins its batch.
    const auto openAndCheckBatches = [&](int gapMs) {
        const int receivedBefore = appLog().count(received);
        const int pairs = appLog().count(twoAsOne);
        const int singles = appLog().count(oneAsOne);
        open({{a}, {b}}, gapMs);
        ASSERT_TRUE(waitForLogCount(received, receivedBefore + 2, 30000));
        const QList<QDateTime> times = logTimes(received);
        const qint64 arrivedMs = times.at(times.size() - 2).msecsTo(times.last());
        if (arrivedMs < 280) {
            ASSERT_TRUE(waitForLogCount(twoAsOne, pairs + 1, 30000)) << appLog().right(3000).toStdString();
            EXPECT_EQ(appLog().count(oneAsOne), singles);
        } else if (arrivedMs > 320) {
            ASSERT_TRUE(waitForLogCount(oneAsOne, singles + 2, 30000)) << appLog().right(3000).toStdString();
            EXPECT_EQ(appLog().count(twoAsOne), pairs);
        }
    };
    openAndCheckBatches(100);

    // The offer, about 0.8 s after the first batch with media: declined here.
    const auto offer = waitForWindow(app.processId(), [](const QRect &) { return true; },
                                     QStringLiteral("Make Tobrel your default viewer"), 30000);
    ASSERT_TRUE(offer.has_value());
    screenshot(QStringLiteral("vova-default-viewer-offer"), offer->second.adjusted(-10, -40, 10, 10));
    ASSERT_TRUE(answer(app.processId(), QStringLiteral("Make Tobrel"), QStringLiteral("Escape")));

    // Launches 0.5 s apart (two batches when they arrive so), and the offer does not come again.
    openAndCheckBatches(500);
    pause(1200);
    EXPECT_TRUE(windowsOf(app.processId(), QStringLiteral("Make Tobrel")).isEmpty());
}

TEST_F(VovaDesktopTest, AcceptingTheOfferMakesTobrelTheDefaultAsTheDesktopReadsIt)
{
    ASSERT_TRUE(run(QStringLiteral(TOBREL_SOURCE_DIR "/tools/install-desktop-entry"), {kBinary}, 20000));
    // Another viewer is the default at first.
    ASSERT_TRUE(run(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QStringLiteral("display-im6.q16.desktop"),
                                                 QStringLiteral("image/png")}));
    const QString a = TestEnvironment::writeFile(TestEnvironment::home() + QStringLiteral("/accept/a.png"), "png");
    launch();
    open({{a}});
    // The offer waits for xdg-mime to read every image type back: seconds on a busy machine.
    const auto offer = waitForWindow(app.processId(), [](const QRect &) { return true; },
                                     QStringLiteral("Make Tobrel your default viewer"), 20000);
    ASSERT_TRUE(offer.has_value()) << appLog().right(1500).toStdString();
    ASSERT_TRUE(answer(app.processId(), QStringLiteral("Make Tobrel"), QStringLiteral("Return")));
    // Written with xdg-mime, one type after another: seconds each on a busy machine.
    const auto done = waitForWindow(app.processId(), [](const QRect &) { return true; },
                                    QStringLiteral("Tobrel is now the default viewer"), 90000);
    ASSERT_TRUE(done.has_value()) << appLog().right(1500).toStdString();
    screenshot(QStringLiteral("vova-default-viewer-done"), done->second.adjusted(-10, -40, 10, 10));
    for (const char *type : {"image/png", "image/jpeg", "image/webp", "video/mp4", "video/webm"}) {
        EXPECT_EQ(run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QString::fromUtf8(type)})
                      .value_or(QString()).trimmed(),
                  QStringLiteral("tobrel.desktop"))
            << type;
    }
    answer(app.processId(), QStringLiteral("Tobrel is now the default viewer"), QStringLiteral("Return"));
}

TEST_F(VovaDesktopTest, TheTrayPopoverHangsUnderTheIconInTrayer)
{
    helper(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                      QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                                      QStringLiteral("true"), QStringLiteral("--SetPartialStrut"), QStringLiteral("true")});
    ASSERT_TRUE(waitFor([] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")})
            .has_value();
    }, 5000));
    launch();
    const auto icon = waitForWindow(app.processId(), [](const QRect &frame) {
        return frame.width() <= 32 && frame.height() <= 32 && frame.y() < 32;
    });
    ASSERT_TRUE(icon.has_value()) << "the status item did not dock in trayer";
    const QPoint centre = icon->second.center();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
                         QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")}));
    const auto popover = waitForWindow(app.processId(), [](const QRect &frame) {
        return frame.size() == QSize(300, 452);
    });
    ASSERT_TRUE(popover.has_value()) << appLog().right(1500).toStdString();
    const QRect available(0, 0, 1280, 800);
    const QRect expected = StatusBarController::popoverFrame(icon->second, available);
    EXPECT_EQ(popover->second.y(), icon->second.bottom() + 1 + 6);
    EXPECT_EQ(popover->second.x(), expected.x());
    screenshot(QStringLiteral("vova-tray-popover"), QRect(popover->second.x() - 20, 0, 340, popover->second.bottom() + 20));
}

TEST_F(VovaDesktopTest, AClickOnTheIconClosesTheOpenPopover)
{
    helper(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                      QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                                      QStringLiteral("true"), QStringLiteral("--SetPartialStrut"), QStringLiteral("true")});
    ASSERT_TRUE(waitFor([] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")})
            .has_value();
    }, 5000));
    launch();
    const auto icon = waitForWindow(app.processId(), [](const QRect &frame) {
        return frame.width() <= 32 && frame.height() <= 32 && frame.y() < 32;
    });
    ASSERT_TRUE(icon.has_value()) << "the status item did not dock in trayer";
    const QPoint centre = icon->second.center();
    // "mousemove --sync" waits for the pointer to move, so start from elsewhere: the previous test may have left
    // it on the icon.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("400")}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
                         QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")}));
    const auto popover = waitForWindow(app.processId(), [](const QRect &frame) {
        return frame.size() == QSize(300, 452);
    });
    ASSERT_TRUE(popover.has_value()) << appLog().right(1500).toStdString();
    const QRect available(0, 0, 1280, 800);
    const QRect expected = StatusBarController::popoverFrame(icon->second, available);
    EXPECT_EQ(popover->second.y(), icon->second.bottom() + 1 + 6);
    EXPECT_EQ(popover->second.x(), expected.x());

    // A click on the icon while the popover is open closes it, also one quick enough to make a double click.
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitFor(
        [&] {
            const auto windows = windowsOf(app.processId());
            return std::none_of(windows.begin(), windows.end(),
                                [](const auto &window) { return window.second.size() == QSize(300, 452); });
        },
        20000))
        << appLog().right(1500).toStdString();
}

TEST_F(VovaDesktopTest, AStatusNotifierWatcherGetsTheItemAndItsActivationOpensThePopoverAtThePointer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                       QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    launch();
    ASSERT_TRUE(waitFor([&] { return !watcher.registered.isEmpty(); }, 8000));
    const QString service = watcher.registered.first().startsWith(QLatin1Char('/')) ? watcher.lastSender
                                                                                   : watcher.registered.first();
    const QString path = watcher.registered.first().startsWith(QLatin1Char('/')) ? watcher.registered.first()
                                                                                : QStringLiteral("/StatusNotifierItem");
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("700"), QStringLiteral("300")}));
    QDBusMessage activate = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QStringLiteral("Activate"));
    activate << 700 << 300;
    bus.call(activate, QDBus::Block, 5000);
    const auto popover = waitForWindow(app.processId(), [](const QRect &frame) {
        return frame.size() == QSize(300, 452);
    });
    ASSERT_TRUE(popover.has_value()) << appLog().right(1500).toStdString();
    EXPECT_EQ(popover->second, StatusBarController::popoverFrame(QRect(700, 300, 1, 1), QRect(0, 0, 1280, 800)));
    stop(app);
    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

#include "VovaDesktopTest.moc"
