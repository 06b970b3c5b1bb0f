#include "FakeImageSource.h"
#include "IgnoredInspectActions.h"
#include "InspectTaskServices.h"

#include "Account/AccountTestSupport.h"
#include "Core/Logger.h"
#include "Inspect/ImageFilmstripView.h"
#include "Inspect/ImageInspectWindow.h"
#include "Inspect/InspectWidgetRunningViews.h"
#include "Inspect/InspectWidgetServices.h"
#include "Support/TestEnvironment.h"
#include "UI/ActionMenuRow.h"
#include "UI/InspectToastWindow.h"
#include "UI/WidgetRunBreath.h"
#include "WidgetTasks/TaskFixture.h"
#include "WidgetWindows/WidgetInputPanel.h"
#include "WidgetWindows/WidgetMaskCanvas.h"
#include "WidgetWindows/WidgetMaskEditorPanel.h"
#include "WidgetWindows/WidgetResultURLButton.h"
#include "WidgetWindows/WidgetTextResultReader.h"
#include "WidgetWindows/WidgetTextResultWindow.h"
#include "Widgets/WidgetTaskStore.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QScreen>

#include <gtest/gtest.h>

using Mode = ImageInspectSession::Mode;

namespace {

QByteArray smallPng()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    return pngBytes(image);
}

WidgetCommand commandTaking(const QString &id, const QStringList &inputs)
{
    WidgetCommand command = TaskFixture::widget().commands.first();
    command.id = id;
    command.name = id;
    command.inputTypes = inputs;
    return command;
}

// An inspector wired to the task service over the fake backend; the installed widget has a one-click command
// ("upscale") and three that need the input panel.
struct WidgetInspector {
    explicit WidgetInspector(const QList<WidgetTaskRecord> &stored = {})
        : tasks(QStringLiteral("inspect-widget-runs"))
        , state(std::make_shared<FakeImageSource::State>())
        , window(std::make_unique<FakeImageSource>(state), ignoredInspectActions())
    {
        tasks.tasks->publishFile(QStringLiteral("result.png"), smallPng(), "image/png");
        WidgetManifest &widget = tasks.installed.first();
        widget.commands << commandTaking(QStringLiteral("prompt"), {"image", "prompt"})
                        << commandTaking(QStringLiteral("mask"), {"image", "mask"})
                        << commandTaking(QStringLiteral("several"), {"image", "multi-image"});
        if (!stored.isEmpty())
            TestEnvironment::writeFile(tasks.storePath, WidgetTaskStore::encode(stored));
        tasks.makeManager();
        InspectWidgetServices services = inspectServices(tasks);
        services.toggleMarket = [this](QWidget *) { ++marketToggles; };
        services.serviceBaseURL = [this] { return backendAddress; };
        backendAddress = tasks.backend.baseUrl().toString();
        window.attachWidgetRuns(services);
    }
    ~WidgetInspector()
    {
        // A copy: cancelling changes the manager's list.
        const QList<WidgetTaskRecord> records = tasks.manager->records();
        for (const WidgetTaskRecord &record : records)
            tasks.manager->cancel(record.id);
    }

    QUrl input(const QString &name) { return QUrl::fromLocalFile(tasks.writeInput(name, smallPng())); }
    void show(const QList<QUrl> &urls, int focused = 0, std::optional<Mode> mode = std::nullopt)
    {
        QList<MediaInfo> infos;
        for (const QUrl &url : urls)
            infos.append(MediaInfo(url, true, MediaInfo::Kind::image));
        window.show(infos, QList<std::optional<LoadedMedia>>(infos.size()), focused, mode);
    }
    QList<QUrl> items() const
    {
        QList<QUrl> urls;
        for (const MediaInfo &info : window.session()->infos)
            urls.append(info.url());
        return urls;
    }
    const QList<WidgetTaskRecord> &records() const { return tasks.manager->records(); }
    bool settle(const std::function<bool()> &condition) { return tasks.runUntil(condition, 8000); }

    TaskFixture tasks;
    std::shared_ptr<FakeImageSource::State> state;
    ImageInspectWindow window;
    QString backendAddress;
    int marketToggles = 0;
};

