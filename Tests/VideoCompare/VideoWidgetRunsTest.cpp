#include "FakeVideoPane.h"
#include "IgnoredVideoActions.h"

#include "Support/TestEnvironment.h"
#include "UI/ActionMenuPanel.h"
#include "UI/InspectToastWindow.h"
#include "UI/LayerAnimation.h"
#include "UI/WidgetRunBreath.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoFilmstripView.h"
#include "VideoCompare/VideoMetadataLoader.h"
#include "VideoCompare/VideoPlaybackBar.h"
#include "VideoCompare/VideoWidgetRunsPaneLook.h"
#include "WidgetTasks/WidgetTaskManager.h"
#include "WidgetWindows/WidgetResultURLButton.h"
#include "WidgetWindows/WidgetVideoInputPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

namespace {

const QString backendHost = QStringLiteral("api.tobrel.example");

QUrl file(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

MediaInfo video(const QString &name)
{
    return MediaInfo(file(QStringLiteral("/videos/") + name), true, MediaInfo::Kind::video);
}

WidgetTaskRecord run(WidgetTaskPhase phase, const QUrl &source, const std::optional<QString> &output = {},
                     int updatedSeconds = 0)
{
    WidgetTaskRecord record;
    record.id = QUuid::createUuid();
    record.widgetID = QStringLiteral("motion");
    record.widgetName = QStringLiteral("Motion");
    record.commandID = QStringLiteral("stabilize");
    record.commandName = QStringLiteral("Stabilize");
    record.sourceURL = source.toString();
    record.createdAt = QDateTime::fromSecsSinceEpoch(1'790'000'000, Qt::UTC);
    record.updatedAt = record.createdAt.addSecs(updatedSeconds);
    record.phase = phase;
    record.outputPath = output;
    return record;
}

// A completed run whose result address may be copied.
WidgetTaskRecord copyableResult(const QUrl &source, const QString &output, const QString &address)
{
    WidgetTaskRecord record = run(WidgetTaskPhase::completed, source, output);
    record.outputTypes = QStringList{QStringLiteral("video")};
    record.showResultURL = true;
    record.outputURLString = address;
    return record;
}

WidgetCommand command(const QString &id, const QStringList &inputTypes)
{
    WidgetCommand command;
    command.id = id;
    command.name = id.at(0).toUpper() + id.mid(1);
    command.inputTypes = inputTypes;
    return command;
}

WidgetManifest widget(const QString &id, const QList<WidgetCommand> &commands, std::optional<qint64> cost = {})
{
    WidgetManifest manifest;
    manifest.id = id;
    manifest.name = id.at(0).toUpper() + id.mid(1);
    manifest.commands = commands;
    manifest.creditCost = cost;
    return manifest;
}

// The task service as the window sees it, over records the test sets; it notes every call.
struct FakeRuns {
    struct Start {
        QString widget;
        QString command;
        QUrl media;
        std::optional<WidgetTaskInput> input;
    };
    QList<WidgetTaskRecord> records;
    bool signedIn = true;
    int signInShown = 0;
    QList<Start> starts;
    QList<QPair<QString, QUuid>> calls;
    QList<QList<QUrl>> cleared;
    QStringList fetched;
    QList<std::function<void(std::optional<QUrl>)>> pendingFetches;
    QStringList copied;
    std::function<void()> changed;

    void change()
    {
        if (changed)
            changed();
    }

    VideoWidgetRuns services()
    {
        VideoWidgetRuns s;
        s.records = [this] { return records; };
        s.activeRecords = [this](const QUrl &url) {
            QList<WidgetTaskRecord> active;
            for (const WidgetTaskRecord &r : std::as_const(records))
                if (isActive(r.phase) && WidgetTaskManager::isSameMedia(QUrl(r.sourceURL), url))
                    active << r;
            return active;
        };
        s.latestRecord = [this](const QUrl &url) -> std::optional<WidgetTaskRecord> {
            for (const WidgetTaskRecord &r : std::as_const(records))
                if (WidgetTaskManager::isSameMedia(QUrl(r.sourceURL), url))
                    return r;
            return std::nullopt;
        };
        s.completedRecord = [this](const QUrl &url) -> std::optional<WidgetTaskRecord> {
            for (const WidgetTaskRecord &r : std::as_const(records))
                if (r.phase == WidgetTaskPhase::completed && r.outputPath && url.isLocalFile()
                    && QDir::cleanPath(*r.outputPath) == QDir::cleanPath(url.toLocalFile()))
                    return r;
            return std::nullopt;
        };
        s.completedOutputs = [this](const QUrl &url) {
            QList<QUrl> outputs;
            for (const WidgetTaskRecord &r : std::as_const(records))
                if (r.phase == WidgetTaskPhase::completed && r.outputPath
                    && WidgetTaskManager::isSameMedia(QUrl(r.sourceURL), url))
                    outputs << file(*r.outputPath);
            return outputs;
        };
        s.start = [this](const WidgetManifest &w, const WidgetCommand &c, const MediaInfo &media,
                         const std::optional<WidgetTaskInput> &input) -> std::optional<QUuid> {
            starts << Start{w.id, c.id, media.url(), input};
            return QUuid::createUuid();
        };
        s.retry = [this](const QUuid &id) { calls.append({QStringLiteral("retry"), id}); };
        s.remove = [this](const QUuid &id) { calls.append({QStringLiteral("remove"), id}); };
        s.clearFailed = [this](const QList<QUrl> &urls) { cleared << urls; };
        s.fetchResultURL = [this](const QString &taskID, std::function<void(std::optional<QUrl>)> completion) {
            fetched << taskID;
            pendingFetches << std::move(completion);
        };
        s.copyableResultURL = [](const WidgetTaskRecord &r) { return r.copyableMediaResultURL({}); };
        s.isSignedIn = [this] { return signedIn; };
        s.showSignIn = [this](const QPointF &) { ++signInShown; };
        s.backendHost = [] { return backendHost; };
        s.copyText = [this](const QString &text) { copied << text; };
        s.observe = [this](QObject *, std::function<void()> handler) -> std::function<void()> {
            changed = std::move(handler);
            return [this] { changed = nullptr; };
        };
        return s;
    }
};


std::unique_ptr<VideoCompareWindow> makeWindow(FakeRuns &runs, const QList<MediaInfo> &items, int focused = 0,
                                               bool compare = false, QList<MediaInfo> *opened = nullptr)
{
    // No ffprobe runs against the made-up paths.
    VideoMetadataLoader::setDefaultProbe([](const QUrl &) { return VideoProbe::Result(); });
    auto window = VideoCompareWindow::create(items, focused, compare,
        VideoCompareWindow::Actions([](const QUrl &) {},
            [opened](const MediaInfo &info) {
                if (opened)
                    opened->append(info);
            }),
        fakePaneFactory());
    window->setWidgetRuns(runs.services());
    window->resize(1200, 800);
    window->show();
    // Without a probed size the first show waits out its short limit.
    TestEnvironment::waitFor([&window] { return window->isVisible(); }, 3000);
    return window;
}

QStringList itemPaths(const VideoCompareWindow &window)
{
    QStringList paths;
    for (const MediaInfo &info : window.infos())
        paths << info.url().toLocalFile();
    return paths;
}

bool paneProcessing(const VideoCompareWindow &window, int slot)
{
    const VideoWidgetRunsPaneLook *look = VideoWidgetRunsPaneLook::find(window.viewports().value(slot));
    return look && look->isProcessing() && look->isVisible();
}

// The title of the toast shown now, or nothing.
QString shownToast()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *toast = qobject_cast<InspectToastWindow *>(top); toast && toast->isVisible())
            return toast->content()->card()->title;
    return {};
}

void hideToasts()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<InspectToastWindow *>(top))
            top->hide();
}

} // namespace

