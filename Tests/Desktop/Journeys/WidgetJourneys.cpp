// Widgets as a user runs them, against the local service (Tests/FakeBackend/LocalService) on 127.0.0.1: a run
// started from the inspector's menu or the video window's, its result in Downloads/Tobrel and in the task center;
// connections that drop, a service failing at each step and a program killed mid-run, never charged twice and never
// without a record; a result that is a folder.

#include "WindowsJourneySupport.h"

#include "FakeBackend/LocalService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <csignal>
#include <memory>

using namespace Journeys;
using namespace Journeys::Windows;

namespace {

// A file manager on the session bus, for the journey's lifetime: notes the items it is asked to show. It answers
// while the journey waits (the waits run this process's events).
class FakeFileManager : public QDBusVirtualObject {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString object = QStringLiteral("/org/freedesktop/FileManager1");

    bool registerOnSessionBus()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerVirtualObject(object, this, QDBusConnection::SingleNode) && bus.registerService(service);
    }
    ~FakeFileManager() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(service);
        bus.unregisterObject(object);
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        shown.append(message.arguments().value(0).toStringList());
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.FileManager1\"><method name=\"ShowItems\">"
                              "<arg type=\"as\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>"
                              "</interface>");
    }

    QList<QStringList> shown;
};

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
        return chooseMenuItem([&] { click(inspector.frame.center(), 3); }, {QStringLiteral("Widgets"), command});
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

    // The installed widgets (id → version), as the program stored them.
    QMap<QString, QString> installedWidgets() const
    {
        QFile file(path(QStringLiteral(".config/Tobrel/defaults.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonValue stored =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("tobrel.widgets.installed.v2"));
        const QByteArray list =
            QByteArray::fromBase64(stored.toObject().value(QStringLiteral("$data")).toString().toLatin1());
        QMap<QString, QString> widgets;
        for (const QJsonValue &manifest : QJsonDocument::fromJson(list).array())
            widgets.insert(manifest[QStringLiteral("id")].toString(), manifest[QStringLiteral("version")].toString());
        return widgets;
    }

    // The inspector's market button, in its toolbar, which shows while the pointer is over the window.
    bool pressMarketButton(const Window &inspector)
    {
        moveTo(inspector.frame.center());
        return press(QStringLiteral("Widget Market"), QStringLiteral("push button"), inspector.frame);
    }

    // The service's control routes over HTTP, as a person at a terminal reaches them: /local/state (the charges)
    // and /local/fault.
    QJsonObject control(const QByteArray &method, const QString &pathAndQuery)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(service.baseUrl().resolved(QUrl(pathAndQuery)));
        request.setTransferTimeout(10000);
        QNetworkReply *reply = network.sendCustomRequest(request, method);
        waitUntil([reply] { return reply->isFinished(); }, 15000);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer;
    }
    QJsonObject localState() { return control("GET", QStringLiteral("/local/state")); }

    // The stored run with this id, or none.
    std::optional<QJsonObject> storedRun(const QString &id) const
    {
        for (const QJsonValue &run : storedRuns())
            if (run[QStringLiteral("id")].toString() == id)
                return run.toObject();
        return std::nullopt;
    }
    // The newest stored run of a widget once it has ended in `phase` and is not among `before`.
    std::optional<QJsonObject> waitForNewRun(const QString &widgetID, const QString &phase, const QStringList &before,
                                             int timeoutMs = 90000)
    {
        std::optional<QJsonObject> found;
        waitUntil(
            [&] {
                for (const QJsonValue &run : storedRuns())
                    if (run[QStringLiteral("widgetID")].toString() == widgetID
                        && run[QStringLiteral("phase")].toString() == phase
                        && !before.contains(run[QStringLiteral("id")].toString())) {
                        found = run.toObject();
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    QStringList storedRunIDs() const
    {
        QStringList ids;
        for (const QJsonValue &run : storedRuns())
            ids.append(run[QStringLiteral("id")].toString());
        return ids;
    }

    // Opens the counter clip in the video window by the hotkey.
    std::optional<Window> openCounterVideo()
    {
        selectInXterm(path(Fixture::counterMp4));
        pressHotkey();
        return waitForTitle(QStringLiteral("Video Inspect"));
    }

    void closeWindow(const Window &window)
    {
        activate(window.id);
        key(QStringLiteral("alt+F4"));
        waitForNoWindow([&](const Window &shown) { return shown.id == window.id; });
    }

    // Closes the desktop's notifications, which may lie over the task center's buttons in a screenshot.
    static void closeNotifications() { run(QStringLiteral("dunstctl"), {QStringLiteral("close-all")}); }

    void kill() { killProgram(); }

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
    // Signed out, the account row offers the sign-in.
    ASSERT_TRUE(pressInTrayPopover(QStringLiteral("Sign in"))) << describeWindows() << describeAccessibles();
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

    const std::optional<QRect> popover = openTrayPopover();
    ASSERT_TRUE(popover) << describeWindows();
    const std::optional<Accessible> account = waitForAccessible(
        [&](const Accessible &object) {
            return object.name == QStringLiteral("Account") && object.description.contains(QStringLiteral("credits")) &&
                   popover->contains(object.extents.center());
        },
        20000);
    screenshot(QStringLiteral("signed-in-tray"), *popover);
    EXPECT_TRUE(account) << describeAccessibles();
}

// A run from the inspector's menu: the picture breathes while it runs, the result joins the session, is saved into
// Downloads/Tobrel, and the task center lists the run with its result, shows it in the file manager and opens it.
TEST_F(WidgetJourney, ARunFromTheInspectorDeliversItsResult)
{
    configure();
    FakeFileManager files;
    ASSERT_TRUE(files.registerOnSessionBus());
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

    ASSERT_TRUE(pressInTrayPopover(QStringLiteral("Tasks"))) << describeAccessibles();
    const std::optional<Window> tasks = waitForTitle(QStringLiteral("Tasks"));
    ASSERT_TRUE(tasks) << describeWindows();
    screenshot(QStringLiteral("task-center"), tasks->frame);

    // The run is the selected one: its pane's Show in Files asks the file manager for the result.
    const QString result = path(QStringLiteral("Downloads/Tobrel/") + results().first());
    ASSERT_TRUE(press(QStringLiteral("Show in Files"), QStringLiteral("push button"), tasks->frame, 60000))
        << describeAccessibles();
    ASSERT_TRUE(waitUntil([&] { return !files.shown.isEmpty(); }, 20000)) << logTail();
    EXPECT_EQ(files.shown.first(), QStringList{QString::fromUtf8(QUrl::fromLocalFile(result).toEncoded())});

    // Its Show in Image Inspect opens the result in an inspector of its own (the first one closed).
    activate(inspector->id);
    key(QStringLiteral("alt+F4"));
    ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == inspector->id; }));
    activate(tasks->id);
    ASSERT_TRUE(press(QStringLiteral("Show in Image Inspect"), QStringLiteral("push button"), tasks->frame, 60000))
        << describeAccessibles();
    const std::optional<Window> opened = waitForTitle(QStringLiteral("Image Inspect"));
    ASSERT_TRUE(opened) << describeWindows() << logTail();
    screenshot(QStringLiteral("result-opened"));
}

// A connection that drops in the middle of a large picture's upload is tried again: the run completes, charged
// once. (The network layer's own quiet resend meets the second cut and reports an unknown network error, which
// failed the run at once before.)
TEST_F(WidgetJourney, AnUploadWhoseConnectionDropsIsSentAgain)
{
    configure();
    // Noise does not compress: some 12 MB of PNG, still going out when the connection is cut.
    QImage noise(2000, 2000, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = (seed = seed * 1664525u + 1013904223u) | 0xff000000u;
    }
    const QString large = path(QStringLiteral("Pictures/noise.png"));
    ASSERT_TRUE(noise.save(large));
    TaskRoutes::Fault drop;
    drop.kind = TaskRoutes::FaultKind::cutBody;
    drop.stallAfterBytes = 256 * 1024;
    drop.times = 2;
    service.tasks.addFault(TaskRoutes::Route::uploads, drop);
    launch();
    selectInXterm(large);
    pressHotkey();
    const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"));
    ASSERT_TRUE(inspector) << describeWindows() << logTail();
    ASSERT_TRUE(runFromMenu(*inspector, QStringLiteral("Sharpen"))) << logTail();
    ASSERT_TRUE(waitUntil([&] { return results().size() == 1; }, 90000)) << logTail();
    EXPECT_EQ(service.backend.cutBodyCount(), 2);
    EXPECT_EQ(service.backend.requestCount("POST", QStringLiteral("/api/v2/uploads")), 1);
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
        // Long enough that the first poll finds it running, short enough that the relaunch finds it done.
        {"while polling", [](LocalService &s) { s.setTaskSeconds(5); },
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
        EXPECT_EQ(terminate(), 0) << logTail();
    }
}

// The market from the inspector: it opens beside the window below the desktop's panel bar (it opened at the very
// top, its buttons under the bar, before); both widgets are listed, installed, updated when the catalog has a newer
// version, and removed from the detail page.
TEST_F(WidgetJourney, MarketBrowseInstallUpdateAndRemove)
{
    configure(true, false);
    startTray();
    launch();
    const std::optional<Window> inspector = inspectHarbor();
    ASSERT_TRUE(inspector) << describeWindows() << logTail();
    ASSERT_TRUE(pressMarketButton(*inspector)) << describeAccessibles();
    const std::optional<Window> market =
        waitForWindow([](const Window &window) { return window.frame.width() == 448 && window.frame.height() >= 600; });
    ASSERT_TRUE(market) << describeWindows() << logTail();
    // The panel bar (the tray) takes the screen's top 24 rows.
    EXPECT_GE(market->frame.top(), 24) << describeWindows();
    EXPECT_LE(market->frame.bottom(), screen().bottom());
    const QRect panel = market->frame;
    const QString listItem = QStringLiteral("list item");
    const QString button = QStringLiteral("push button");
    const QString tab = QStringLiteral("page tab");
    ASSERT_TRUE(waitForAccessible(QStringLiteral("Sharpen"), listItem, panel, 60000)) << describeAccessibles() << logTail();
    ASSERT_TRUE(waitForAccessible(QStringLiteral("Describe"), listItem, panel, 60000)) << describeAccessibles();
    // A row's own button, named by what it does now ("Install", "Update").
    const auto pressInRow = [&](const QString &widget, const QString &label) {
        const std::optional<Accessible> row = waitForAccessible(widget, listItem, panel, 30000);
        return row && press(label, button, row->extents, 30000);
    };
    screenshot(QStringLiteral("market"));

    // Install both, one button after the other.
    int installed = 0;
    for (const QString &widget : {QStringLiteral("Sharpen"), QStringLiteral("Describe")}) {
        ASSERT_TRUE(pressInRow(widget, QStringLiteral("Install"))) << describeAccessibles();
        ++installed;
        ASSERT_TRUE(waitUntil([&] { return installedWidgets().size() == installed; }, 20000)) << logTail();
    }
    EXPECT_EQ(installedWidgets().value(LocalService::imageWidgetID), QStringLiteral("1.0.0"));

    // A newer version in the catalog: after a refresh the Updates pill offers it.
    service.publishImageWidgetUpdate(QStringLiteral("1.1.0"));
    ASSERT_TRUE(press(QStringLiteral("Refresh"), button, panel)) << describeAccessibles();
    ASSERT_TRUE(press(QStringLiteral("Updates"), tab, panel)) << describeAccessibles();
    ASSERT_TRUE(pressInRow(QStringLiteral("Sharpen"), QStringLiteral("Update"))) << describeAccessibles() << logTail();
    ASSERT_TRUE(waitUntil(
        [&] { return installedWidgets().value(LocalService::imageWidgetID) == QLatin1String("1.1.0"); }, 20000))
        << logTail();

    // Removed from its detail page, opened from its row under Installed.
    ASSERT_TRUE(press(QStringLiteral("Installed"), tab, panel)) << describeAccessibles();
    ASSERT_TRUE(press(QStringLiteral("Sharpen"), listItem, panel)) << describeAccessibles();
    ASSERT_TRUE(press(QStringLiteral("Remove"), button, panel)) << describeAccessibles() << logTail();
    ASSERT_TRUE(waitUntil([&] { return !installedWidgets().contains(LocalService::imageWidgetID); }, 20000))
        << logTail();
    EXPECT_TRUE(installedWidgets().contains(LocalService::textWidgetID));
    screenshot(QStringLiteral("removed"));
}

// Two monitors side by side with the panel bar on the left one. Qt then reports each monitor whole as its free
// area, and the market opened at the very top, under the bar, with its header buttons hidden; it keeps below the
// bar, also when its window is dragged up to the screen's edge.
TEST_F(WidgetJourney, TheMarketKeepsBelowThePanelBarOnTwoMonitors)
{
    const auto xrandr
        = [](const QStringList &arguments) { return run(QStringLiteral("xrandr"), arguments).has_value(); };
    // The desktop is shared with the journeys after this one: back to one monitor however this one ends.
    const std::shared_ptr<void> oneMonitorAgain(nullptr, [&](void *) {
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("left")});
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("right")});
    });
    ASSERT_TRUE(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("left"), QStringLiteral("640/169x800/254+0+0"),
        QStringLiteral("screen")}));
    ASSERT_TRUE(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("right"),
        QStringLiteral("640/169x800/254+640+0"), QStringLiteral("none")}));
    configure(true, false);
    startTray();
    launch();
    const std::optional<Window> inspector = inspectHarbor();
    ASSERT_TRUE(inspector) << describeWindows() << logTail();
    ASSERT_LE(inspector->frame.right(), 640) << describeWindows();
    ASSERT_TRUE(pressMarketButton(*inspector)) << describeAccessibles();
    const auto market = [this] {
        return waitForWindow(
            [](const Window &window) { return window.frame.width() == 448 && window.frame.height() >= 600; });
    };
    std::optional<Window> panel = market();
    ASSERT_TRUE(panel) << describeWindows() << logTail();
    EXPECT_EQ(panel->frame.top(), 24) << describeWindows();
    EXPECT_EQ(panel->frame.bottom(), screen().bottom()) << describeWindows();
    // The header's refresh and close buttons are readable where the bar would have hidden them.
    screenshot(QStringLiteral("market"));

    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowmove"), inspector->id, QStringLiteral("20"), QStringLiteral("0")});
    ASSERT_TRUE(waitForWindow([](const Window &window) {
        return window.title == QLatin1String("Image Inspect") && window.frame.top() == 0;
    })) << describeWindows();
    panel = market();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->frame.top(), 24) << describeWindows();
    screenshot(QStringLiteral("parent-at-the-top"));
}

