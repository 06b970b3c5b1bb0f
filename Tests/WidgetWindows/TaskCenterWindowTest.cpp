#include "TaskCenterFixtures.h"

#include "Core/Preferences.h"
#include "Media/MediaThumbnailCache.h"
#include "UI/InspectToastWindow.h"
#include "UI/ToastPanelContent.h"
#include "UI/PanelStyle.h"
#include "UI/TaskRunningChip.h"
#include "WidgetWindows/TaskActionButton.h"
#include "WidgetWindows/TaskCenterCellView.h"
#include "WidgetWindows/TaskGhostButton.h"
#include "WidgetWindows/TaskPillBar.h"
#include "WidgetWindows/TaskPreviewView.h"
#include "WidgetWindows/TaskSearchBox.h"
#include "WidgetWindows/TaskTimelineRow.h"
#include "WidgetWindows/WidgetTaskCenterWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace TaskCenterFixtures;
using TaskDetailModel::TaskAction;

namespace {

struct TaskCenter {
    FakeTasks tasks;
    std::unique_ptr<WidgetTaskCenterWindow> window;

    explicit TaskCenter(QList<WidgetTaskRecord> records, QSize size = WidgetTaskCenterWindow::designSize)
    {
        tasks.records = std::move(records);
        window = std::make_unique<WidgetTaskCenterWindow>(tasks.services());
        window->resize(size);
        window->refresh();
    }
    void changeRecords(QList<WidgetTaskRecord> records)
    {
        tasks.records = std::move(records);
        tasks.change();
    }
};

WidgetTaskRecord completedImage(const QString &output, const std::optional<QString> &resultURL = std::nullopt)
{
    WidgetTaskRecord record =
        run(WidgetTaskPhase::completed, QStringLiteral("Upscale"), QUrl::fromLocalFile(image("source.png")).toString());
    record.outputPath = output;
    record.outputTypes = QStringList{QStringLiteral("image")};
    record.showResultURL = true;
    record.outputURLString = resultURL;
    return record;
}

QRect scaled(qreal x, qreal y, qreal w, qreal h, qreal X, qreal Y)
{
    return QRectF(x * X, y * Y, w * X, h * Y).toRect();
}

bool near(const QRect &a, const QRect &b)
{
    return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1 && std::abs(a.width() - b.width()) <= 1 &&
           std::abs(a.height() - b.height()) <= 1;
}

QMessageBox *sheet(QWidget *window)
{
    QMessageBox *box = nullptr;
    QTest::qWaitFor([&] { return (box = window->findChild<QMessageBox *>()) != nullptr; }, 2000);
    return box;
}

} // namespace

TEST(WidgetTaskCenterWindow, EmptyStatesCountsAndClearRule)
{
    TaskCenter center({});
    EXPECT_EQ(center.window->countLabel()->text(), QStringLiteral("0 tasks"));
    EXPECT_EQ(center.window->emptyListTitle(), QStringLiteral("No tasks yet"));
    EXPECT_EQ(center.window->emptyListHint(), QStringLiteral("Run a Widget on an image and it will show up here."));
    EXPECT_FALSE(center.window->isListShown());
    EXPECT_TRUE(center.window->isEmptyDetailShown());
    EXPECT_EQ(center.window->pills()->counts(), (QList<qsizetype>{0, 0, 0, 0}));
    EXPECT_FALSE(center.window->clearButton()->isButtonEnabled());
    EXPECT_DOUBLE_EQ(center.window->clearButton()->alpha(), 0.4);

    // Only active runs: still nothing to clear. One finishes: the clear button wakes at the next layout.
    WidgetTaskRecord running = run(WidgetTaskPhase::processing, QStringLiteral("Upscale"), QStringLiteral("x"));
    center.changeRecords({running, run(WidgetTaskPhase::uploading, QStringLiteral("Colorize"), QStringLiteral("y"))});
    EXPECT_FALSE(center.window->clearButton()->isButtonEnabled());
    EXPECT_EQ(center.window->countLabel()->text(), QStringLiteral("2 tasks  •  2 running"));
    running.phase = WidgetTaskPhase::completed;
    center.changeRecords({running, center.tasks.records[1]});
    EXPECT_TRUE(center.window->clearButton()->isButtonEnabled());
    EXPECT_EQ(center.window->countLabel()->text(), QStringLiteral("2 tasks  •  1 running"));

    // A search that matches nothing: its own empty state; counts and count line still see every run.
    center.window->searchBox()->setText(QStringLiteral("  zebra "));
    EXPECT_EQ(center.window->emptyListTitle(), QStringLiteral("No matching tasks"));
    EXPECT_EQ(center.window->emptyListHint(), QStringLiteral("Try a different search or filter."));
    EXPECT_EQ(center.window->pills()->counts(), (QList<qsizetype>{2, 1, 1, 0}));
    EXPECT_EQ(center.window->countLabel()->text(), QStringLiteral("2 tasks  •  1 running"));
    EXPECT_TRUE(center.window->isEmptyDetailShown());
    // Spaces only: every run of the pill.
    center.window->searchBox()->setText(QStringLiteral("   "));
    EXPECT_EQ(center.window->visibleRecords().size(), 2);
}

