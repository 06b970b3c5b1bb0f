#include "TaskCenterFixtures.h"

#include "UI/PanelStyle.h"
#include "WidgetWindows/TaskCenterList.h"
#include "WidgetWindows/TaskDetailModel.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace TaskCenterFixtures;
using TaskDetailModel::StepState;
using TaskDetailModel::TaskAction;

namespace {

// One run in each phase, newest first, with names the search can tell apart.
QList<WidgetTaskRecord> everyPhase()
{
    QList<WidgetTaskRecord> records;
    const struct {
        WidgetTaskPhase phase;
        const char *command;
        const char *source;
    } rows[] = {
        {WidgetTaskPhase::uploading, "Upscale", "file:///pictures/harbour.png"},
        {WidgetTaskPhase::submitting, "Upscale", "file:///pictures/lighthouse.png"},
        {WidgetTaskPhase::processing, "Remove Background", "file:///pictures/portrait.jpg"},
        {WidgetTaskPhase::downloading, "Colorize", "file:///pictures/old%20street.png"},
        {WidgetTaskPhase::completed, "Upscale", "file:///pictures/cat.png"},
        {WidgetTaskPhase::failed, "Colorize", "file:///pictures/dog.png"},
        {WidgetTaskPhase::interrupted, "Describe", "https://images.example/sunset.webp"},
        {WidgetTaskPhase::cancelled, "Upscale", "file:///pictures/bridge.png"},
        {WidgetTaskPhase::expired, "Describe", "not a url at all"},
    };
    for (const auto &row : rows)
        records.append(run(row.phase, QString::fromUtf8(row.command), QString::fromUtf8(row.source)));
    return records;
}

QStringList commands(const QList<WidgetTaskRecord> &records)
{
    QStringList names;
    for (const WidgetTaskRecord &record : records)
        names.append(rawValue(record.phase));
    return names;
}

} // namespace