TEST(VideoWidgetRunsTest, VideoResultsJoinRightAfterTheirSourceOldestFirstAndTakeFocus)
{
    FakeRuns runs;
    auto window = makeWindow(runs, {video("a.mp4"), video("b.mp4")}, 0, true);
    const QUrl source = window->infos()[0].url();
    // Newest first, as the task list keeps them.
    runs.records = {run(WidgetTaskPhase::completed, source, QStringLiteral("/results/new.mov"), 20),
                    run(WidgetTaskPhase::completed, source, QStringLiteral("/results/old.mov"), 10)};
    runs.change();

    EXPECT_EQ(itemPaths(*window), (QStringList{QStringLiteral("/videos/a.mp4"), QStringLiteral("/results/new.mov"),
                                               QStringLiteral("/results/old.mov"), QStringLiteral("/videos/b.mp4")}));
    EXPECT_EQ(window->durations().size(), 4);
    EXPECT_EQ(window->videoMetadata().size(), 4);
    EXPECT_EQ(window->selection().mode, VideoCompareMode::focus) << "compare mode gives way to the result";
    EXPECT_EQ(window->selection().focusedIndex, 1);
    ASSERT_EQ(window->viewports().size(), 1);
    EXPECT_EQ(window->viewports()[0]->index(), 1);
    EXPECT_EQ(window->generatedResultPaths(),
              (QSet<QString>{QStringLiteral("/results/new.mov"), QStringLiteral("/results/old.mov")}));
}