WidgetTaskRecord storedRecord(const QUrl &source, WidgetTaskPhase phase, int minute,
                              std::optional<QString> output = std::nullopt)
{
    WidgetTaskRecord record;
    record.id = QUuid::createUuid();
    record.widgetID = QStringLiteral("upscale");
    record.widgetName = QStringLiteral("Upscale");
    record.commandID = QStringLiteral("upscale");
    record.commandName = QStringLiteral("Upscale");
    record.sourceURL = source.toString(QUrl::FullyEncoded);
    record.sourceKind = QStringLiteral("image");
    record.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, minute), Qt::UTC);
    record.updatedAt = record.createdAt;
    record.phase = phase;
    record.outputPath = output;
    return record;
}

QStringList titles(const ActionMenuPanel *panel)
{
    QStringList list;
    for (const ActionMenuEntry &entry : panel->entries())
        list.append(entry.isSeparator ? QStringLiteral("—") : entry.title);
    return list;
}

} // namespace

TEST(InspectWidgetRuns, SignedOutOpensTheSignInPanelAndStartsNothing)
{
    WidgetInspector inspector;
    inspector.show({inspector.input("a.png")});
    inspector.tasks.account->signOut();
    PresenterSpy signIn;
    inspector.window.runWidget(QStringLiteral("upscale"), QStringLiteral("upscale"));
    EXPECT_EQ(signIn.shownNear.size(), 1);
    EXPECT_TRUE(inspector.records().isEmpty());
    EXPECT_EQ(inspector.window.widgetInputPanel(), nullptr);
}

TEST(InspectWidgetRuns, OneClickRunStartsOnTheActiveSlotAndMarksOnlyOutsideCompare)
{
    WidgetInspector inspector;
    const QUrl a = inspector.input("a.png");
    const QUrl b = inspector.input("b.png");
    inspector.show({a, b}, 0, Mode::compare);
    inspector.window.selectCompareSlot(0);
    inspector.window.runWidget(QStringLiteral("upscale"), QStringLiteral("upscale"));
    ASSERT_EQ(inspector.records().size(), 1);
    EXPECT_EQ(inspector.records().first().sourceURL, a.toString(QUrl::FullyEncoded));
    EXPECT_EQ(inspector.window.widgetInputPanel(), nullptr);
    EXPECT_TRUE(inspector.window.runningImageBorder()->isHidden());
    EXPECT_TRUE(inspector.window.runningImageIndicator()->isHidden());

    inspector.window.focusModeTapped();
    inspector.window.focus(0);
    ASSERT_TRUE(isActive(inspector.records().first().phase));
    EXPECT_FALSE(inspector.window.runningImageBorder()->isHidden());
    EXPECT_FALSE(inspector.window.runningImageIndicator()->isHidden());
    qputenv("TOBREL_REDUCE_MOTION", "0");
    inspector.window.renderSession();
    EXPECT_TRUE(inspector.window.runningImageIndicator()->dotLayer().animation(WidgetRunBreath::dotKey));
    EXPECT_TRUE(inspector.window.runningImageBorder()->layer().animation(WidgetRunBreath::borderKey));
    // Reduce Motion removes a breathing already under way at the next render; the marks stay.
    qputenv("TOBREL_REDUCE_MOTION", "1");
    inspector.window.renderSession();
    EXPECT_FALSE(inspector.window.runningImageIndicator()->dotLayer().hasAnimations());
    EXPECT_FALSE(inspector.window.runningImageBorder()->layer().hasAnimations());
    EXPECT_FALSE(inspector.window.runningImageIndicator()->isHidden());
    qunsetenv("TOBREL_REDUCE_MOTION");
}

TEST(InspectWidgetRuns, CommandsWithInputsOpenOnePanelAtATime)
{
    WidgetInspector inspector;
    const QUrl a = inspector.input("a.png");
    inspector.show({a});
    QPointer<WidgetInputPanel> previous;
    const struct {
        const char *command;
        WidgetInputPanel::Layout layout;
    } rows[] = {{"prompt", WidgetInputPanel::Layout::imageText},
                {"mask", WidgetInputPanel::Layout::imageMask},
                {"several", WidgetInputPanel::Layout::multipleImages}};
    for (const auto &row : rows) {
        inspector.window.runWidget(QStringLiteral("upscale"), QString::fromLatin1(row.command));
        WidgetInputPanel *panel = inspector.window.widgetInputPanel();
        ASSERT_NE(panel, nullptr) << row.command;
        EXPECT_EQ(panel->layout(), row.layout) << row.command;
        EXPECT_EQ(panel->attachedWindow(), &inspector.window) << row.command;
        EXPECT_EQ(panel->mediaURLs().value(0), a) << row.command;
        // The earlier panel was closed before this one was stored.
        EXPECT_TRUE(!previous || previous->isHidden()) << row.command;
        previous = panel;
    }
    EXPECT_TRUE(inspector.records().isEmpty());
}