// The market resizes from its side and bottom edges (it could not be resized before), down to 400 × 600.
TEST_F(WidgetJourney, TheMarketResizesFromItsEdges)
{
    configure(true, false);
    launch();
    const std::optional<Window> inspector = inspectHarbor();
    ASSERT_TRUE(inspector) << describeWindows() << logTail();
    ASSERT_TRUE(pressMarketButton(*inspector)) << describeAccessibles();
    const auto market = [this](const std::function<bool(const QRect &)> &matches) {
        return waitForWindow([&](const Window &window) {
            return window.title == QLatin1String("Widget Market") && matches(window.frame);
        });
    };
    const std::optional<Window> opened = market([](const QRect &frame) { return frame.width() == 448; });
    ASSERT_TRUE(opened) << describeWindows() << logTail();
    const QRect start = opened->frame;
    const auto drag = [](const QPoint &from, const QPoint &to) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.3"),
                QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()), QStringLiteral("sleep"),
                QStringLiteral("0.3"), QStringLiteral("mouseup"), QStringLiteral("1")});
    };
    // The left edge, 120 to the left.
    drag(QPoint(start.left() + 2, start.center().y()), QPoint(start.left() - 118, start.center().y()));
    std::optional<Window> resized = market([&](const QRect &frame) { return frame.width() >= 448 + 100; });
    ASSERT_TRUE(resized) << describeWindows();
    EXPECT_EQ(resized->frame.right(), start.right());
    // The bottom edge up, far past the smallest height, which holds.
    const QRect wide = resized->frame;
    drag(QPoint(wide.center().x(), wide.bottom() - 2), QPoint(wide.center().x(), wide.top() + 300));
    resized = market([&](const QRect &frame) { return frame.height() < wide.height(); });
    ASSERT_TRUE(resized) << describeWindows();
    EXPECT_EQ(resized->frame.height(), 600);
    screenshot(QStringLiteral("resized"));
}