TEST(VideoWidgetRunsTest, OutputsGoByTheirKindThenByTheRunsOutputTypes)
{
    struct Row {
        const char *name;
        const char *output;
        std::optional<QStringList> outputTypes;
        bool inserted;
        bool openedAsImage;
    };
    const QStringList videoType{QStringLiteral("video")};
    const QStringList imageType{QStringLiteral("image")};
    const Row rows[] = {
        {"an image file opens in the inspector", "/results/frame.png", std::nullopt, false, true},
        {"an unknown kind named video", "/results/clip.bin", videoType, true, false},
        {"an unknown kind named image", "/results/clip.bin", imageType, false, true},
        {"an unknown kind without types", "/results/clip.bin", std::nullopt, false, false},
        {"a text file is no video whatever the types say", "/results/notes.txt", videoType, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeRuns runs;
        QList<MediaInfo> opened;
        auto window = makeWindow(runs, {video("a.mp4")}, 0, false, &opened);
        WidgetTaskRecord record = run(WidgetTaskPhase::completed, window->infos()[0].url(), QString::fromUtf8(row.output));
        record.outputTypes = row.outputTypes;
        runs.records = {record};
        runs.change();
        EXPECT_EQ(window->infos().size(), row.inserted ? 2 : 1);
        ASSERT_EQ(opened.size(), row.openedAsImage ? 1 : 0);
        if (row.openedAsImage) {
            EXPECT_EQ(opened[0].url(), file(QString::fromUtf8(row.output)));
            EXPECT_EQ(opened[0].kind(), MediaInfo::Kind::image);
            EXPECT_TRUE(opened[0].isLocal());
        }
    }
}

TEST(VideoWidgetRunsTest, AResultThatIsAlreadyAnItemIsFocusedNotAddedAgain)
{
    FakeRuns runs;
    auto window = makeWindow(runs, {video("a.mp4"), video("a.stabilized.mov")});
    runs.records = {run(WidgetTaskPhase::completed, window->infos()[0].url(),
                        QStringLiteral("/videos/./a.stabilized.mov"))};
    runs.change();
    EXPECT_EQ(window->infos().size(), 2);
    EXPECT_EQ(window->selection().focusedIndex, 1);
    EXPECT_TRUE(window->generatedResultPaths().isEmpty());
}

TEST(VideoWidgetRunsTest, ACompletedRunIsConsideredOnceAndOnlyForItsItems)
{
    FakeRuns runs;
    const QUrl shown = file(QStringLiteral("/videos/a.mp4"));
    const QUrl elsewhere = file(QStringLiteral("/videos/other.mp4"));
    // Finished before the window opened: never a result here.
    runs.records = {run(WidgetTaskPhase::completed, shown, QStringLiteral("/results/before.mov"))};
    auto window = makeWindow(runs, {video("a.mp4")});
    runs.change();
    EXPECT_EQ(window->infos().size(), 1);

    // Finished while its source was not an item: consumed, and not brought back when the source arrives.
    runs.records.prepend(run(WidgetTaskPhase::completed, elsewhere, QStringLiteral("/results/other.mov")));
    runs.change();
    EXPECT_EQ(window->infos().size(), 1);
    window->handleDroppedResource(elsewhere, QPointF());
    ASSERT_EQ(window->infos().size(), 2);
    runs.change();
    EXPECT_EQ(itemPaths(*window), (QStringList{QStringLiteral("/videos/a.mp4"), QStringLiteral("/videos/other.mp4")}));
}

// A run of a shown video that fails is said over the window once, with its whole reason, even with no thumbnails
// to mark (one video); a failure that was there before, or of another video, is not; a retried run that fails
// again is said again.
TEST(VideoWidgetRunsTest, AFailedRunIsSaidOverTheWindowWithItsWholeReason)
{
    FakeRuns runs;
    const QUrl shown = file(QStringLiteral("/videos/a.mp4"));
    WidgetTaskRecord before = run(WidgetTaskPhase::failed, shown);
    before.errorMessage = QStringLiteral("old");
    runs.records = {before};
    auto window = makeWindow(runs, {video("a.mp4")});
    hideToasts();
    runs.change();
    EXPECT_EQ(shownToast(), QString());

    runs.records.prepend(run(WidgetTaskPhase::failed, file(QStringLiteral("/videos/other.mp4"))));
    runs.change();
    EXPECT_EQ(shownToast(), QString());

    const QString reason = QStringLiteral("The video is longer than this widget accepts (at most 60 seconds). "
                                          "Trim it and try again.");
    WidgetTaskRecord refused = run(WidgetTaskPhase::failed, shown, std::nullopt, 30);
    refused.errorMessage = reason;
    runs.records.prepend(refused);
    runs.change();
    EXPECT_EQ(shownToast(), QStringLiteral("Stabilize · Failed"));
    auto *toast = window->toastWindow();
    EXPECT_EQ(toast->content()->card()->kind, ToastKind::Error);
    EXPECT_EQ(toast->content()->card()->detail, reason);

    hideToasts();
    runs.change();
    EXPECT_EQ(shownToast(), QString()) << "said once";
    runs.records.first().phase = WidgetTaskPhase::submitting;
    runs.change();
    runs.records.first().phase = WidgetTaskPhase::failed;
    runs.change();
    EXPECT_EQ(shownToast(), QStringLiteral("Stabilize · Failed"));

    // At the window's smallest the reason is still whole, between the toolbar and the playback bar.
    window->resize(320, 488);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->playbackBar()->geometry().bottom() < 488 - 20; }, 3000));
    hideToasts();
    runs.records.first().phase = WidgetTaskPhase::submitting;
    runs.change();
    runs.records.first().phase = WidgetTaskPhase::failed;
    runs.change();
    ASSERT_EQ(shownToast(), QStringLiteral("Stabilize · Failed"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !toast->isAnimating(); }, 3000));
    const QRect card = toast->geometry();
    const auto onScreen = [](const QWidget *widget) { return QRect(widget->mapToGlobal(QPoint()), widget->size()); };
    EXPECT_FALSE(card.intersects(onScreen(window->toolbar())));
    EXPECT_FALSE(card.intersects(onScreen(window->playbackBar())));
    EXPECT_TRUE(onScreen(window.get()).contains(card));
    const auto whole = InspectToastWindow::layout(QStringLiteral("Stabilize · Failed\n") + reason, ToastKind::Error,
                                                  QSizeF(320, 488), std::nullopt, window->toastRoom().width());
    EXPECT_EQ(card.size(), whole.size.toSize());
    EXPECT_GT(card.width(), 160) << "wider than half the window: a readable column";
}