// The inspector shows an 800-pixel preview long before a large image's full decode: a mask painted meanwhile must
// still have the source's pixel size.
TEST(InspectWidgetRuns, AMaskIsPaintedAtTheSourcesPixelSizeAlsoBeforeTheFullDecodeArrives)
{
    WidgetInspector inspector;
    QImage large(2000, 1500, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    const QUrl a = QUrl::fromLocalFile(inspector.tasks.writeInput(QStringLiteral("large.png"), pngBytes(large)));
    inspector.show({a});
    ASSERT_TRUE(inspector.state->complete(FakeImageSource::Kind::preview, a, large.scaled(800, 600)));
    inspector.window.runWidget(QStringLiteral("upscale"), QStringLiteral("mask"));
    WidgetInputPanel *panel = inspector.window.widgetInputPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !panel->baseImage().isNull(); }, 10000));
    EXPECT_EQ(panel->baseImage().size(), QSize(2000, 1500));
    panel->drawMaskTapped();
    ASSERT_NE(panel->maskEditor(), nullptr);
    EXPECT_EQ(panel->maskEditor()->canvas()->pixelSize(), QSize(2000, 1500));
    panel->close();

    // Once the full decode is in the session, the panel takes that picture as it is.
    ASSERT_TRUE(inspector.state->complete(FakeImageSource::Kind::full, a, large));
    inspector.window.runWidget(QStringLiteral("upscale"), QStringLiteral("mask"));
    EXPECT_EQ(inspector.window.widgetInputPanel()->baseImage().size(), QSize(2000, 1500));
}

TEST(InspectWidgetRuns, RunDismissesThePanelFirstAndTheChosenBaseBecomesTheMedia)
{
    // Outlives the inspector: closing it cancels the runs, and the observer below hears that.
    std::optional<WidgetInputPanel *> panelWhenStarted;
    WidgetInspector inspector;
    const QUrl a = inspector.input("a.png");
    inspector.show({a});
    inspector.window.runWidget(QStringLiteral("upscale"), QStringLiteral("prompt"));
    WidgetInputPanel *panel = inspector.window.widgetInputPanel();
    ASSERT_NE(panel, nullptr);
    QObject::connect(inspector.tasks.manager.get(), &WidgetTaskManager::didChange, &inspector.window, [&] {
        if (!panelWhenStarted)
            panelWhenStarted = inspector.window.widgetInputPanel();
    });
    panel->runTapped();
    ASSERT_EQ(inspector.records().size(), 1);
    EXPECT_EQ(panelWhenStarted, std::optional<WidgetInputPanel *>(nullptr));
    EXPECT_EQ(inspector.records().first().sourceURL, a.toString(QUrl::FullyEncoded));

    // The user replaced the base image in the panel.
    const QUrl replacement = inspector.input("replacement.png");
    inspector.window.runWidget(QStringLiteral("upscale"), QStringLiteral("mask"));
    const auto submit = inspector.window.widgetInputPanel()->onSubmit;
    WidgetTaskInput input;
    input.mediaURLs = {replacement};
    input.maskURL = inspector.input("mask.png");
    submit(input);
    ASSERT_EQ(inspector.records().size(), 2);
    EXPECT_EQ(inspector.records().first().sourceURL, replacement.toString(QUrl::FullyEncoded));
}

