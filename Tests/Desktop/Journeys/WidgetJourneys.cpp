// Widgets as a user runs them, against the local service (Tests/FakeBackend/LocalService) on 127.0.0.1: a run
// started from the inspector's menu, its result in Downloads/Tobrel and in the task center; connections that drop
// and a program killed mid-run, never charged twice.

#include "WindowsJourneySupport.h"

#include "FakeBackend/LocalService.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>

using namespace Journeys;
using namespace Journeys::Windows;

namespace {

class WidgetJourney : public Journey {
protected:
    void SetUp() override
    {
        Journey::SetUp();
        ASSERT_TRUE(service.start());
        // The harness's keyring outlives a journey: a session another journey stored must not stand in for ours.
        run(QStringLiteral("secret-tool"), {QStringLiteral("clear"), QStringLiteral("service"),
                                            QStringLiteral("ai.vornalix.tobrel.auth"), QStringLiteral("account"),
                                            QStringLiteral("tobrel.auth.session")});
    }
    void TearDown() override
    {
        Journey::TearDown();
        service.stop();
    }

    // The home points at the service, signed in, with both widgets installed.
    void configure(bool signedIn = true, bool installed = true)
    {
        QDir().mkpath(path(QStringLiteral(".config/Tobrel")));
        ASSERT_TRUE(service.configure(path(QStringLiteral(".config/Tobrel/defaults.json")), signedIn, installed));
    }

    // Opens the harbour picture in the inspector by the hotkey.
    std::optional<Window> inspectHarbor()
    {
        selectInXterm(path(Fixture::harbor));
        pressHotkey();
        return waitForTitle(QStringLiteral("Image Inspect"));
    }

    // Right-clicks the picture and picks the widget command named `command` from the menu's Widgets submenu.
    bool runFromMenu(const Window &inspector, const QString &command)
    {
        click(inspector.frame.center(), 3);
        const auto find = [this](const QString &word, std::optional<QRect> &found) {
            return waitUntil(
                [&] {
                    found = findText(screenshot(QStringLiteral("menu")), word);
                    return found.has_value();
                },
                60000);
        };
        std::optional<QRect> widgets;
        if (!find(QStringLiteral("Widgets"), widgets))
            return false;
        moveTo(widgets->center());
        std::optional<QRect> entry;
        if (!find(command, entry))
            return false;
        // Along the submenu's row first, so the pointer does not cross the rows below "Widgets".
        moveTo(QPoint(entry->center().x(), widgets->center().y()));
        click(entry->center());
        return true;
    }