TEST(WidgetTaskCenterWindow, SelectionFollowsTheRunAcrossRefreshes)
{
    QList<WidgetTaskRecord> records{run(WidgetTaskPhase::completed, QStringLiteral("A"), QStringLiteral("x")),
                                    run(WidgetTaskPhase::failed, QStringLiteral("B"), QStringLiteral("x")),
                                    run(WidgetTaskPhase::cancelled, QStringLiteral("C"), QStringLiteral("x"))};
    TaskCenter center(records);
    EXPECT_EQ(center.window->selectedRow(), 0);
    EXPECT_EQ(center.window->detailTitle(), QStringLiteral("A"));
    center.window->selectRow(1);
    EXPECT_EQ(center.window->detailTitle(), QStringLiteral("B"));
    EXPECT_TRUE(center.window->cell(1)->isSelected());
    EXPECT_FALSE(center.window->cell(0)->isSelected());

    records.prepend(run(WidgetTaskPhase::processing, QStringLiteral("New"), QStringLiteral("x")));
    center.changeRecords(records);
    EXPECT_EQ(center.window->selectedRow(), 2);
    EXPECT_EQ(center.window->detailTitle(), QStringLiteral("B"));

    records.removeAt(2);
    center.changeRecords(records);
    EXPECT_EQ(center.window->selectedRow(), 0);

    // A press below the last row clears the selection: the pane shows no run, its empty view stays hidden.
    QTest::mouseClick(center.window->listArea(), Qt::LeftButton, {}, QPoint(20, center.window->listArea()->height() - 4));
    EXPECT_EQ(center.window->selectedRow(), std::nullopt);
    EXPECT_EQ(center.window->detailTitle(), QStringLiteral("Select a task"));
    EXPECT_FALSE(center.window->isEmptyDetailShown());
    for (const auto &row : center.window->propertyRows())
        EXPECT_EQ(row.value, QStringLiteral("—"));
    EXPECT_TRUE(center.window->actionOrder().isEmpty());
    center.window->refresh();
    EXPECT_EQ(center.window->selectedRow(), 0);

    // The cancelled run is listed under "All" only.
    center.window->pills()->onSelect(3);
    EXPECT_EQ(center.window->pills()->selectedSegment(), 3);
    EXPECT_TRUE(center.window->visibleRecords().isEmpty());
    EXPECT_EQ(center.window->selectedRow(), std::nullopt);
    EXPECT_TRUE(center.window->isEmptyDetailShown());
}