TEST(VideoWidgetRunsTest, PanesShowRunningRunsAndTheCopyButtonFollowsTheShownResult)
{
    FakeRuns runs;
    auto window = makeWindow(runs, {video("a.mp4"), video("a.result.mov")});
    const QUrl source = window->infos()[0].url();
    const QUrl result = window->infos()[1].url();
    runs.records = {run(WidgetTaskPhase::processing, source)};
    runs.change();
    EXPECT_TRUE(paneProcessing(*window, 0));
    EXPECT_FALSE(window->copyResultURLButton()->isVisible()) << "the source is no run's output";

    runs.records = {copyableResult(source, result.toLocalFile(), QStringLiteral("https://cdn.example/r.mov"))};
    runs.change();
    EXPECT_FALSE(paneProcessing(*window, 0));
    window->selectVideo(1);
    EXPECT_TRUE(window->copyResultURLButton()->isVisible());
    EXPECT_FALSE(paneProcessing(*window, 0));

    window->compareTapped();
    EXPECT_EQ(window->selection().mode, VideoCompareMode::compare);
    EXPECT_FALSE(window->copyResultURLButton()->isVisible()) << "compare mode";
    window->focusTapped();
    EXPECT_TRUE(window->copyResultURLButton()->isVisible());

    // A new run on the result itself hides the button while it works.
    runs.records.prepend(run(WidgetTaskPhase::uploading, result));
    runs.change();
    EXPECT_FALSE(window->copyResultURLButton()->isVisible());
    EXPECT_TRUE(paneProcessing(*window, 0));
}