// A run the service refuses is said where it started, with its whole reason: over the inspector showing one
// picture (no thumbnail to mark, so nothing showed before) and over the video window.
TEST_F(WidgetJourney, ARefusedRunIsSaidInTheInspectorAndTheVideoWindow)
{
    configure();
    TaskRoutes::Fault refuse;
    refuse.kind = TaskRoutes::FaultKind::status;
    refuse.status = 400;
    refuse.times = -1;
    refuse.body = AccountRoutes::failure(
        QStringLiteral("This file is larger than the widget accepts. Make it smaller and try again."));
    service.tasks.addFault(TaskRoutes::Route::submit, refuse);
    launch();
    const auto failedRuns = [this] {
        int failed = 0;
        for (const QJsonValue &run : storedRuns())
            failed += run[QStringLiteral("phase")].toString() == QLatin1String("failed");
        return failed;
    };
    // The toast, centred over the window, names the command's failure and ends with the service's last words.
    const auto saysFailure = [this](const Window &window, const QString &step) {
        const QRect middle = QRect(0, 0, 640, 260).translated(window.frame.center() - QPoint(320, 130));
        const std::optional<Accessible> toast = waitForAccessible(
            [&](const Accessible &object) {
                const QString words = object.name + QLatin1Char('\n') + object.description;
                return middle.contains(object.extents.center()) && words.contains(QStringLiteral("Failed")) &&
                       words.contains(QStringLiteral("smaller"));
            },
            30000);
        screenshot(step, middle);
        return toast.has_value();
    };

    const std::optional<Window> inspector = inspectHarbor();
    ASSERT_TRUE(inspector) << describeWindows() << logTail();
    ASSERT_TRUE(runFromMenu(*inspector, QStringLiteral("Sharpen"))) << logTail();
    ASSERT_TRUE(waitUntil([&] { return failedRuns() == 1; }, 60000)) << logTail();
    EXPECT_TRUE(saysFailure(*inspector, QStringLiteral("inspector-failure"))) << logTail();

    selectInXterm(path(Fixture::counterMp4));
    pressHotkey();
    const std::optional<Window> video = waitForTitle(QStringLiteral("Video Inspect"));
    ASSERT_TRUE(video) << describeWindows() << logTail();
    ASSERT_TRUE(runFromMenu(*video, QStringLiteral("Steady"))) << logTail();
    ASSERT_TRUE(waitUntil([&] { return failedRuns() == 2; }, 60000)) << logTail();
    EXPECT_TRUE(saysFailure(*video, QStringLiteral("video-failure"))) << logTail();
    EXPECT_EQ(service.tasks.charges(), 0);
}