TEST(WidgetTaskCenterWindow, LayoutAtTheMinimumSizeAndAtZero)
{
    WidgetTaskRecord record = run(WidgetTaskPhase::failed, QStringLiteral("Upscale"), QStringLiteral("x"));
    TaskCenter center({record}, WidgetTaskCenterWindow::minimumDesignSize);
    WidgetTaskCenterWindow &w = *center.window;
    const qreal X = 900.0 / 1554, Y = 586.0 / 1012;
    const QPoint detail(qRound(360 * X), qRound(52 * Y));
    const QPoint sidebar(0, qRound(52 * Y));
    struct Row {
        const char *name;
        QWidget *view;
        QRect expected;
    } rows[] = {
        {"sidebar", w.sidebar(), scaled(0, 52, 360, 960, X, Y)},
        {"search", w.searchBox(), scaled(24, 68, 312, 36, X, Y).translated(sidebar)},
        {"pills", w.pills(), scaled(24, 118, 312, 30, X, Y).translated(sidebar)},
        {"clear", w.clearButton(), scaled(304, 16, 32, 32, X, Y).translated(sidebar)},
        {"source", w.sourcePreview(), scaled(32, 100, 556, 360, X, Y).translated(detail)},
        {"result", w.resultPreview(), scaled(606, 100, 556, 360, X, Y).translated(detail)},
        {"timeline", w.timelinePanel(), scaled(32, 490, 556, 400, X, Y).translated(detail)},
        {"properties", w.propertiesPanel(), scaled(606, 490, 556, 400, X, Y).translated(detail)},
    };
    for (const Row &row : rows)
        EXPECT_TRUE(near(w.frameOf(row.view), row.expected))
            << row.name << " " << w.frameOf(row.view).x() << "," << w.frameOf(row.view).y() << " "
            << w.frameOf(row.view).width() << "x" << w.frameOf(row.view).height();
    EXPECT_NEAR(w.searchBox()->uiScale(), Y, 1e-9);
    EXPECT_EQ(w.propertyDividers()[0]->height(), 1);

    // The action row of a failed run: Retry, the rule, Remove; 6 design points before the rule, 14 after it.
    ASSERT_EQ(w.actionOrder(), (QList<TaskAction>{TaskAction::retry, TaskAction::separator, TaskAction::remove}));
    const QRect remove = w.actionButton(TaskAction::remove)->geometry();
    const QRect retry = w.actionButton(TaskAction::retry)->geometry();
    EXPECT_TRUE(near(remove, scaled(1162 - 36, 24, 36, 36, X, Y)));
    EXPECT_NEAR(w.actionSeparator()->geometry().x(), (1162 - 36 - 8 - 13 + 6) * X, 1);
    EXPECT_NEAR(retry.right() + 1, (1162 - 36 - 8 - 13) * X, 1);

    // An empty root changes nothing.
    const QRect before = w.frameOf(w.searchBox());
    w.setMinimumSize(0, 0);
    w.resize(0, 0);
    EXPECT_EQ(w.searchBox()->geometry().size(), before.size());
}

TEST(WidgetTaskCenterWindow, DetailPaneByPhase)
{
    WidgetTaskRecord processing = run(WidgetTaskPhase::processing, QStringLiteral("Upscale"),
                                      QUrl::fromLocalFile(image("cat.png")).toString());
    processing.progress = 37;
    WidgetTaskRecord cancelled = run(WidgetTaskPhase::cancelled, QStringLiteral("Colorize"), QStringLiteral("x"));
    WidgetTaskRecord text = run(WidgetTaskPhase::completed, QStringLiteral("Describe"), QStringLiteral("x"));
    text.outputPath = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("texts")) +
                                                     QStringLiteral("/caption.txt"),
                                                 "A cat on a sofa.");
    TaskCenter center({processing, cancelled, text});
    WidgetTaskCenterWindow &w = *center.window;

    EXPECT_TRUE(w.detailStatus().endsWith(QStringLiteral("  •  37%")));
    EXPECT_EQ(w.detailStatusColor(), PanelStyle::accent());
    EXPECT_TRUE(w.resultPreview()->isRunningShown());
    EXPECT_EQ(w.actionOrder(), (QList<TaskAction>{TaskAction::showSource, TaskAction::cancel}));
    EXPECT_FALSE(w.propertyRows()[5].shown); // "Failure reason" hides once a run shows
    EXPECT_TRUE(w.propertyDividers()[5]->isHidden()); // and so does its rule, so no empty row closes the table
    EXPECT_FALSE(w.propertyDividers()[4]->isHidden());
    EXPECT_TRUE(w.timelineRows()[2]->showsHalo());
    EXPECT_FALSE(w.timelineRows()[3]->showsHalo());
    EXPECT_FALSE(w.timelineRows()[3]->showsConnector());
    EXPECT_EQ(w.cell(0)->badgeColor(), PanelStyle::accent());
    EXPECT_TRUE(w.cell(0)->showsRunning());
    EXPECT_FALSE(w.cell(0)->showsPlaceholder());

    w.selectRow(1);
    EXPECT_EQ(w.resultPreview()->failureTitle(), QStringLiteral("Task cancelled"));
    EXPECT_EQ(w.resultPreview()->failureReason(), QStringLiteral("You cancelled this task."));
    EXPECT_EQ(w.detailStatusColor(), PanelStyle::textSecondary());
    EXPECT_FALSE(w.timelineRows()[2]->showsHalo());
    EXPECT_EQ(w.timelineRows()[3]->detail(), QStringLiteral("Skipped"));

    // A text result: no inspector button, the text shown, no "Result" pill.
    w.selectRow(2);
    EXPECT_EQ(w.actionOrder(), (QList<TaskAction>{TaskAction::reveal, TaskAction::separator, TaskAction::remove}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.resultPreview()->shownText().has_value(); }, 5000));
    EXPECT_EQ(*w.resultPreview()->shownText(), QStringLiteral("A cat on a sofa."));
    EXPECT_FALSE(w.resultPreview()->isResultPillShown());
    EXPECT_EQ(w.timelineRows()[1]->detail(), QStringLiteral("GPU worker")); // the default detail is back
}

