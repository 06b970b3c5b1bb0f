#include "VideoClips.h"
#include "IgnoredVideoActions.h"

#include "FakeBackend/CatalogRoutes.h"
#include "Support/TestEnvironment.h"
#include "UI/ActionMenuPanel.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoFilmstripView.h"
#include "VideoCompare/VideoInspectViewport.h"
#include "VideoCompare/VideoWidgetRunsPaneLook.h"
#include "WidgetTasks/TaskFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QScreen>

namespace {

void saveScreenshot(QWidget &window, const QString &name)
{
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR) + QStringLiteral("/gallery");
    QDir().mkpath(folder);
    window.grab().toImage().save(folder + QLatin1Char('/') + name);
}

// The fake service's video widget: one command that takes a video and gives one back.
WidgetManifest stabilizer()
{
    WidgetManifest manifest = TaskFixture::widget(QStringLiteral("stabilizer"), 3, {QStringLiteral("video")});
    for (WidgetCommand &command : manifest.commands) {
        command.inputTypes = {QStringLiteral("video")};
        command.taskType = QStringLiteral("video.stabilize.v1");
    }
    return manifest;
}

} // namespace

// A run of the shown video against the fake service, from the menu's command to the result playing right after
// its source; the pane wears the running look while the service works.
TEST(VideoWidgetRunsDesktopTest, AVideoResultArrivesRightAfterItsSource)
{
    TaskFixture fixture(QStringLiteral("video-widget-run"));
    fixture.installed = {stabilizer()};
    fixture.makeManager();
    const QString source = VideoClips::landscape(QStringLiteral("source"), 2.0);
    const QString other = VideoClips::landscape(QStringLiteral("other"), 1.0);
    ASSERT_FALSE(source.isEmpty());
    QFile clip(VideoClips::landscape(QStringLiteral("stabilized"), 1.0));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    fixture.tasks->publishFile(QStringLiteral("stabilized.mp4"), clip.readAll(), "video/mp4");
    const QJsonArray result{QJsonObject{{QStringLiteral("type"), QStringLiteral("video")},
                                        {QStringLiteral("url"), fixture.tasks->fileURL(QStringLiteral("stabilized.mp4")).toString()}}};
    // Processing for a few polls, then done.
    fixture.tasks->queueScript({TaskRoutes::Step{0, QJsonObject{{QStringLiteral("progress"), 42}}},
                                TaskRoutes::Step{30, QJsonObject{{QStringLiteral("status"), QStringLiteral("completed")},
                                                                 {QStringLiteral("result"), result}}}});

    auto window = VideoCompareWindow::create({MediaInfo(QUrl::fromLocalFile(source), true, MediaInfo::Kind::video),
                                              MediaInfo(QUrl::fromLocalFile(other), true, MediaInfo::Kind::video)},
                                             0, false, ignoredVideoActions());
    window->setWidgetRuns(VideoWidgetRuns::over(*fixture.manager, *fixture.account));
    window->resize(1100, 720);
    window->show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->viewports().value(0)->hasPaintedFrame(); }, 10000));

    const WidgetManifest widget = fixture.installed.first();
    window->runWidget(widget, widget.commands.first());
    ASSERT_EQ(fixture.manager->records().size(), 1);
    const QUuid id = fixture.manager->records().first().id;
    // While the service works, the shown pane wears the running look.
    ASSERT_TRUE(fixture.runUntil([&] {
        const std::optional<WidgetTaskRecord> record = fixture.record(id);
        return record && record->phase == WidgetTaskPhase::processing;
    }));
    const VideoWidgetRunsPaneLook *look = VideoWidgetRunsPaneLook::find(window->viewports().value(0));
    ASSERT_TRUE(look);
    EXPECT_TRUE(look->isProcessing());
    saveScreenshot(*window, QStringLiteral("VideoWidgetRuns-running.png"));

    ASSERT_TRUE(fixture.runUntilEnded(id));
    ASSERT_EQ(fixture.record(id)->phase, WidgetTaskPhase::completed) << fixture.record(id)->errorMessage.value_or(QString()).toStdString();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->infos().size() == 3; }, 5000));
    const QString output = QDir::cleanPath(*fixture.record(id)->outputPath);
    EXPECT_EQ(window->infos()[0].url().toLocalFile(), source);
    EXPECT_EQ(window->infos()[1].url().toLocalFile(), output);
    EXPECT_EQ(window->infos()[2].url().toLocalFile(), other);
    EXPECT_EQ(window->selection().focusedIndex, 1);
    EXPECT_TRUE(window->generatedResultPaths().contains(output));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->viewports().value(0)->hasPaintedFrame(); }, 10000));
    EXPECT_FALSE(VideoWidgetRunsPaneLook::find(window->viewports().value(0))
                 && VideoWidgetRunsPaneLook::find(window->viewports().value(0))->isProcessing());
    TestEnvironment::waitFor([] { return false; }, 500);
    saveScreenshot(*window, QStringLiteral("VideoWidgetRuns-result.png"));

    // A run of the other video that the service refuses: its tile offers the failed run's actions.
    TaskRoutes::Fault refusal;
    refusal.kind = TaskRoutes::FaultKind::status;
    refusal.status = 500;
    refusal.times = -1;
    fixture.tasks->addFault(TaskRoutes::Route::submit, refusal);
    window->selectVideo(2);
    window->runWidget(widget, widget.commands.first());
    const QUuid refused = fixture.manager->records().first().id;
    ASSERT_NE(refused, id);
    ASSERT_TRUE(fixture.runUntilEnded(refused, 20000));
    EXPECT_TRUE(isFailure(fixture.record(refused)->phase));
    window->filmstrip()->onSelect(2);
    ASSERT_TRUE(window->actionsPanel());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->actionsPanel()->isVisible(); }, 3000));
    TestEnvironment::waitFor([] { return false; }, 600);
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR) + QStringLiteral("/gallery");
    window->screen()->grabWindow(0, window->x(), window->y(), window->width(), window->height())
        .save(folder + QStringLiteral("/VideoWidgetRuns-failed-menu.png"));
    window->close();
}