TEST(InspectWidgetRuns, ACompletedRunJoinsRightAfterItsSourceAndIsSelected)
{
    WidgetInspector inspector;
    const QUrl a = inspector.input("a.png");
    const QUrl b = inspector.input("b.png");
    inspector.show({a, b}, 1);
    const std::optional<QUuid> id = inspector.tasks.startImage(a.toLocalFile());
    ASSERT_TRUE(id);
    ASSERT_TRUE(inspector.tasks.runUntilEnded(*id));
    const WidgetTaskRecord record = *inspector.tasks.record(*id);
    ASSERT_EQ(record.phase, WidgetTaskPhase::completed);
    const QUrl result = QUrl::fromLocalFile(*record.outputPath);
    EXPECT_EQ(inspector.items(), (QList<QUrl>{a, result, b}));
    EXPECT_EQ(inspector.window.session()->focusedIndex, 1);
    EXPECT_EQ(inspector.window.session()->mode, Mode::browse);
    EXPECT_TRUE(inspector.window.handledWidgetTaskIDs().contains(*id));
    EXPECT_EQ(inspector.state->count(FakeImageSource::Kind::full, result), 1);
    EXPECT_TRUE(inspector.window.isFocusedWidgetResult());
    EXPECT_FALSE(inspector.window.copyResultURLButton()->isHidden());

    // Later changes never take the same completion again.
    inspector.tasks.manager->clearFailed({a});
    inspector.window.widgetTasksDidChange();
    EXPECT_EQ(inspector.items().size(), 3);
}

TEST(InspectWidgetRuns, ACompletionWithoutASessionIsHandledAndNeverJoinsLater)
{
    WidgetInspector inspector;
    const QUrl a = inspector.input("a.png");
    const std::optional<QUuid> id = inspector.tasks.startImage(a.toLocalFile());
    ASSERT_TRUE(inspector.tasks.runUntilEnded(*id));
    EXPECT_TRUE(inspector.window.handledWidgetTaskIDs().contains(*id));
    inspector.show({a});
    inspector.window.widgetTasksDidChange();
    EXPECT_EQ(inspector.items(), QList<QUrl>{a});
}

TEST(InspectWidgetRuns, CopyingTheResultAddress)
{
    WidgetInspector inspector;
    const QUrl a = inspector.input("a.png");
    inspector.show({a});
    // The task completes with the file to download; asked again later, the backend gives a fresh https address.
    const QString fresh = QStringLiteral("https://cdn.example.test/fresh.png");
    QList<TaskRoutes::Step> script = inspector.tasks.tasks->completedWithFile(QStringLiteral("result.png"));
    script.append({100, QJsonObject{{"status", "completed"}, {"result", QJsonArray{QJsonObject{{"type", "image"}, {"url", fresh}}}}}});
    inspector.tasks.tasks->queueScript(script);
    const std::optional<QUuid> id = inspector.tasks.startImage(a.toLocalFile());
    ASSERT_TRUE(inspector.tasks.runUntilEnded(*id));
    inspector.tasks.clock.advance(200);
    const WidgetTaskRecord record = *inspector.tasks.record(*id);
    ASSERT_TRUE(record.remoteTaskID && record.outputURLString);
    ASSERT_EQ(inspector.window.currentWidgetResultRecord()->id, *id);
    QClipboard *clipboard = QGuiApplication::clipboard();
    InspectToastWindow *toast = inspector.window.toastWindow();

    // A fresh address from the backend.
    clipboard->setText(QStringLiteral("before"));
    inspector.window.copyWidgetResultURL();
    ASSERT_TRUE(inspector.settle([&] { return clipboard->text() != QStringLiteral("before"); }));
    EXPECT_EQ(clipboard->text(), fresh);
    EXPECT_TRUE(toast->isVisible());

    // The refresh fails and the stored address lies on the backend's own host: not copied.
    TaskRoutes::Fault fault;
    fault.times = -1;
    inspector.tasks.tasks->addFault(TaskRoutes::Route::poll, fault);
    clipboard->setText(QStringLiteral("before"));
    toast->hide();
    inspector.window.copyWidgetResultURL();
    ASSERT_TRUE(inspector.settle([&] { return toast->isVisible(); }));
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    // Result addresses are signed: neither one reaches the log, not even when the refresh fails.
    Logger::shared().flush();
    QFile log(Logger::shared().logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    EXPECT_TRUE(logged.contains("refreshing a result address failed"));
    EXPECT_FALSE(logged.contains(record.outputURLString->toUtf8()));
    EXPECT_FALSE(logged.contains(fresh.toUtf8()));

    // On another host the stored address is copied instead.
    inspector.backendAddress = QStringLiteral("https://service.example.test");
    inspector.window.copyWidgetResultURL();
    ASSERT_TRUE(inspector.settle([&] { return clipboard->text() != QStringLiteral("before"); }));
    EXPECT_EQ(clipboard->text(), *record.outputURLString);

    // The user moves on before the answer: nothing is copied.
    inspector.tasks.tasks->clearFaults();
    const QUrl b = inspector.input("b.png");
    inspector.window.appendImage(MediaInfo(b, true, MediaInfo::Kind::image));
    inspector.window.focus(inspector.window.session()->indexOf(QUrl::fromLocalFile(*record.outputPath)).value());
    clipboard->setText(QStringLiteral("before"));
    inspector.window.copyWidgetResultURL();
    inspector.window.focus(inspector.window.session()->indexOf(b).value());
    inspector.tasks.runUntil([] { return false; }, 500);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
}

TEST(InspectWidgetRuns, AResultWithoutARemoteTaskCopiesItsStoredAddressAtOnce)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("stored-result"));
    const QString output = TestEnvironment::writeFile(folder + QStringLiteral("/r.png"), smallPng());
    WidgetTaskRecord done = storedRecord(QUrl::fromLocalFile(folder + "/a.png"), WidgetTaskPhase::completed, 1, output);
    done.outputURLString = QStringLiteral("https://cdn.example.test/r.png");
    WidgetInspector inspector({done});
    inspector.show({QUrl::fromLocalFile(output)});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    inspector.window.copyWidgetResultURL();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *done.outputURLString);
}