TEST(WidgetTaskCenterWindow, DoneHandOverAfterARunFinishes)
{
    WidgetTaskRecord record = completedImage(image("result.png", Qt::red));
    record.phase = WidgetTaskPhase::downloading;
    TaskCenter center({record});
    TaskPreviewView *result = center.window->resultPreview();
    EXPECT_EQ(result->mode(), TaskPreviewView::Mode::running);
    record.phase = WidgetTaskPhase::completed;
    center.changeRecords({record});
    EXPECT_EQ(result->mode(), TaskPreviewView::Mode::done);
    EXPECT_TRUE(result->isDonePending());
    center.changeRecords({record}); // the same completed run again: no second hand-over
    EXPECT_TRUE(result->isDonePending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->hasImage(); }, 5000));
    EXPECT_TRUE(result->isResultPillShown());
}

TEST(WidgetTaskCenterWindow, ActionsReachTheServiceOnlyWithASelection)
{
    const QString output = image("upscaled.png");
    WidgetTaskRecord done = completedImage(output);
    WidgetTaskRecord gone = completedImage(QStringLiteral("/nowhere/deleted.png"));
    WidgetTaskRecord script = completedImage(TestEnvironment::writeFile(
        TestEnvironment::makeFolder(QStringLiteral("odd")) + QStringLiteral("/result.desktop"), "[Desktop Entry]\n"));
    // Several result items arrive as a folder: that is output, not a lost result to run (and pay for) again.
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("several"));
    TestEnvironment::writeFile(folder + QStringLiteral("/1.txt"), "one");
    WidgetTaskRecord several = completedImage(folder);
    TaskCenter center({done, gone, script, several});
    WidgetTaskCenterWindow &w = *center.window;
    FakeTasks &tasks = center.tasks;

    w.showInInspect();
    w.revealSelected();
    w.openSelected();
    w.removeSelected();
    w.retrySelected();
    EXPECT_EQ(tasks.inspected, QList<QUrl>{QUrl::fromLocalFile(output)});
    EXPECT_EQ(tasks.revealed, QStringList{output});
    EXPECT_EQ(tasks.opened, QList<QUrl>{QUrl::fromLocalFile(output)});
    EXPECT_EQ(tasks.calls.size(), 2);
    EXPECT_EQ(tasks.calls[0].second, done.id);

    // A missing output: inspect, reveal and open say and do nothing.
    w.selectRow(1);
    w.showInInspect();
    w.revealSelected();
    w.openSelected();
    EXPECT_EQ(tasks.inspected.size(), 1);
    EXPECT_EQ(tasks.revealed.size(), 1);
    EXPECT_EQ(tasks.opened.size(), 1);

    // A double click on an output that is no viewable kind reveals it instead of handing it to an opener.
    w.selectRow(2);
    w.openSelected();
    EXPECT_EQ(tasks.opened.size(), 1);
    EXPECT_EQ(tasks.revealed.last(), *script.outputPath);

    // Nothing on this desktop shows folders: the window says so.
    w.selectRow(0);
    tasks.revealShows = false;
    w.revealSelected();
    ASSERT_TRUE(w.toast()->isVisible());
    EXPECT_EQ(w.toast()->content()->card()->title, QStringLiteral("The folder could not be shown: no file manager is set up on this computer."));
    tasks.revealShows = true;

    w.selectRow(3);
    EXPECT_FALSE(w.actionOrder().contains(TaskAction::retry));
    EXPECT_TRUE(w.actionOrder().contains(TaskAction::reveal));
    w.openSelected();
    EXPECT_EQ(tasks.revealed.last(), folder);

    // No selection: nothing at all.
    w.selectRow(std::nullopt);
    tasks.calls.clear();
    w.cancelSelected();
    w.removeSelected();
    w.showSource();
    w.copyResultURL();
    w.openSelected();
    EXPECT_TRUE(tasks.calls.isEmpty());
    EXPECT_EQ(tasks.inspected.size(), 1);
    EXPECT_TRUE(tasks.fetched.isEmpty());
}