// Steady from the video window's menu to its result: the clip the service made is saved into Downloads/Tobrel and
// the task center lists the run as done, charged once. (The service's default script named a file on port 0, and
// the run failed with "Could not connect to the server." after it was charged.)
TEST_F(WidgetJourney, SteadyFromTheVideoWindowDeliversItsClip)
{
    configure();
    startTray();
    launch();
    const std::optional<Window> video = openCounterVideo();
    ASSERT_TRUE(video) << describeWindows() << logTail();
    ASSERT_TRUE(runFromMenu(*video, QStringLiteral("Steady"))) << describeAccessibles() << logTail();
    const std::optional<QJsonObject> done =
        waitForNewRun(LocalService::videoWidgetID, QStringLiteral("completed"), {});
    ASSERT_TRUE(done) << logTail() << QJsonDocument(storedRuns()).toJson().toStdString();
    screenshot(QStringLiteral("result"));
    QFile clip(done->value(QStringLiteral("outputPath")).toString());
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly)) << clip.fileName().toStdString();
    EXPECT_EQ(QFileInfo(clip).absolutePath(), path(QStringLiteral("Downloads/Tobrel")));
    EXPECT_TRUE(clip.fileName().endsWith(QStringLiteral(".mp4")));
    EXPECT_EQ(clip.read(12).mid(4, 4), QByteArray("ftyp")); // an MP4, as the service served it
    const QJsonObject state = localState();
    EXPECT_EQ(state.value(QStringLiteral("charges")).toInt(), 1);
    EXPECT_EQ(state.value(QStringLiteral("tasks")).toArray().size(), 1);

    ASSERT_TRUE(pressInTrayPopover(QStringLiteral("Tasks"))) << describeAccessibles();
    const std::optional<Window> tasks = waitForTitle(QStringLiteral("Tasks"));
    ASSERT_TRUE(tasks) << describeWindows();
    EXPECT_TRUE(waitForAccessible(QStringLiteral("Steady, Done"), QStringLiteral("list item"), tasks->frame))
        << describeAccessibles();
    closeNotifications();
    screenshot(QStringLiteral("task-center"), tasks->frame);
}