TEST(VideoWidgetRunsTest, CopyingARefreshedAddressFallsBackByHost)
{
    struct Row {
        const char *name;
        std::optional<QString> remoteTaskID;
        QString stored;
        std::optional<QUrl> fresh;
        QStringList copied;
        QString toast;
    };
    const QString onBackend = QStringLiteral("https://") + backendHost + QStringLiteral("/files/r.mov");
    const QString onCDN = QStringLiteral("https://cdn.example/r.mov");
    // The toast draws the check mark as its badge, out of the title.
    const QString copiedToast = QStringLiteral("URL copied");
    const Row rows[] = {
        {"without a remote task the stored address", std::nullopt, onCDN, std::nullopt, {onCDN}, copiedToast},
        {"a fresh address", QStringLiteral("t-1"), onBackend, QUrl(QStringLiteral("https://cdn.example/fresh")),
         {QStringLiteral("https://cdn.example/fresh")}, copiedToast},
        {"a failed refresh of a backend address", QStringLiteral("t-1"), onBackend, std::nullopt, {},
         QStringLiteral("Could not refresh result URL")},
        {"a failed refresh of another host's address", QStringLiteral("t-1"), onCDN, std::nullopt, {onCDN},
         copiedToast},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        hideToasts();
        FakeRuns runs;
        auto window = makeWindow(runs, {video("a.mp4"), video("a.result.mov")}, 1);
        WidgetTaskRecord record = copyableResult(window->infos()[0].url(), QStringLiteral("/videos/a.result.mov"),
                                                 row.stored);
        record.remoteTaskID = row.remoteTaskID;
        runs.records = {record};
        runs.change();
        ASSERT_TRUE(window->copyResultURLButton()->isVisible());
        window->copyWidgetResultURL();
        if (row.remoteTaskID) {
            ASSERT_EQ(runs.pendingFetches.size(), 1);
            EXPECT_EQ(runs.fetched, QStringList{*row.remoteTaskID});
            runs.pendingFetches.takeFirst()(row.fresh);
        }
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return shownToast() == row.toast; }, 2000)) << shownToast().toStdString();
        EXPECT_EQ(runs.copied, row.copied);
    }
}

TEST(VideoWidgetRunsTest, ARefreshAnsweredAfterMovingToAnotherItemCopiesNothing)
{
    hideToasts();
    FakeRuns runs;
    auto window = makeWindow(runs, {video("a.mp4"), video("a.result.mov")}, 1);
    WidgetTaskRecord record = copyableResult(window->infos()[0].url(), QStringLiteral("/videos/a.result.mov"),
                                             QStringLiteral("https://cdn.example/r.mov"));
    record.remoteTaskID = QStringLiteral("t-9");
    runs.records = {record};
    runs.change();
    window->copyWidgetResultURL();
    window->selectVideo(0);
    ASSERT_EQ(runs.pendingFetches.size(), 1);
    runs.pendingFetches.takeFirst()(QUrl(QStringLiteral("https://cdn.example/fresh")));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(runs.copied.isEmpty());
    EXPECT_TRUE(shownToast().isEmpty());
}

TEST(VideoWidgetRunsTest, SignedOutShowsTheSignInPanelAndStartsNothing)
{
    FakeRuns runs;
    runs.signedIn = false;
    auto window = makeWindow(runs, {video("a.mp4")});
    window->runWidget(widget(QStringLiteral("motion"), {}), command(QStringLiteral("stabilize"), {QStringLiteral("video")}));
    EXPECT_EQ(runs.signInShown, 1);
    EXPECT_TRUE(runs.starts.isEmpty());
    EXPECT_EQ(window->widgetInputPanel(), nullptr);

    runs.signedIn = true;
    window->runWidget(widget(QStringLiteral("motion"), {}), command(QStringLiteral("stabilize"), {QStringLiteral("video")}));
    ASSERT_EQ(runs.starts.size(), 1);
    EXPECT_EQ(runs.signInShown, 1);
}