TEST(InspectWidgetRuns, FailureMenuOpensOnlyForAnItemWhoseNewestRunFailed)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("failure-menu"));
    const QUrl a = QUrl::fromLocalFile(folder + "/a.png");
    const QUrl b = QUrl::fromLocalFile(folder + "/b.png");
    const QUrl c = QUrl::fromLocalFile(folder + "/c.png");
    WidgetTaskRecord failed = storedRecord(a, WidgetTaskPhase::failed, 5);
    failed.errorMessage = QString(61, QLatin1Char('e'));
    const WidgetTaskRecord cancelled = storedRecord(b, WidgetTaskPhase::cancelled, 6);
    const WidgetTaskRecord olderFailure = storedRecord(b, WidgetTaskPhase::failed, 2);
    const WidgetTaskRecord interrupted = storedRecord(c, WidgetTaskPhase::interrupted, 3);
    WidgetInspector inspector({cancelled, failed, interrupted, olderFailure});
    inspector.show({a, b, c});

    inspector.window.filmstrip()->onSelect(1);
    EXPECT_EQ(inspector.window.actionsPanel(), nullptr);
    inspector.window.filmstrip()->onSelect(0);
    QPointer<ActionMenuPanel> menu = inspector.window.actionsPanel();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(inspector.window.session()->focusedIndex, 0);
    EXPECT_EQ(titles(menu), (QStringList{"Upscale · Failed", QString(60, QLatin1Char('e')) + "…", "—", "Retry",
                                         "Dismiss"}));
    EXPECT_FALSE(menu->entries()[0].enabled);

    // Another item's menu replaces it; an empty message gets the stand-in text.
    inspector.window.offerFailureActions(2);
    EXPECT_TRUE(menu.isNull() || menu->isDismissing());
    ActionMenuPanel *second = inspector.window.actionsPanel();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->entries()[1].title, QStringLiteral("The task stopped without reporting a reason."));
    second->entries()[4].action();
    EXPECT_FALSE(inspector.tasks.record(interrupted.id).has_value());
}