// The service failing Steady at each step: the run ends failed with the step it stopped in (marked on the task
// center's timeline) and the reason; one the service charged stays listed when its video window closes (it was
// removed with the window before, and with it the only way to the paid result), and Retry completes it. The charges
// read from /local/state stay one per submission: a lost answer or a lost download is asked again without a new
// charge; only a task the service no longer knows is submitted anew.
TEST_F(WidgetJourney, SteadyFailingAtEachStepKeepsItsRecordAndRetriesWithoutPayingTwice)
{
    struct Row {
        const char *name;
        const char *fault; // the /local/fault query
        const char *phase; // where the run stopped
        const char *step;  // the timeline step that shows it
        const char *reason;
        int chargedAtFailure;
        int chargedAfterRetry;
    };
    // The poll row comes last: its failed run stays beside the retry's new one.
    const Row rows[] = {
        {"upload", "route=uploads&kind=status&status=500&times=-1&message=The%20upload%20store%20is%20full.",
         "uploading", "Task submitted", "The upload store is full.", 0, 1},
        {"submit", "route=submit&kind=acceptThenDrop&times=-1", "submitting", "Task submitted",
         "The network connection was lost.", 1, 1},
        {"download", "route=files&kind=status&status=500&times=-1", "downloading", "Download result",
         "The result could not be downloaded (HTTP 500). Retry fetches it again at no charge.", 1, 1},
        {"poll", "route=poll&kind=status&status=404&message=This%20task%20is%20no%20longer%20known.", "processing",
         "Processing", "This task is no longer known.", 1, 2},
    };
    configure();
    startTray();
    launch();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromLatin1(row.name);
        control("POST", QStringLiteral("/local/clear-faults"));
        const int chargesBefore = localState().value(QStringLiteral("charges")).toInt();
        ASSERT_TRUE(control("POST", QStringLiteral("/local/fault?") + QString::fromLatin1(row.fault))
                        .value(QStringLiteral("success")).toBool());
        const QStringList runsBefore = storedRunIDs();

        const std::optional<Window> video = openCounterVideo();
        ASSERT_TRUE(video) << describeWindows() << logTail();
        ASSERT_TRUE(runFromMenu(*video, QStringLiteral("Steady"))) << describeAccessibles() << logTail();
        const std::optional<QJsonObject> failed =
            waitForNewRun(LocalService::videoWidgetID, QStringLiteral("failed"), runsBefore);
        ASSERT_TRUE(failed) << logTail() << QJsonDocument(storedRuns()).toJson().toStdString();
        const QString id = failed->value(QStringLiteral("id")).toString();
        EXPECT_EQ(failed->value(QStringLiteral("failedPhase")).toString(), QString::fromLatin1(row.phase));
        EXPECT_EQ(failed->value(QStringLiteral("errorMessage")).toString(), QString::fromLatin1(row.reason));
        QJsonObject state = localState();
        EXPECT_EQ(state.value(QStringLiteral("charges")).toInt() - chargesBefore, row.chargedAtFailure);

        // The task center's detail: the step it stopped in carries the reason.
        ASSERT_TRUE(pressInTrayPopover(QStringLiteral("Tasks"))) << describeAccessibles();
        std::optional<Window> tasks = waitForTitle(QStringLiteral("Tasks"));
        ASSERT_TRUE(tasks) << describeWindows();
        ASSERT_TRUE(press(QStringLiteral("Steady, Failed"), QStringLiteral("list item"), tasks->frame))
            << describeAccessibles();
        const std::optional<Accessible> step = waitForAccessible(
            [&](const Accessible &object) {
                return object.name == QLatin1String(row.step) && object.description == QLatin1String(row.reason)
                    && tasks->frame.contains(object.extents.center());
            },
            30000);
        EXPECT_TRUE(step) << describeAccessibles();
        closeNotifications();
        screenshot(QStringLiteral("failed-") + name, tasks->frame);

        // A run nobody paid for is retried from where the user is and leaves with its window; a charged one
        // outlives the window.
        control("POST", QStringLiteral("/local/clear-faults"));
        const auto retry = [&] {
            activate(tasks->id);
            return press(QStringLiteral("Retry"), QStringLiteral("push button"), tasks->frame);
        };
        if (row.chargedAtFailure == 0) {
            ASSERT_TRUE(retry()) << describeAccessibles();
        }
        closeWindow(*video);
        if (row.chargedAtFailure > 0) {
            EXPECT_TRUE(storedRun(id)) << "a charged run left with its window";
            ASSERT_TRUE(press(QStringLiteral("Steady, Failed"), QStringLiteral("list item"), tasks->frame))
                << describeAccessibles();
            ASSERT_TRUE(retry()) << describeAccessibles();
        }
        // In place where the service still knows the task, else as a new run beside the failed one.
        const auto retriedToAResult = [&] {
            for (const QJsonValue &run : storedRuns()) {
                const QString runID = run[QStringLiteral("id")].toString();
                if (run[QStringLiteral("phase")].toString() == QLatin1String("completed")
                    && (runID == id || !runsBefore.contains(runID)))
                    return true;
            }
            return false;
        };
        ASSERT_TRUE(waitUntil(retriedToAResult, 90000))
            << logTail() << QJsonDocument(storedRuns()).toJson().toStdString();
        if (row.chargedAtFailure == 0) {
            EXPECT_FALSE(storedRun(id)) << "an unpaid failed run outlived its window";
        }
        state = localState();
        EXPECT_EQ(state.value(QStringLiteral("charges")).toInt() - chargesBefore, row.chargedAfterRetry);
        EXPECT_EQ(state.value(QStringLiteral("charges")).toInt(), state.value(QStringLiteral("tasks")).toArray().size());
        closeNotifications();
        screenshot(QStringLiteral("retried-") + name, tasks->frame);
        closeWindow(*tasks);
    }
}