TEST(VideoWidgetRunsTest, ASingleVideoCommandStartsAtOnceOnTheActivePane)
{
    FakeRuns runs;
    auto window = makeWindow(runs, {video("a.mp4"), video("b.mp4")}, 0, true);
    // The right pane is the active one after opening in compare mode.
    window->runWidget(widget(QStringLiteral("motion"), {}), command(QStringLiteral("stabilize"), {QStringLiteral("video")}));
    ASSERT_EQ(runs.starts.size(), 1);
    EXPECT_EQ(runs.starts[0].media, file(QStringLiteral("/videos/b.mp4")));
    EXPECT_EQ(runs.starts[0].command, QStringLiteral("stabilize"));
    EXPECT_FALSE(runs.starts[0].input.has_value());
    EXPECT_EQ(window->widgetInputPanel(), nullptr);
}

TEST(VideoWidgetRunsTest, APromptCommandOpensTheInputPanelAndItsRunStartsTheRun)
{
    FakeRuns runs;
    auto window = makeWindow(runs, {video("a.mp4")});
    const WidgetManifest motion = widget(QStringLiteral("motion"), {});
    const WidgetCommand restyle = command(QStringLiteral("restyle"), {QStringLiteral("video"), QStringLiteral("prompt")});
    window->runWidget(motion, restyle);
    QPointer<WidgetVideoInputPanel> first = window->widgetInputPanel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->mediaURLs(), QList<QUrl>{file(QStringLiteral("/videos/a.mp4"))});
    EXPECT_TRUE(runs.starts.isEmpty());

    // A second panel command closes the first panel.
    window->runWidget(motion, restyle);
    QPointer<WidgetVideoInputPanel> second = window->widgetInputPanel();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(!first || !first->isVisible());

    second->runTapped();
    EXPECT_EQ(window->widgetInputPanel(), nullptr);
    ASSERT_EQ(runs.starts.size(), 1);
    EXPECT_EQ(runs.starts[0].media, file(QStringLiteral("/videos/a.mp4")));
    ASSERT_TRUE(runs.starts[0].input);
    EXPECT_EQ(runs.starts[0].input->mediaURLs.value(0), file(QStringLiteral("/videos/a.mp4")));
}

TEST(VideoWidgetRunsTest, FailureReasonsAreTrimmedAndCutAtSixtyVisibleCharacters)
{
    const QString sixty = QString(60, u'x');
    const QString family = QStringLiteral("👨‍👩‍👧");
    struct Row {
        const char *name;
        std::optional<QString> message;
        QString reason;
    };
    const Row rows[] = {
        {"no message", std::nullopt, QStringLiteral("The task stopped without reporting a reason.")},
        {"blank", QStringLiteral(" \n\t"), QStringLiteral("The task stopped without reporting a reason.")},
        {"exactly sixty", sixty, sixty},
        {"sixty-one", sixty + u'y', sixty + QStringLiteral("…")},
        {"trimmed first", QStringLiteral("\n  ") + sixty + QStringLiteral("  \n"), sixty},
        {"a joined emoji counts once", QString(59, u'x') + family + QStringLiteral("z"),
         QString(59, u'x') + family + QStringLiteral("…")},
        {"a surrogate pair stays whole", QString(59, u'x') + QStringLiteral("😀😀"),
         QString(59, u'x') + QStringLiteral("😀…")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(VideoCompareWindow::failureReason(row.message), row.reason) << row.name;
}

TEST(VideoWidgetRunsTest, AClickOnATileWhoseLastRunFailedOffersRetryAndDismissAboveTheTile)
{
    FakeRuns runs;
    auto window = makeWindow(runs, {video("a.mp4"), video("b.mp4"), video("c.mp4")});
    // Inside the test screen, so the menu needs no clamping.
    window->setGeometry(0, 0, 780, 580);
    QApplication::processEvents();
    const QUrl b = window->infos()[1].url();
    const QUrl c = window->infos()[2].url();
    WidgetTaskRecord failed = run(WidgetTaskPhase::failed, b);
    failed.errorMessage = QStringLiteral("  Not enough credits to run this Widget.\n");
    WidgetTaskRecord cancelled = run(WidgetTaskPhase::cancelled, c);
    WidgetTaskRecord olderFailure = run(WidgetTaskPhase::failed, c);
    runs.records = {failed, cancelled, olderFailure};
    runs.change();

    window->filmstrip()->onSelect(2);
    EXPECT_EQ(window->selection().focusedIndex, 2);
    EXPECT_FALSE(window->actionsPanel()) << "the latest run of that video was cancelled";

    window->filmstrip()->onSelect(1);
    EXPECT_EQ(window->selection().focusedIndex, 1) << "the click selects first";
    ActionMenuPanel *menu = window->actionsPanel();
    ASSERT_TRUE(menu);
    const QList<ActionMenuEntry> &entries = menu->entries();
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0].title, QStringLiteral("Stabilize · Failed"));
    EXPECT_FALSE(entries[0].enabled);
    EXPECT_EQ(entries[1].title, QStringLiteral("Not enough credits to run this Widget."));
    EXPECT_FALSE(entries[1].enabled);
    EXPECT_TRUE(entries[2].isSeparator);
    EXPECT_EQ(entries[3].title, QStringLiteral("Retry"));
    EXPECT_EQ(entries[4].title, QStringLiteral("Dismiss"));
    const std::optional<QRect> tile = window->filmstrip()->screenFrame(1);
    ASSERT_TRUE(tile);
    EXPECT_EQ(menu->x(), tile->left());
    EXPECT_EQ(menu->y() + menu->menuSize().height(), tile->top() - 8) << "its bottom 8 points above the tile";

    entries[3].action();
    entries[4].action();
    EXPECT_EQ(runs.calls, (QList<QPair<QString, QUuid>>{{QStringLiteral("retry"), failed.id},
                                                        {QStringLiteral("remove"), failed.id}}));
}

