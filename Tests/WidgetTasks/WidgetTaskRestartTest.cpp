#include "WidgetTasks/TaskFixture.h"

#include "Support/TestEnvironment.h"
#include "Widgets/WidgetTaskStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>

#include <csignal>

namespace {

// The manager in a process of its own (widget_task_helper), killed without warning at a chosen point.
class HelperProcess {
public:
    HelperProcess(TaskFixture &f, const QString &input)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TASK_HELPER),
                        {f.backend.baseUrl().toString(), f.folder, f.account->currentSession()->token, input});
    }
    ~HelperProcess()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }

    // Waits for a line the helper printed that starts with `prefix`.
    bool waitForLine(const QByteArray &prefix, int timeoutMs = 10000)
    {
        return TestEnvironment::waitFor(
            [&] {
                while (m_process.canReadLine())
                    m_lines.append(m_process.readLine().trimmed());
                for (const QByteArray &line : m_lines)
                    if (line.startsWith(prefix))
                        return true;
                return false;
            },
            timeoutMs);
    }
    void kill()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    QList<QByteArray> m_lines;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

TEST(WidgetTaskRestart, ARunKilledMidwayIsResumedOrClosedByTheNextLaunch)
{
    using Fault = TaskRoutes::Fault;
    struct Row {
        const char *name;
        std::function<void(TaskFixture &)> arrange;
        QByteArray killAt; // a line of the helper
        std::function<bool(TaskFixture &)> reached;
        WidgetTaskPhase end;
    };
    const Row rows[] = {
        {"mid-upload",
         [](TaskFixture &f) {
             Fault stall;
             stall.kind = TaskRoutes::FaultKind::stall;
             stall.times = -1;
             f.tasks->addFault(TaskRoutes::Route::uploads, stall);
         },
         "RECORD", [](TaskFixture &f) { return f.backend.requestCount("POST", QStringLiteral("/api/v2/uploads")) > 0; },
         WidgetTaskPhase::interrupted},
        // Killed after the service made and charged the task, before its answer: the next launch asks again with
        // the stored key and gets that task, not a second one.
        {"mid-submission",
         [](TaskFixture &f) {
             Fault stall;
             stall.kind = TaskRoutes::FaultKind::stall;
             f.tasks->addFault(TaskRoutes::Route::submit, stall);
         },
         "PHASE submitting", [](TaskFixture &f) { return f.tasks->tasks().size() == 1; }, WidgetTaskPhase::completed},
        {"mid-poll",
         [](TaskFixture &f) {
             f.tasks->queueScript(
                 {{0, QJsonObject{{QStringLiteral("status"), QStringLiteral("running")},
                                  {QStringLiteral("pollAfterMs"), 1000}}},
                  {100, f.tasks->completedWithFile(QStringLiteral("result.png")).first().result}});
         },
         "PHASE processing task-1", [](TaskFixture &) { return true; }, WidgetTaskPhase::completed},
        {"mid-download",
         [](TaskFixture &f) {
             Fault stall;
             stall.kind = TaskRoutes::FaultKind::stall;
             stall.stallAfterBytes = 3;
             f.tasks->addFault(TaskRoutes::Route::files, stall);
         },
         "PHASE downloading task-1", [](TaskFixture &) { return true; }, WidgetTaskPhase::completed},
    };
    for (const Row &row : rows) {
        TaskFixture f(QStringLiteral("restart-") + QString::fromLatin1(row.name));
        f.tasks->publishFile(QStringLiteral("result.png"), "PNG-RESULT", "image/png");
        row.arrange(f);
        const QString input = f.writeInput(QStringLiteral("photo.png"), "photo bytes");
        {
            HelperProcess helper(f, input);
            ASSERT_TRUE(helper.waitForLine(row.killAt)) << row.name;
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return row.reached(f); })) << row.name;
            helper.kill();
        }
        f.tasks->clearFaults();

        // The next launch: the same files, a new manager.
        f.makeManager();
        ASSERT_EQ(f.manager->records().size(), 1) << row.name;
        const QUuid id = f.manager->records().first().id;
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return f.manager->activeCount() == 0 || f.clock.secondsToNext(); }));
        ASSERT_TRUE(f.runUntilEnded(id)) << row.name;
        const WidgetTaskRecord record = *f.record(id);
        EXPECT_EQ(record.phase, row.end) << row.name << ": " << record.errorMessage.value_or(QString()).toStdString();
        EXPECT_EQ(f.tasks->charges(), f.tasks->tasks().size()) << row.name;
        EXPECT_LE(f.tasks->tasks().size(), 1) << row.name;
        // A download killed halfway leaves no partial file behind once the next launch has run.
        EXPECT_EQ(QDir(f.downloads + QStringLiteral("/Tobrel"))
                      .entryList({QStringLiteral(".*.partial")}, QDir::Files | QDir::Hidden),
                  QStringList())
            << row.name;
        if (row.end == WidgetTaskPhase::completed) {
            EXPECT_EQ(readAll(*record.outputPath), QByteArray("PNG-RESULT")) << row.name;
            EXPECT_EQ(f.notifications.size(), 1) << row.name;
        } else {
            EXPECT_EQ(record.remoteTaskID, std::nullopt) << row.name;
            EXPECT_EQ(f.tasks->charges(), 0) << row.name;
        }
        // The file holds what the list holds.
        f.manager->waitUntilSaved();
        EXPECT_EQ(WidgetTaskStore(f.storePath).load(), f.manager->records()) << row.name;
    }
}