TEST(TaskCenterList, PillsSearchAndCounts)
{
    const QList<WidgetTaskRecord> records = everyPhase();
    struct Row {
        const char *name;
        int pill;
        const char *query;
        QStringList phases;
    } rows[] = {
        {"all", 0, "", {"uploading", "submitting", "processing", "downloading", "completed", "failed", "interrupted",
                        "cancelled", "expired"}},
        {"running", 1, "", {"uploading", "submitting", "processing", "downloading"}},
        {"done", 2, "", {"completed"}},
        {"failed without cancelled", 3, "", {"failed", "interrupted", "expired"}},
        {"unknown pill shows all", 7, "", {"uploading", "submitting", "processing", "downloading", "completed",
                                           "failed", "interrupted", "cancelled", "expired"}},
        {"command in capitals", 0, "COLORIZE", {"downloading", "failed"}},
        {"source name only", 0, "LIGHT", {"submitting"}},
        {"encoded source name", 0, "old street", {"downloading"}},
        {"remote source name", 1, "sunset", {}},
        {"widget name", 3, "photo tools", {"failed", "interrupted", "expired"}},
        {"unreadable source found by name only", 0, "url", {}},
        {"pill and search together", 2, "cat", {"completed"}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(commands(TaskCenterList::visibleRecords(records, row.pill, QString::fromUtf8(row.query))),
                  row.phases)
            << row.name;
    // Counts see every record, whatever pill and search show.
    EXPECT_EQ(TaskCenterList::pillCounts(records), (std::array<qsizetype, 4>{9, 4, 1, 3}));
    EXPECT_EQ(TaskCenterList::pillCounts({}), (std::array<qsizetype, 4>{0, 0, 0, 0}));
}

TEST(TaskCenterList, SelectionAcrossARefresh)
{
    QList<WidgetTaskRecord> records = everyPhase().mid(0, 3);
    const QUuid second = records[1].id;
    EXPECT_EQ(TaskCenterList::selectedRow(records, second), 1);
    records.prepend(run(WidgetTaskPhase::uploading, QStringLiteral("New"), QStringLiteral("file:///new.png")));
    EXPECT_EQ(TaskCenterList::selectedRow(records, second), 2); // a run inserted above: the same run, one row down
    records.removeAt(2);
    EXPECT_EQ(TaskCenterList::selectedRow(records, second), 0); // the selected run left: the first row
    EXPECT_EQ(TaskCenterList::selectedRow(records, std::nullopt), 0);
    EXPECT_EQ(TaskCenterList::selectedRow({}, second), std::nullopt);
}

TEST(TaskDetailModel, DurationsWordsAndSteps)
{
    EXPECT_EQ(TaskDetailModel::durationText(12.34), QStringLiteral("12.3 s"));
    EXPECT_EQ(TaskDetailModel::durationText(125.9), QStringLiteral("2 min 5 s"));
    EXPECT_EQ(TaskDetailModel::durationText(-4), QStringLiteral("0.0 s"));
    EXPECT_EQ(TaskDetailModel::durationText(59.99), QStringLiteral("60.0 s"));
    EXPECT_EQ(TaskDetailModel::durationText(60), QStringLiteral("1 min 0 s"));

    WidgetTaskRecord record = run(WidgetTaskPhase::processing, QStringLiteral("Upscale"), QStringLiteral("x"));
    record.progress = 37;
    EXPECT_EQ(TaskDetailModel::stateText(record), QStringLiteral("37%"));
    EXPECT_EQ(TaskDetailModel::badgeText(record), QStringLiteral("Running…"));
    const QString status = TaskDetailModel::statusLine(record);
    EXPECT_EQ(status, QStringLiteral("Task ") + widgetTaskUUIDString(record.id).left(4) + QStringLiteral("  •  37%"));
    record.progress = 0;
    record.queuePosition = 3;
    EXPECT_EQ(TaskDetailModel::stateText(record), QStringLiteral("Queued · 2 ahead"));
    EXPECT_EQ(TaskDetailModel::badgeText(record), QStringLiteral("Queued · 2 ahead"));

    const struct {
        WidgetTaskPhase phase;
        int step;
        QColor color;
        const char *badge;
    } phases[] = {
        {WidgetTaskPhase::uploading, 0, PanelStyle::accent(), "Uploading"},
        {WidgetTaskPhase::submitting, 0, PanelStyle::accent(), "Submitting"},
        {WidgetTaskPhase::processing, 2, PanelStyle::accent(), "Running…"},
        {WidgetTaskPhase::downloading, 3, PanelStyle::accent(), "Downloading"},
        {WidgetTaskPhase::completed, 4, PanelStyle::success(), "Done"},
        {WidgetTaskPhase::failed, 2, PanelStyle::failure(), "Failed"},
        {WidgetTaskPhase::interrupted, 2, PanelStyle::failure(), "Interrupted"},
        {WidgetTaskPhase::cancelled, 2, PanelStyle::textSecondary(), "Cancelled"},
        {WidgetTaskPhase::expired, 2, PanelStyle::failure(), "Expired"},
    };
    for (const auto &row : phases) {
        const WidgetTaskRecord r = run(row.phase, QStringLiteral("Upscale"), QStringLiteral("x"));
        EXPECT_EQ(TaskDetailModel::currentStep(row.phase), row.step) << rawValue(row.phase).toStdString();
        EXPECT_EQ(TaskDetailModel::stateColor(row.phase), row.color) << rawValue(row.phase).toStdString();
        EXPECT_EQ(TaskDetailModel::badgeText(r), QString::fromUtf8(row.badge));
    }
}

TEST(TaskDetailModel, TimelineAndPropertiesByPhase)
{
    const QString created = QLocale::system().toString(at(0).toLocalTime().time(), QStringLiteral("HH:mm:ss"));
    const QString updated = QLocale::system().toString(at(12).toLocalTime().time(), QStringLiteral("HH:mm:ss"));

    WidgetTaskRecord processing = run(WidgetTaskPhase::processing, QStringLiteral("Upscale"),
                                      QStringLiteral("file:///p/cat.png"));
    processing.progress = 37;
    QList<TaskDetailModel::TimelineStep> steps = TaskDetailModel::timeline(processing);
    EXPECT_EQ(steps[0].state, StepState::done);
    EXPECT_EQ(steps[0].time, created);
    EXPECT_EQ(steps[1].state, StepState::done);
    EXPECT_EQ(steps[2].state, StepState::active);
    EXPECT_EQ(steps[2].time, QStringLiteral("Now"));
    EXPECT_FALSE(steps[2].detail.has_value());
    EXPECT_EQ(steps[3].state, StepState::pending);
    QList<TaskDetailModel::Property> properties = TaskDetailModel::properties(processing);
    EXPECT_EQ(properties[1].value, QStringLiteral("cat.png"));
    EXPECT_EQ(properties[2].value, QStringLiteral("—"));
    EXPECT_EQ(properties[3].value, QStringLiteral("37%"));
    EXPECT_EQ(properties[4].value, QStringLiteral("2 seconds"));

    // Uploading: the first step is active and shows its creation time, not "Now".
    steps = TaskDetailModel::timeline(run(WidgetTaskPhase::uploading, QStringLiteral("Upscale"), QStringLiteral("x")));
    EXPECT_EQ(steps[0].state, StepState::active);
    EXPECT_EQ(steps[0].time, created);

    WidgetTaskRecord failed = run(WidgetTaskPhase::failed, QStringLiteral("Upscale"), QStringLiteral("not a url"));
    failed.progress = 40;
    failed.errorMessage = QStringLiteral("  GPU out of memory \n");
    failed.remoteTaskID = QStringLiteral("t-1");
    steps = TaskDetailModel::timeline(failed);
    EXPECT_EQ(steps[2].state, StepState::failed);
    EXPECT_EQ(steps[2].time, updated);
    EXPECT_EQ(steps[2].detail, QStringLiteral("GPU out of memory"));
    EXPECT_EQ(steps[3].detail, QStringLiteral("Skipped"));
    EXPECT_EQ(steps[3].time, QStringLiteral("—"));
    properties = TaskDetailModel::properties(failed);
    EXPECT_EQ(properties[1].value, QStringLiteral("Media"));
    EXPECT_EQ(properties[2].value, QStringLiteral("Remote"));
    EXPECT_EQ(properties[3].value, QStringLiteral("Stopped at 40%"));
    EXPECT_EQ(properties[4].value, QStringLiteral("GPU out of memory"));
    EXPECT_EQ(properties[4].color, PanelStyle::failure());
    // A run that kept where it stopped is marked there: the steps before it done, those after skipped.
    struct Stop {
        WidgetTaskPhase where;
        int step;
    };
    for (const Stop stop : {Stop{WidgetTaskPhase::uploading, 0}, Stop{WidgetTaskPhase::submitting, 0},
                            Stop{WidgetTaskPhase::processing, 2}, Stop{WidgetTaskPhase::downloading, 3}}) {
        failed.failedPhase = stop.where;
        steps = TaskDetailModel::timeline(failed);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(rawValue(stop.where).toStdString() + " step " + std::to_string(i));
            EXPECT_EQ(steps[i].state, i < stop.step    ? StepState::done
                                      : i == stop.step ? StepState::failed
                                                       : StepState::pending);
            EXPECT_EQ(steps[i].detail, i < stop.step    ? std::nullopt
                                       : i == stop.step ? std::optional(QStringLiteral("GPU out of memory"))
                                                        : std::optional(QStringLiteral("Skipped")));
        }
    }
    failed.errorMessage = QStringLiteral("   ");
    EXPECT_EQ(TaskDetailModel::reason(failed), QStringLiteral("The task stopped without reporting a reason."));

    const WidgetTaskRecord cancelled = run(WidgetTaskPhase::cancelled, QStringLiteral("Upscale"), QStringLiteral("x"));
    steps = TaskDetailModel::timeline(cancelled);
    EXPECT_EQ(steps[2].state, StepState::inactive);
    EXPECT_EQ(steps[2].detail, QStringLiteral("Cancelled"));
    properties = TaskDetailModel::properties(cancelled);
    EXPECT_EQ(properties[4].value, QStringLiteral("Cancelled"));
    EXPECT_EQ(properties[4].color, PanelStyle::textPrimary());

    WidgetTaskRecord completed = run(WidgetTaskPhase::completed, QStringLiteral("Upscale"), QStringLiteral("x"));
    completed.updatedAt = completed.createdAt.addMSecs(12340);
    completed.outputPath = QStringLiteral("/downloads/cat.upscale.png");
    steps = TaskDetailModel::timeline(completed);
    for (const auto &step : steps)
        EXPECT_EQ(step.state, StepState::done);
    EXPECT_EQ(steps[2].detail, QStringLiteral("Finished in 12.3 s"));
    EXPECT_EQ(steps[3].detail, QStringLiteral("Saved in /downloads"));
    completed.outputPath = QDir::homePath() + QStringLiteral("/Downloads/Tobrel/cat.upscale.png");
    EXPECT_EQ(TaskDetailModel::timeline(completed)[3].detail, QStringLiteral("Saved in ~/Downloads/Tobrel"));
    completed.outputPath = QStringLiteral("/downloads/cat.upscale.png");
    properties = TaskDetailModel::properties(completed);
    EXPECT_EQ(properties[3].value, QStringLiteral("12.3 s"));
    EXPECT_EQ(properties[4].value, QStringLiteral("cat.upscale.png"));

    steps = TaskDetailModel::timeline(std::nullopt);
    EXPECT_EQ(steps[0].state, StepState::pending);
    EXPECT_EQ(steps[3].state, StepState::inactive);
}

TEST(TaskDetailModel, ActionsByPhaseAndFiles)
{
    const auto record = [](WidgetTaskPhase phase) { return run(phase, QStringLiteral("Upscale"), QStringLiteral("x")); };
    using A = TaskAction;
    using O = TaskDetailModel::Output;
    struct Row {
        const char *name;
        WidgetTaskPhase phase;
        bool source;
        O output;
        bool text, url;
        QList<TaskAction> actions;
    } rows[] = {
        {"running with its source", WidgetTaskPhase::processing, true, O::missing, false, false, {A::showSource, A::cancel}},
        {"running, source gone", WidgetTaskPhase::uploading, false, O::missing, false, false, {A::cancel}},
        {"image result", WidgetTaskPhase::completed, true, O::file, false, false, {A::inspect, A::reveal, A::separator, A::remove}},
        {"image result with a URL", WidgetTaskPhase::completed, true, O::file, false, true,
         {A::inspect, A::copyURL, A::reveal, A::separator, A::remove}},
        {"text result", WidgetTaskPhase::completed, true, O::file, true, false, {A::reveal, A::separator, A::remove}},
        {"folder of image results", WidgetTaskPhase::completed, true, O::folder, false, false,
         {A::reveal, A::separator, A::remove}},
        {"output deleted", WidgetTaskPhase::completed, true, O::missing, false, true, {A::retry, A::separator, A::remove}},
        {"failed", WidgetTaskPhase::failed, true, O::missing, false, false, {A::retry, A::separator, A::remove}},
        {"cancelled", WidgetTaskPhase::cancelled, true, O::missing, false, false, {A::retry, A::separator, A::remove}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(TaskDetailModel::actions(record(row.phase), row.source, row.output, row.text, row.url), row.actions)
            << row.name;

    WidgetTaskRecord text = record(WidgetTaskPhase::completed);
    EXPECT_FALSE(TaskDetailModel::returnsText(text, {}));
    text.outputPath = QStringLiteral("/d/notes.MD");
    EXPECT_TRUE(TaskDetailModel::returnsText(text, {}));
    text.outputPath.reset();
    text.outputTypes = QStringList{QStringLiteral("text")};
    EXPECT_TRUE(TaskDetailModel::returnsText(text, {}));
}