TEST(VideoWidgetRunsTest, ClosingClearsTheFailedRunsOfItsItemsAndStopsListening)
{
    FakeRuns runs;
    auto window = makeWindow(runs, {video("a.mp4"), video("b.mp4")});
    window->close();
    ASSERT_EQ(runs.cleared.size(), 1);
    EXPECT_EQ(runs.cleared[0], (QList<QUrl>{file(QStringLiteral("/videos/a.mp4")), file(QStringLiteral("/videos/b.mp4"))}));
    EXPECT_FALSE(runs.changed);
}

TEST(VideoWidgetRunsTest, PaneLookBreathesUnlessMotionIsReducedAndKeepsItsAnimationAcrossCalls)
{
    QWidget pane;
    pane.resize(400, 300);
    VideoWidgetRunsPaneLook *look = VideoWidgetRunsPaneLook::of(&pane);
    EXPECT_EQ(VideoWidgetRunsPaneLook::of(&pane), look);
    EXPECT_EQ(look->indicatorFrame(), QRectF(352, 12, 36, 36));
    look->setIndicatorCenterY(10);
    EXPECT_EQ(look->indicatorFrame().top(), 0);
    pane.resize(40, 300);
    EXPECT_EQ(look->indicatorFrame().left(), 0) << "a pane narrower than 48 points";
    EXPECT_EQ(look->borderFrame(), QRectF(2, 2, 36, 296));

    qputenv("TOBREL_REDUCE_MOTION", "0");
    AnimationClock::setFixedTimeForTesting(100);
    look->setProcessing(true);
    EXPECT_NEAR(look->presentedBorderColor().alphaF(), 0.35, 0.01);
    AnimationClock::setFixedTimeForTesting(100.75);
    look->setProcessing(true);
    EXPECT_NEAR(look->presentedBorderColor().alphaF(), 0.8, 0.01) << "the second call did not restart the breath";
    EXPECT_TRUE(look->dotLayer().animation(WidgetRunBreath::dotKey));

    look->setProcessing(false);
    EXPECT_FALSE(look->isVisibleTo(&pane));
    EXPECT_FALSE(look->borderLayer().hasAnimations());
    EXPECT_FALSE(look->dotLayer().hasAnimations());

    qputenv("TOBREL_REDUCE_MOTION", "1");
    look->setProcessing(true);
    EXPECT_TRUE(look->isVisibleTo(&pane));
    EXPECT_FALSE(look->borderLayer().hasAnimations());
    EXPECT_NEAR(look->presentedBorderColor().alphaF(), 0.8, 0.01) << "standing still at full strength";
    EXPECT_EQ(look->indicator()->accessibleName(), QStringLiteral("Task running"));
    qunsetenv("TOBREL_REDUCE_MOTION");
    AnimationClock::setFixedTimeForTesting(std::nullopt);
}
