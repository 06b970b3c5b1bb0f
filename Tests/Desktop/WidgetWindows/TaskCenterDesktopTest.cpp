#include "Support/TestEnvironment.h"
#include "WidgetTasks/TaskFixture.h"
#include "WidgetWindows/TaskActionButton.h"
#include "WidgetWindows/TaskCenterCellView.h"
#include "WidgetWindows/TaskGhostButton.h"
#include "WidgetWindows/TaskSearchBox.h"
#include "WidgetWindows/WidgetTaskCenterWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

using TestEnvironment::waitFor;
using TaskDetailModel::TaskAction;

namespace {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

QString xclip()
{
    QProcess process;
    process.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    // The clipboard is served by this process: keep its event loop turning while xclip reads.
    waitFor([&] { return process.state() == QProcess::NotRunning; }, 5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool click(const QPoint &point, int repeat = 1)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
                    QString::number(point.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                    QString::number(repeat), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
}

QPoint centreOf(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

void screenshot(const QString &name)
{
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR "/desktop-screens");
    QDir().mkpath(folder);
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

// Adds stopped runs to the runs file, and lets the finished one show its result address.
void writeFixture(const QString &storePath, const QUuid &finished)
{
    QFile file(storePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonArray runs = QJsonDocument::fromJson(file.readAll()).array();
    file.close();
    for (qsizetype i = 0; i < runs.size(); ++i) {
        QJsonObject run = runs[i].toObject();
        if (widgetTaskUUIDFromString(run.value(QStringLiteral("id")).toString()) == finished) {
            run.insert(QStringLiteral("showResultURL"), true);
            run.insert(QStringLiteral("outputURLString"), QStringLiteral("https://img.host.example/i/result.png"));
            runs[i] = run;
        }
    }
    for (WidgetTaskPhase phase : {WidgetTaskPhase::failed, WidgetTaskPhase::cancelled}) {
        WidgetTaskRecord record;
        record.id = QUuid::createUuid();
        record.widgetID = QStringLiteral("upscale");
        record.widgetName = QStringLiteral("Upscale");
        record.commandID = QStringLiteral("upscale");
        record.commandName = phase == WidgetTaskPhase::failed ? QStringLiteral("Colorize") : QStringLiteral("Upscale");
        record.sourceURL = QStringLiteral("file:///pictures/old.png");
        record.createdAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
        record.updatedAt = record.createdAt.addSecs(20);
        record.createdAt = record.createdAt.addMSecs(-record.createdAt.time().msec());
        record.updatedAt = record.updatedAt.addMSecs(-record.updatedAt.time().msec());
        record.phase = phase;
        record.errorMessage = QStringLiteral("The worker stopped.");
        runs.append(record.toJSON());
    }
    TestEnvironment::writeFile(storePath, QJsonDocument(runs).toJson());
}

} // namespace

TEST(TaskCenterOnTheDesktop, SelectCopyOpenClearResizeAndDrag)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run through tools/desktop-session)";
    TaskFixture f(QStringLiteral("task-center-desktop"));
    f.tasks->publishFile(QStringLiteral("result.png"), "PNG-RESULT", "image/png");
    f.makeManager();
    const std::optional<QUuid> finished = f.startImage(f.writeInput(QStringLiteral("harbour.png")));
    ASSERT_TRUE(finished);
    ASSERT_TRUE(f.runUntilEnded(*finished));
    ASSERT_EQ(f.record(*finished)->phase, WidgetTaskPhase::completed);
    f.manager->waitUntilSaved();
    f.dropManager();
    writeFixture(f.storePath, *finished);
    f.makeManager();
    ASSERT_EQ(f.manager->records().size(), 3);

    // The window over the real manager and client; the desktop's openers are noted instead of run.
    QList<QUrl> opened;
    QStringList revealed;
    TaskCenterServices services = TaskCenterServices::live();
    WidgetTaskManager *manager = f.manager.get();
    services.records = [manager] { return manager->records(); };
    services.activeCount = [manager] { return manager->activeCount(); };
    services.clear = [manager] { manager->clear(); };
    services.remove = [manager](const QUuid &id) { manager->remove(id); };
    services.fetchResultURL = [&f](const QString &id, std::function<void(std::optional<QUrl>)> completion) {
        f.client->fetchResultURL(id, [completion](const WidgetTaskResult<QUrl> &result) { completion(result.value); });
    };
    services.installedWidgets = [&f] { return f.installed; };
    services.backendHost = [&f] { return f.backend.baseUrl().host(); };
    services.observe = [manager](QObject *context, std::function<void()> changed) {
        QObject::connect(manager, &WidgetTaskManager::didChange, context, [changed] { changed(); });
    };
    services.open = [&](const QUrl &url) { opened.append(url); };
    services.reveal = [&](const QString &path, std::function<void(bool)> done) {
        revealed.append(path);
        done(true);
    };
    WidgetTaskCenterWindow window(services);
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
    pause(400);
    screenshot(QStringLiteral("task-center-1-open"));

    // Select the finished run with a click, copy its address.
    ASSERT_TRUE(click(centreOf(window.cell(2))));
    ASSERT_TRUE(waitFor([&] { return window.selectedRow() == 2; }));
    ASSERT_TRUE(click(centreOf(window.cell(0))));
    ASSERT_TRUE(waitFor([&] { return window.selectedRow() == 0; }));
    ASSERT_EQ(window.selected()->id, *finished);
    ASSERT_TRUE(window.actionOrder().contains(TaskAction::copyURL));
    ASSERT_TRUE(click(centreOf(window.actionButton(TaskAction::copyURL))));
    QString copied;
    ASSERT_TRUE(waitFor([&] { return !(copied = xclip()).isEmpty(); }, 8000));
    // The fake service's files are plain http, so no fresh address counts: the stored one on the outside host.
    EXPECT_EQ(copied, QStringLiteral("https://img.host.example/i/result.png"));
    pause(200);
    screenshot(QStringLiteral("task-center-2-copied"));

    // A double click opens the finished run's image.
    ASSERT_TRUE(click(centreOf(window.cell(0)), 2));
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(*f.record(*finished)->outputPath));

    // Clear through the sheet: every run goes, the downloaded file stays.
    ASSERT_TRUE(click(centreOf(window.clearButton())));
    QMessageBox *sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = window.findChild<QMessageBox *>()) && sheet->isVisible(); }));
    pause(300);
    screenshot(QStringLiteral("task-center-3-clear-sheet"));
    ASSERT_TRUE(click(centreOf(sheet->buttons().at(0))));
    ASSERT_TRUE(waitFor([&] { return window.visibleRecords().isEmpty(); }));
    EXPECT_TRUE(QFile::exists(opened.first().toLocalFile()));
    EXPECT_EQ(window.emptyListTitle(), QStringLiteral("No tasks yet"));

    // Resize to the minimum: the window refuses to get smaller and lays out at 900 × 586.
    window.resize(700, 400);
    ASSERT_TRUE(waitFor([&] { return window.size() == WidgetTaskCenterWindow::minimumDesignSize; }));
    pause(300);
    screenshot(QStringLiteral("task-center-4-minimum"));
    EXPECT_NEAR(window.searchBox()->width(), 312 * 900.0 / 1554, 1);

    // A double click on the title bar zooms to the screen's free area, a second one restores the frame.
    const QRect unzoomed = window.geometry();
    const QRect available = window.screen()->availableGeometry();
    ASSERT_TRUE(click(window.titlebar()->mapToGlobal(QPoint(300, 20)), 2));
    // The aspect hint may keep one side short of the free area.
    EXPECT_TRUE(waitFor([&] {
        return window.width() >= available.width() - 2 || window.height() >= available.height() - 2;
    }, 3000));
    pause(300);
    screenshot(QStringLiteral("task-center-5-zoomed"));
    ASSERT_TRUE(click(window.titlebar()->mapToGlobal(QPoint(300, 20)), 2));
    EXPECT_TRUE(waitFor([&] { return window.geometry().size() == unzoomed.size(); }, 3000));

    // Drag by the title bar.
    const QPoint before = window.frameGeometry().topLeft();
    const QPoint grip = window.titlebar()->mapToGlobal(QPoint(420, 24));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(grip.x()),
                         QString::number(grip.y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int step = 1; step <= 6; ++step) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(grip.x() + 15 * step),
                 QString::number(grip.y() + 10 * step)});
        pause(40);
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(waitFor([&] { return window.frameGeometry().topLeft() != before; }, 3000));
    pause(200);
    screenshot(QStringLiteral("task-center-6-dragged"));
}