TEST(WidgetTaskCenterWindow, CopyResultURLPaths)
{
    const QString output = image("copy.png");
    WidgetTaskRecord local = completedImage(output, QStringLiteral("https://img.host.example/a.png"));
    WidgetTaskRecord remote = completedImage(output, QStringLiteral("https://img.host.example/b.png"));
    remote.remoteTaskID = QStringLiteral("task-b");
    WidgetTaskRecord own = completedImage(output, QStringLiteral("https://API.tobrel.example/files/c.png"));
    own.remoteTaskID = QStringLiteral("task-c");
    TaskCenter center({local, remote, own});
    WidgetTaskCenterWindow &w = *center.window;
    FakeTasks &tasks = center.tasks;
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto answer = [&](std::optional<QUrl> url) {
        ASSERT_FALSE(tasks.pendingFetches.isEmpty());
        auto completion = tasks.pendingFetches.takeFirst();
        // From another thread, as the network answers.
        std::thread([completion, url] { completion(url); }).join();
        QTest::qWait(50);
    };

    // No remote id: the stored address at once.
    EXPECT_TRUE(w.actionOrder().contains(TaskAction::copyURL));
    w.copyResultURL();
    EXPECT_EQ(clipboard->text(), *local.outputURLString);
    EXPECT_TRUE(tasks.fetched.isEmpty());

    // A fresh address wins; the button is dimmed and deaf while it is asked for.
    w.selectRow(1);
    w.copyResultURL();
    TaskActionButton *copy = w.actionButton(TaskAction::copyURL);
    EXPECT_DOUBLE_EQ(copy->alpha(), 0.4);
    EXPECT_EQ(tasks.fetched, QStringList{QStringLiteral("task-b")});
    answer(QUrl(QStringLiteral("https://img.host.example/fresh.png?sig=1")));
    EXPECT_EQ(clipboard->text(), QStringLiteral("https://img.host.example/fresh.png?sig=1"));
    EXPECT_DOUBLE_EQ(copy->alpha(), 1.0);

    // The user moved on before the answer: nothing copied, the other run's button is usable.
    clipboard->setText(QStringLiteral("before"));
    w.copyResultURL();
    w.selectRow(0);
    EXPECT_DOUBLE_EQ(copy->alpha(), 1.0);
    answer(QUrl(QStringLiteral("https://img.host.example/late.png")));
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));

    // Failure with an outside host: the stored address; with the backend's own host: an error toast, no copy.
    w.selectRow(1);
    w.copyResultURL();
    answer(std::nullopt);
    EXPECT_EQ(clipboard->text(), *remote.outputURLString);
    clipboard->setText(QStringLiteral("before"));
    w.selectRow(2);
    w.copyResultURL();
    answer(std::nullopt);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    EXPECT_EQ(w.toast()->content()->card()->title, QStringLiteral("Could not refresh result URL"));
}