TEST(InspectWidgetRuns, TextResultsOpenOneStackedWindowPerFile)
{
    WidgetInspector inspector;
    const QUrl a = inspector.input("a.png");
    inspector.show({a});
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("text-windows"));
    TestEnvironment::writeFile(folder + "/out/result 10.txt", "ten");
    TestEnvironment::writeFile(folder + "/out/result.txt", "plain");
    TestEnvironment::writeFile(folder + "/out/result 2.txt", "two");
    TestEnvironment::writeFile(folder + "/pictures/a.png", "x");
    TestEnvironment::writeFile(folder + "/bad/garbled.txt", QByteArray("ab\xff\xfe", 4));
    WidgetTaskRecord record = storedRecord(a, WidgetTaskPhase::completed, 1, folder + "/out");
    inspector.window.toggleInfo();
    ASSERT_TRUE(inspector.window.isInfoVisible());

    inspector.window.presentWidgetTextResult(record, QUrl::fromLocalFile(folder + "/out"), a);
    inspector.window.presentWidgetTextResult(record, QUrl::fromLocalFile(folder + "/out"), a);
    ASSERT_TRUE(inspector.settle([&] {
        const QList<WidgetTextResultWindow *> w = inspector.window.widgetTextResultWindows();
        return w.size() == 3 &&
               std::all_of(w.begin(), w.end(), [](WidgetTextResultWindow *t) { return !t->resultText().isEmpty(); });
    }));
    // Presenting the same result again opens nothing more.
    inspector.tasks.runUntil([] { return false; }, 200);
    QList<WidgetTextResultWindow *> windows = inspector.window.widgetTextResultWindows();
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows[0]->resultText(), QStringLiteral("plain"));
    EXPECT_EQ(windows[1]->resultText(), QStringLiteral("two"));
    EXPECT_EQ(windows[2]->resultText(), QStringLiteral("ten"));
    EXPECT_FALSE(inspector.window.isInfoVisible());
    EXPECT_FALSE(inspector.window.isOCRVisible());

    // Closing the middle one restacks the others as 0 and 1.
    QPointer<WidgetTextResultWindow> last = windows[2];
    windows[1]->dismiss();
    windows = inspector.window.widgetTextResultWindows();
    ASSERT_EQ(windows.size(), 2);
    QScreen *screen = inspector.window.screen();
    EXPECT_EQ(last->geometry(), WidgetTextResultWindow::stackedFrame(inspector.window.frameGeometry(),
                                                                     screen->availableGeometry(), 1, 2)
                                    .toRect());

    // A folder of images opens nothing; a file that is not UTF-8 shows the read error.
    WidgetTaskRecord other = storedRecord(a, WidgetTaskPhase::completed, 2, folder + "/pictures");
    inspector.window.presentWidgetTextResult(other, QUrl::fromLocalFile(folder + "/pictures"), a);
    WidgetTaskRecord garbled = storedRecord(a, WidgetTaskPhase::completed, 3, folder + "/bad");
    inspector.window.presentWidgetTextResult(garbled, QUrl::fromLocalFile(folder + "/bad"), a);
    ASSERT_TRUE(inspector.settle([&] {
        const QList<WidgetTextResultWindow *> w = inspector.window.widgetTextResultWindows();
        return w.size() == 3 && w[2]->shownText() == QStringLiteral("Unable to read Widget text result");
    }));

    // A new session closes them all, and a listing still under way for the old one opens nothing.
    inspector.window.presentWidgetTextResult(record, QUrl::fromLocalFile(folder + "/out"), a);
    inspector.show({a});
    inspector.tasks.runUntil([] { return false; }, 300);
    EXPECT_TRUE(inspector.window.widgetTextResultWindows().isEmpty());
    EXPECT_TRUE(last.isNull() || last->isHidden());
}

// The text windows read through the shared reader with its 8 MiB limit; a small limit shows the same cut here
// without laying out megabytes of text.
TEST(InspectWidgetRuns, ALongTextResultShowsItsBeginningAndSaysItWasCut)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("long-text"));
    // Two-byte characters across the limit: the cut must not split one.
    const QByteArray text = QByteArray(999, 'a') + QString(10, QChar(0xE9)).toUtf8();
    const QString path = TestEnvironment::writeFile(folder + QStringLiteral("/long.txt"), text);
    const WidgetTextResultReader::Result result = WidgetTextResultReader::read(path, 1000);
    ASSERT_TRUE(result.text);
    EXPECT_TRUE(result.truncated);
    EXPECT_FALSE(result.invalidUTF8);
    EXPECT_EQ(*result.text, QString(999, QLatin1Char('a')) + QStringLiteral("\n\n") +
                                QStringLiteral("The result is longer than 8 MiB; only its beginning is shown."));
    EXPECT_EQ(WidgetTextResultReader::maxBytes, 8 * 1024 * 1024);
}