// Palette's result is a folder (a picture and a text): the task center shows it in the file manager and offers
// neither Retry nor the image inspector for it.
TEST_F(WidgetJourney, AFolderResultIsRevealedNotRetried)
{
    configure();
    FakeFileManager files;
    ASSERT_TRUE(files.registerOnSessionBus());
    startTray();
    launch();
    const std::optional<Window> inspector = inspectHarbor();
    ASSERT_TRUE(inspector) << describeWindows() << logTail();
    ASSERT_TRUE(runFromMenu(*inspector, QStringLiteral("Palette"))) << describeAccessibles() << logTail();
    const std::optional<QJsonObject> done =
        waitForNewRun(LocalService::paletteWidgetID, QStringLiteral("completed"), {});
    ASSERT_TRUE(done) << logTail() << QJsonDocument(storedRuns()).toJson().toStdString();
    const QString folder = done->value(QStringLiteral("outputPath")).toString();
    ASSERT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{QStringLiteral("result-1.png"), QStringLiteral("result-2.txt")}));

    ASSERT_TRUE(pressInTrayPopover(QStringLiteral("Tasks"))) << describeAccessibles();
    const std::optional<Window> tasks = waitForTitle(QStringLiteral("Tasks"));
    ASSERT_TRUE(tasks) << describeWindows();
    ASSERT_TRUE(press(QStringLiteral("Palette, Done"), QStringLiteral("list item"), tasks->frame))
        << describeAccessibles();
    const std::optional<Accessible> reveal =
        waitForAccessible(QStringLiteral("Show in Files"), QStringLiteral("push button"), tasks->frame, 30000);
    ASSERT_TRUE(reveal) << describeAccessibles();
    const auto offered = [&](const QString &name) {
        return accessibleTree()
            .find([&](const Accessible &object) {
                return object.name == name && object.role == QLatin1String("push button")
                    && tasks->frame.contains(object.extents.center());
            })
            .has_value();
    };
    EXPECT_FALSE(offered(QStringLiteral("Retry"))) << describeAccessibles();
    EXPECT_FALSE(offered(QStringLiteral("Show in Image Inspect"))) << describeAccessibles();
    closeNotifications();
    screenshot(QStringLiteral("folder-result"), tasks->frame);
    ASSERT_TRUE(press(*reveal));
    ASSERT_TRUE(waitUntil([&] { return !files.shown.isEmpty(); }, 20000)) << logTail();
    EXPECT_EQ(files.shown.first(), QStringList{QString::fromUtf8(QUrl::fromLocalFile(folder).toEncoded())});
}

