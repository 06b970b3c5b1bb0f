// A widget run with a 200 MB video through the backend upload route, against the fake backend on 127.0.0.1: the
// time from start to the run's end, and how far the process's resident high-water mark (VmHWM) rose meanwhile;
// the fake backend runs in this process too and only hashes what it receives. The budget is 64 MiB of growth:
// the file is streamed from disk, never held. The run fails when the fake's digest of the uploaded file differs
// from the file's own.
//   build/bench/bench_widget_upload
#include "Account/AccountTestSupport.h"
#include "BenchHome.h"
#include "FakeBackend/AccountRoutes.h"
#include "FakeBackend/FakeBackend.h"
#include "FakeBackend/TaskRoutes.h"
#include "Platform/UserDefaults.h"
#include "WidgetTasks/WidgetTaskClient.h"
#include "WidgetTasks/WidgetTaskClock.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

namespace {

constexpr qint64 fileSize = 200LL * 1024 * 1024;
constexpr double budgetMiB = 64;

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double residentMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Writes the video once and answers its SHA-256.
QByteArray makeVideo(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 written = 0; written < fileSize; written += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        file.write(block);
        hash.addData(block);
    }
    return hash.result();
}

void BM_WidgetUpload200MB(benchmark::State &state, const QString &folder)
{
    FakeBackend backend;
    AccountRoutes accounts(backend);
    backend.start();
    TaskRoutes tasks(backend, accounts, {});
    tasks.publishFile(QStringLiteral("result.png"), "PNG", "image/png");
    MemorySecretStore secrets;
    UserDefaults defaults(folder + QStringLiteral("/defaults.json"));
    AuthManager account(backend.baseUrl(), secrets, defaults);
    if (!signInByEmail(account, accounts)) {
        state.SkipWithError("sign-in against the fake backend failed");
        return;
    }
    const QString video = folder + QStringLiteral("/clip.mp4");
    const QByteArray digest = makeVideo(video);

    WidgetTaskClient::Configuration configuration;
    configuration.serviceBase = backend.baseUrl();
    configuration.downloads = folder + QStringLiteral("/Downloads");
    WidgetTaskClient client(configuration, account, WidgetTaskClock::system());

    for (auto _ : state) {
        resetPeakMemory();
        const double before = residentMiB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        std::optional<WidgetTaskError> error;
        WidgetTaskClient::RunRequest request;
        request.widgetID = QStringLiteral("upscale");
        request.commandID = QStringLiteral("upscale");
        request.mediaURL = QUrl::fromLocalFile(video);
        request.mediaKind = MediaInfo::Kind::video;
        WidgetTaskClient::Callbacks callbacks;
        callbacks.completion = [&](const WidgetTaskResult<WidgetTaskOutput> &result) {
            error = result.error;
            done = true;
        };
        client.run(request, std::make_shared<WidgetTaskCancellation>(), callbacks);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        const double growth = residentMiB("VmHWM:") - before;
        state.counters["peak_rss_growth_MiB"] = growth;
        state.counters["budget_MiB"] = budgetMiB;
        if (error) {
            state.SkipWithError(error->errorDescription().toUtf8().constData());
            return;
        }
        if (tasks.uploads().isEmpty() || tasks.uploads().last().fileDigest != digest) {
            state.SkipWithError("the fake backend's digest differs from the file's");
            return;
        }
        if (growth >= budgetMiB) {
            const QByteArray message = "resident memory grew by " + QByteArray::number(growth, 'f', 1) +
                                       " MiB, past the budget";
            state.SkipWithError(message.constData());
        }
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_WidgetUpload200MB", BM_WidgetUpload200MB, home.path())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