    QStringList results() const
    {
        return QDir(path(QStringLiteral("Downloads/Tobrel"))).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    // The runs as the program stored them.
    QJsonArray storedRuns() const
    {
        QFile file(path(QStringLiteral(".local/share/Tobrel/widget-tasks.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    void kill()
    {
        ::kill(static_cast<pid_t>(pid()), SIGKILL);
        waitUntil([this] { return !isRunning(); });
    }

    LocalService service;
};

} // namespace

// E-mail sign-in from the tray: the code the service sent signs the user in, and the tray's account row then shows
// the account and its credits.
TEST_F(WidgetJourney, EmailSignInFromTheTrayShowsTheAccount)
{
    configure(false, true);
    startTray();
    launch();
    std::optional<QRect> popover = openTrayPopover();
    ASSERT_TRUE(popover) << describeWindows();
    ASSERT_TRUE(findText(screenshot(QStringLiteral("signed-out-tray"), *popover), QStringLiteral("Sign"),
                         popover->topLeft()));
    click(popover->topLeft() + accountRow);
    const std::optional<Window> panel =
        waitForWindow([](const Window &window) { return window.frame.size() == QSize(400, 500); });
    ASSERT_TRUE(panel) << describeWindows() << logTail();
    // Finds a word in the panel (its page draws once WebEngine has started) and clicks it.
    const auto clickWord = [&](const QString &word) {
        std::optional<QRect> found;
        const bool seen = waitUntil(
            [&] {
                found = findText(screenshot(QStringLiteral("sign-in"), panel->frame), word, panel->frame.topLeft());
                return found.has_value();
            },
            120000);
        if (seen)
            click(found->center());
        return seen;
    };
    ASSERT_TRUE(clickWord(QStringLiteral("Email")));
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                    QStringLiteral("ada@example.com")});
    // The buttons come next in the focus order (their light fills read poorly).
    key(QStringLiteral("Tab"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(clickWord(QStringLiteral("digit"))) << "no code field after sending";
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                    service.accounts.emailCode()});
    key(QStringLiteral("Tab"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return service.accounts.issuedTokens().size() == 1; }, 20000)) << logTail();
    screenshot(QStringLiteral("signed-in"));

    popover = openTrayPopover();
    ASSERT_TRUE(popover) << describeWindows();
    const QImage tray = screenshot(QStringLiteral("signed-in-tray"), *popover);
    EXPECT_TRUE(findText(tray, QStringLiteral("Account"), popover->topLeft()));
    EXPECT_TRUE(findText(tray, QStringLiteral("credits"), popover->topLeft()));
}

// A run from the inspector's menu: the picture breathes while it runs, the result joins the session, is saved into
// Downloads/Tobrel, and the task center lists the run with its result.
TEST_F(WidgetJourney, ARunFromTheInspectorDeliversItsResult)
{
    configure();
    startTray();
    launch();
    const std::optional<Window> inspector = inspectHarbor();
    ASSERT_TRUE(inspector) << describeWindows() << logTail();
    ASSERT_TRUE(runFromMenu(*inspector, QStringLiteral("Sharpen"))) << logTail();
    ASSERT_TRUE(waitUntil([&] { return service.tasks.tasks().size() == 1; }, 30000)) << logTail();
    screenshot(QStringLiteral("running"));
    ASSERT_TRUE(waitUntil([&] { return results().size() == 1; }, 60000))
        << logTail() << QJsonDocument(storedRuns()).toJson().toStdString()
        << " polls: " << service.tasks.tasks().first().polls;
    screenshot(QStringLiteral("result"));
    EXPECT_EQ(service.tasks.charges(), 1);

    const std::optional<QRect> popover = openTrayPopover();
    ASSERT_TRUE(popover);
    click(popover->topLeft() + tasksRow);
    const std::optional<Window> tasks = waitForTitle(QStringLiteral("Tasks"));
    ASSERT_TRUE(tasks) << describeWindows();
    screenshot(QStringLiteral("task-center"), tasks->frame);
}

// A connection that drops while the picture uploads is tried again: the run completes, charged once.
TEST_F(WidgetJourney, AnUploadWhoseConnectionDropsIsSentAgain)
{
    configure();
    TaskRoutes::Fault drop;
    drop.kind = TaskRoutes::FaultKind::drop;
    service.tasks.addFault(TaskRoutes::Route::uploads, drop);
    launch();
    const std::optional<Window> inspector = inspectHarbor();
    ASSERT_TRUE(inspector) << describeWindows() << logTail();
    ASSERT_TRUE(runFromMenu(*inspector, QStringLiteral("Sharpen"))) << logTail();
    ASSERT_TRUE(waitUntil([&] { return results().size() == 1; }, 90000)) << logTail();
    EXPECT_GE(service.backend.requestCount("POST", QStringLiteral("/api/v2/uploads")), 2);
    EXPECT_EQ(service.tasks.charges(), 1);
    screenshot(QStringLiteral("result"));
}

// The program killed (SIGKILL) at each step of a run and started again: the run goes on to its result, or ends
// clearly when nothing reached the service; never lost, never charged twice. A kill after the service charged but
// before its answer arrived lost the paid run before: the relaunch marked it interrupted and its retry charged again.
TEST_F(WidgetJourney, AProgramKilledMidRunResumesAndIsChargedOnce)
{
    struct Row {
        const char *name;
        std::function<void(LocalService &)> arrange;
        std::function<bool(LocalService &, int tasksBefore)> killWhen; // requests counted from the row's start
        bool delivers;
    };
    const Row rows[] = {
        {"during the upload",
         [](LocalService &s) {
             TaskRoutes::Fault stall;
             stall.kind = TaskRoutes::FaultKind::stall;
             s.tasks.addFault(TaskRoutes::Route::uploads, stall);
         },
         [](LocalService &s, int) { return s.backend.requestCount("POST", QStringLiteral("/api/v2/uploads")) > 0; },
         false},
        {"during the submission",
         [](LocalService &s) {
             TaskRoutes::Fault stall;
             stall.kind = TaskRoutes::FaultKind::stall;
             s.tasks.addFault(TaskRoutes::Route::submit, stall);
         },
         [](LocalService &s, int tasksBefore) { return s.tasks.tasks().size() > tasksBefore; }, true},
        {"while polling", [](LocalService &s) { s.setTaskSeconds(20); },
         [](LocalService &s, int tasksBefore) {
             return s.tasks.tasks().size() > tasksBefore && s.tasks.tasks().last().polls > 0;
         },
         true},
        {"during the download",
         [](LocalService &s) {
             TaskRoutes::Fault stall;
             stall.kind = TaskRoutes::FaultKind::stall;
             stall.stallAfterBytes = 10;
             s.tasks.addFault(TaskRoutes::Route::files, stall);
         },
         [](LocalService &s, int) { return s.backend.requestCount("GET", QStringLiteral("/files/sharpened.png")) > 0; },
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        service.tasks.clearFaults();
        service.setTaskSeconds(3);
        const int chargesBefore = service.tasks.charges();
        const int tasksBefore = service.tasks.tasks().size();
        service.backend.clearRequests();
        const QStringList resultsBefore = results();
        const int runsBefore = storedRuns().size();
        configure();
        row.arrange(service);
        launch();
        const std::optional<Window> inspector = inspectHarbor();
        ASSERT_TRUE(inspector) << describeWindows() << logTail();
        ASSERT_TRUE(runFromMenu(*inspector, QStringLiteral("Sharpen"))) << logTail();
        ASSERT_TRUE(waitUntil([&] { return row.killWhen(service, tasksBefore); }, 60000)) << logTail();
        kill();

        service.tasks.clearFaults();
        service.setTaskSeconds(1);
        launch();
        // Until the run ends (the service has no more to say), then what the user has.
        ASSERT_TRUE(waitUntil(
            [&] {
                const QJsonArray runs = storedRuns();
                if (runs.size() != runsBefore + 1)
                    return false;
                const QString phase = runs.first().toObject().value(QStringLiteral("phase")).toString();
                return phase == QLatin1String("completed") || phase == QLatin1String("failed")
                    || phase == QLatin1String("interrupted");
            },
            90000))
            << logTail();
        const QJsonObject ended = storedRuns().first().toObject();
        if (row.delivers) {
            EXPECT_EQ(ended.value(QStringLiteral("phase")).toString().toStdString(), "completed");
            EXPECT_EQ(results().size(), resultsBefore.size() + 1);
            EXPECT_EQ(service.tasks.charges(), chargesBefore + 1);
        } else {
            EXPECT_EQ(ended.value(QStringLiteral("phase")).toString().toStdString(), "interrupted");
            EXPECT_EQ(service.tasks.charges(), chargesBefore);
        }
        EXPECT_EQ(service.tasks.charges(), service.tasks.tasks().size());
        screenshot(QStringLiteral("after-") + QString::fromLatin1(row.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        terminate();
    }
}