// A finished run whose result cannot be downloaded, for a folder (Palette, from the inspector) and a clip (Steady,
// from the video window): the service charged for it, so the record keeps where the result is and says the download
// failed (not that the service refused the run), the toast over the window says so whole and clear of the window's
// buttons, and once the fault is cleared Retry fetches the same task's result: /local/state counts one charge for
// the two attempts. (Palette's record said "The service refused the run (HTTP 500)." on its processing step, and its
// Retry submitted a new task and charged again.)
TEST_F(WidgetJourney, AResultWhoseDownloadFailsIsFetchedAgainWithoutASecondCharge)
{
    struct Row {
        const char *name;
        QString widgetID;
        QString fixture;
        QString windowTitle;
        QSize windowSize; // the user made the window this small; none: as it opened
    };
    const Row rows[] = {
        {"Palette", LocalService::paletteWidgetID, Fixture::harbor, QStringLiteral("Image Inspect"), {}},
        // The video window at its smallest: its title buttons, toolbar and playback bar leave little room.
        {"Steady", LocalService::videoWidgetID, Fixture::counterMp4, QStringLiteral("Video Inspect"), {320, 488}},
    };
    const QString reason =
        QStringLiteral("The result could not be downloaded (HTTP 500). Retry fetches it again at no charge.");
    configure();
    FakeFileManager files;
    ASSERT_TRUE(files.registerOnSessionBus());
    startTray();
    launch();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromLatin1(row.name);
        control("POST", QStringLiteral("/local/clear-faults"));
        const int chargesBefore = localState().value(QStringLiteral("charges")).toInt();
        const int tasksBefore = localState().value(QStringLiteral("tasks")).toArray().size();
        ASSERT_TRUE(control("POST", QStringLiteral("/local/fault?route=files&kind=status&status=500&times=10"))
                        .value(QStringLiteral("success")).toBool());
        const QStringList runsBefore = storedRunIDs();

        selectInXterm(path(row.fixture));
        pressHotkey();
        std::optional<Window> window = waitForTitle(row.windowTitle);
        ASSERT_TRUE(window) << describeWindows() << logTail();
        if (row.windowSize.isValid()) {
            run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), window->id,
                                            QString::number(row.windowSize.width()),
                                            QString::number(row.windowSize.height())});
            const QString id = window->id;
            window = waitForWindow([&](const Window &shown) {
                return shown.id == id && shown.frame.size() == row.windowSize;
            });
            ASSERT_TRUE(window) << describeWindows();
        }
        ASSERT_TRUE(runFromMenu(*window, name)) << describeAccessibles() << logTail();
        const std::optional<QJsonObject> failed = waitForNewRun(row.widgetID, QStringLiteral("failed"), runsBefore);
        ASSERT_TRUE(failed) << logTail() << QJsonDocument(storedRuns()).toJson().toStdString();
        const QString id = failed->value(QStringLiteral("id")).toString();
        EXPECT_EQ(failed->value(QStringLiteral("failedPhase")).toString(), QStringLiteral("downloading"));
        EXPECT_EQ(failed->value(QStringLiteral("errorMessage")).toString(), reason);
        EXPECT_TRUE(failed->value(QStringLiteral("outputURLString")).toString().contains(QStringLiteral("/files/")));
        EXPECT_EQ(localState().value(QStringLiteral("charges")).toInt() - chargesBefore, 1);

        // The toast over the window where the run started: the whole reason, on the screen, over none of the
        // window's buttons.
        std::optional<Accessible> toast = waitForAccessible(
            [&](const Accessible &object) {
                return object.name == name + QStringLiteral(" · Failed") && object.description == reason;
            },
            30000);
        ASSERT_TRUE(toast) << describeAccessibles();
        toast = placedWithin(*toast, window->frame);
        screenshot(QStringLiteral("toast-") + name, window->frame.united(toast->extents));
        EXPECT_TRUE(window->frame.contains(toast->extents))
            << toast->extents.x() << "," << toast->extents.y() << " " << toast->extents.width() << "x"
            << toast->extents.height();
        const QList<Accessible> covered = accessibleTree().showing([&](const Accessible &object) {
            return object.role == QLatin1String("push button") && window->frame.contains(object.extents.center())
                && object.extents.intersects(toast->extents);
        });
        EXPECT_TRUE(covered.isEmpty()) << "the toast lies over " << covered.value(0).name.toStdString();

        // The task center marks the download step with the reason.
        ASSERT_TRUE(pressInTrayPopover(QStringLiteral("Tasks"))) << describeAccessibles();
        const std::optional<Window> tasks = waitForTitle(QStringLiteral("Tasks"));
        ASSERT_TRUE(tasks) << describeWindows();
        ASSERT_TRUE(press(name + QStringLiteral(", Failed"), QStringLiteral("list item"), tasks->frame))
            << describeAccessibles();
        EXPECT_TRUE(waitForAccessible(
            [&](const Accessible &object) {
                return object.name == QLatin1String("Download result") && object.description == reason
                    && tasks->frame.contains(object.extents.center());
            },
            30000))
            << describeAccessibles();
        closeNotifications();
        screenshot(QStringLiteral("failed-") + name, tasks->frame);

        control("POST", QStringLiteral("/local/clear-faults"));
        activate(tasks->id);
        ASSERT_TRUE(press(QStringLiteral("Retry"), QStringLiteral("push button"), tasks->frame))
            << describeAccessibles();
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<QJsonObject> run = storedRun(id);
                return run && run->value(QStringLiteral("phase")).toString() == QLatin1String("completed");
            },
            90000))
            << logTail() << QJsonDocument(storedRuns()).toJson().toStdString();
        EXPECT_EQ(storedRunIDs().size(), runsBefore.size() + 1) << "Retry made a new run";
        const QJsonObject state = localState();
        EXPECT_EQ(state.value(QStringLiteral("charges")).toInt() - chargesBefore, 1);
        EXPECT_EQ(state.value(QStringLiteral("tasks")).toArray().size() - tasksBefore, 1);
        const QString output = storedRun(id)->value(QStringLiteral("outputPath")).toString();
        ASSERT_TRUE(waitForAccessible(name + QStringLiteral(", Done"), QStringLiteral("list item"), tasks->frame))
            << describeAccessibles();
        if (row.widgetID == LocalService::paletteWidgetID) {
            ASSERT_TRUE(QFileInfo(output).isDir()) << output.toStdString();
            EXPECT_EQ(QDir(output).entryList(QDir::Files),
                      (QStringList{QStringLiteral("result-1.png"), QStringLiteral("result-2.txt")}));
            ASSERT_TRUE(press(name + QStringLiteral(", Done"), QStringLiteral("list item"), tasks->frame));
            const std::optional<Accessible> reveal = waitForAccessible(
                QStringLiteral("Show in Files"), QStringLiteral("push button"), tasks->frame, 30000);
            ASSERT_TRUE(reveal) << describeAccessibles();
            closeNotifications();
            screenshot(QStringLiteral("retried-") + name, tasks->frame);
            files.shown.clear();
            ASSERT_TRUE(press(*reveal));
            ASSERT_TRUE(waitUntil([&] { return !files.shown.isEmpty(); }, 20000)) << logTail();
            EXPECT_EQ(files.shown.first(), QStringList{QString::fromUtf8(QUrl::fromLocalFile(output).toEncoded())});
        } else {
            EXPECT_TRUE(QFileInfo(output).isFile()) << output.toStdString();
            EXPECT_TRUE(output.endsWith(QStringLiteral(".mp4"))) << output.toStdString();
            closeNotifications();
            screenshot(QStringLiteral("retried-") + name, tasks->frame);
        }
        closeWindow(*tasks);
        closeWindow(*window);
    }
}