TEST(WidgetTaskCenterWindow, ClearSheetAnswers)
{
    WidgetTaskRecord running = run(WidgetTaskPhase::processing, QStringLiteral("Upscale"), QStringLiteral("x"));
    WidgetTaskRecord done = run(WidgetTaskPhase::completed, QStringLiteral("Colorize"), QStringLiteral("x"));
    TaskCenter center({running, done});
    center.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(center.window.get()));

    center.window->clearAll();
    QMessageBox *box = sheet(center.window.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Clear finished task history?"));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    box->button(QMessageBox::Cancel) ? box->button(QMessageBox::Cancel)->click() : box->buttons().at(1)->click();
    QTest::qWait(20);
    EXPECT_TRUE(center.tasks.calls.isEmpty());
    EXPECT_EQ(center.window->visibleRecords().size(), 2);

    center.window->clearAll();
    QTest::qWait(20);
    box = sheet(center.window.get());
    ASSERT_NE(box, nullptr);
    box->buttons().at(0)->click();
    QTest::qWait(20);
    ASSERT_EQ(center.tasks.calls.size(), 1);
    EXPECT_EQ(center.window->visibleRecords().size(), 1);
    EXPECT_EQ(center.window->visibleRecords()[0].id, running.id);
}

TEST(TaskPreviewView, StaleLoadsFoldersAndHandOver)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("previews"));
    const QString first = TestEnvironment::writeFile(folder + QStringLiteral("/first.txt"), "first");
    const QString spaces = TestEnvironment::writeFile(folder + QStringLiteral("/spaces.txt"), "   ");
    const QString empty = TestEnvironment::writeFile(folder + QStringLiteral("/empty.txt"), "");
    const QString mixed = TestEnvironment::makeFolder(QStringLiteral("previews-mixed"));
    image(QStringLiteral("unused.png"));
    QFile::copy(image(QStringLiteral("chart.png")), mixed + QStringLiteral("/chart.png"));
    TestEnvironment::writeFile(mixed + QStringLiteral("/answer.md"), "# Answer");
    const QString noText = TestEnvironment::makeFolder(QStringLiteral("previews-none"));
    QFile::copy(image(QStringLiteral("chart.png")), noText + QStringLiteral("/chart.png"));

    TaskPreviewView view(QStringLiteral("Source"));
    view.resize(556, 360);
    auto shown = [&](const QString &path) {
        view.configure(QUrl::fromLocalFile(path), false, true);
        QTest::qWaitFor([&] { return view.mode() != TaskPreviewView::Mode::loading; }, 5000);
    };

    // Two quick configures: only the second file's text ever shows.
    view.configure(QUrl::fromLocalFile(first), false, true);
    shown(spaces);
    QTest::qWait(50);
    EXPECT_EQ(view.shownText(), QStringLiteral("   ")); // spaces stay as they are
    shown(empty);
    EXPECT_EQ(view.shownText(), QStringLiteral("No text returned"));
    shown(mixed);
    EXPECT_EQ(view.shownText(), QStringLiteral("# Answer"));
    shown(noText);
    EXPECT_EQ(view.waitingText(), QStringLiteral("Unable to read text result"));
    shown(TestEnvironment::writeFile(folder + QStringLiteral("/latin1.txt"), "caf\xe9 cr\xe8me"));
    EXPECT_EQ(view.waitingText(), QStringLiteral("Unable to read text result"));
    EXPECT_FALSE(view.shownText());

    // A remote address is never loaded; the waiting line stays.
    view.configure(QUrl(QStringLiteral("https://example.com/a.png")), true, false);
    EXPECT_EQ(view.waitingText(), QStringLiteral("Waiting for result"));

    // The caption shows only once its image is in.
    view.setCaption(QStringLiteral("Source · chart.png"));
    view.configure(QUrl::fromLocalFile(image(QStringLiteral("caption.png"))), false, false);
    EXPECT_FALSE(view.isCaptionShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasImage(); }, 5000));
    EXPECT_TRUE(view.isCaptionShown());
    EXPECT_FALSE(view.isResultPillShown());

    // The hand-over: at once without a chip, once with one, cancelled by a mode change.
    int completions = 0;
    view.finishRunning(QStringLiteral("Upscale · 2.0 s"), [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    view.showRunning(QStringLiteral("Upscale"));
    view.finishRunning(QStringLiteral("Upscale · 2.0 s"), [&] { ++completions; });
    view.finishRunning(QStringLiteral("Upscale · 2.0 s"), [&] { ++completions; });
    EXPECT_TRUE(view.runningChip()->isDone());
    QTest::qWait(1800);
    EXPECT_EQ(completions, 2);
    view.showRunning(QStringLiteral("Upscale"));
    view.finishRunning(QStringLiteral("Upscale · 2.0 s"), [&] { ++completions; });
    view.configure(std::nullopt, true, false);
    QTest::qWait(1800);
    EXPECT_EQ(completions, 2);
}

TEST(TaskCenterCellView, CandidatesBadgesAndLateThumbnails)
{
    const QString output = image("cell-output.png", Qt::green);
    WidgetTaskRecord record = completedImage(output);
    record.sourceURL = QStringLiteral("https://images.example/remote.png");
    EXPECT_EQ(TaskCenterCellView::thumbnailCandidates(record), QList<QUrl>{QUrl::fromLocalFile(output)});
    record.outputPath = QStringLiteral("/missing/out.png");
    record.sourceURL = QUrl::fromLocalFile(image("cell-source.png")).toString();
    EXPECT_EQ(TaskCenterCellView::thumbnailCandidates(record).size(), 2);

    // The output cannot be read, the local source can: the source's thumbnail shows.
    TaskCenterCellView cell;
    cell.resize(332, 82);
    cell.configure(record, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell.thumbnail().has_value(); }, 5000));
    EXPECT_EQ(cell.thumbnail()->pixelColor(2, 2), QColor(Qt::darkCyan));

    // Reused before its thumbnail arrives: the late thumbnail of the earlier run never shows.
    const QString late = image("cell-late.png", Qt::yellow, {900, 600});
    WidgetTaskRecord first = completedImage(late);
    WidgetTaskRecord second = run(WidgetTaskPhase::failed, QStringLiteral("Colorize"), QStringLiteral("not a url"));
    cell.configure(first, false);
    cell.configure(second, true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return MediaThumbnailCache::shared().cachedImage(QUrl::fromLocalFile(late), 112).has_value(); }, 5000));
    QTest::qWait(50);
    EXPECT_FALSE(cell.thumbnail().has_value());
    EXPECT_TRUE(cell.showsPlaceholder());
    EXPECT_EQ(cell.badgeText(), QStringLiteral("Failed"));
    EXPECT_EQ(cell.badgeColor(), PanelStyle::failure());
    EXPECT_TRUE(cell.detail().endsWith(QStringLiteral("  •  Media")));

    // A processing run at 0 % with a queue place: the queue text first.
    WidgetTaskRecord queued = run(WidgetTaskPhase::processing, QStringLiteral("Upscale"), QStringLiteral("x"));
    queued.queuePosition = 4;
    cell.configure(queued, false);
    EXPECT_EQ(cell.badgeText(), QStringLiteral("Queued · 3 ahead"));
    EXPECT_TRUE(cell.showsRunning());
}

TEST(WidgetTaskCenterWindow, TextsFollowTheInterfaceLanguage)
{
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::chinese);
    {
        TaskCenter center({});
        EXPECT_EQ(center.window->countLabel()->text(), QStringLiteral("0 个任务"));
        EXPECT_EQ(center.window->emptyListTitle(), QStringLiteral("还没有任务"));
        EXPECT_EQ(center.window->pills()->titles().at(3), QStringLiteral("失败"));
        center.window->refresh();
        center.window->selectRow(std::nullopt);
        EXPECT_EQ(center.window->sourcePreview()->waitingText(), QStringLiteral("无法预览"));
        EXPECT_EQ(center.window->resultPreview()->waitingText(), QStringLiteral("等待结果"));
    }
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
}
