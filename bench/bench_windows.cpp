// The history window's rebuild of a full history (200 records) up to its first painted frame, and the home
// window's strip of a 5,000-image folder: time to its first thumbnails and the memory it adds.
#include "BenchHome.h"

#include "Core/Preferences.h"
#include "History/HistoryManager.h"
#include "Media/ImageLoader.h"
#include "Platform/UserDefaults.h"
#include "Windows/HistoryWindow.h"
#include "Windows/HomeFolderStrip.h"
#include "Windows/HomeWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimeZone>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

BenchHome *home = nullptr;

// A folder of small JPEG photos, made once and kept between runs.
QList<QUrl> stripFolder(int count)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/tobrel-bench-strip");
    QDir().mkpath(folder);
    QList<QUrl> urls;
    QImage image(640, 480, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/photo-%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        if (!QFile::exists(path)) {
            image.fill(QColor::fromHsv(i % 360, 160, 200));
            image.save(path, "JPEG", 80);
        }
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

void waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_HistoryRebuildToFirstPaint(benchmark::State &state)
{
    QList<HistoryRecord> records;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 200; ++i) {
        HistoryRecord record;
        record.timestamp = QDateTime::fromSecsSinceEpoch(now.addSecs(-i * 1800).toSecsSinceEpoch(), Qt::UTC);
        HistoryRecord::Item item;
        item.kind = i % 5 == 0 ? HistoryRecord::Item::Kind::localVideo : HistoryRecord::Item::Kind::localImage;
        item.value = QUrl::fromLocalFile(home->path() + QStringLiteral("/media/item-%1.%2").arg(i).arg(
                                             i % 5 == 0 ? QStringLiteral("mp4") : QStringLiteral("jpg")))
                         .toString(QUrl::FullyEncoded);
        record.items = {item};
        records.append(record);
    }
    const QString path = home->path() + QStringLiteral("/bench-history.json");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(HistoryManager::encode(records));
    file.close();
    HistoryManager history(path);
    HistoryWindow window(history, HistoryWindow::Openers([](const MediaInfo &) {}, [](const MediaInfo &) {},
                                                         [](const QUrl &) { return false; }));
    window.resize(1280, 800);
    window.show();
    waitUntil([] { return false; }, 200);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        window.rebuildEntries();
        const QImage frame = window.grab().toImage();
        benchmark::DoNotOptimize(frame.constBits());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["cards"] = double(window.cards().size());
}

void BM_FolderStripFirstThumbnails(benchmark::State &state)
{
    const QList<QUrl> urls = stripFolder(5000);
    UserDefaults defaults(home->path() + QStringLiteral("/strip-defaults.json"));
    Preferences preferences(defaults);
    HistoryManager history(home->path() + QStringLiteral("/strip-history.json"));
    qint64 growth = 0;
    for (auto _ : state) {
        ImageLoader loader;
        HomeWindow window(loader, preferences, history, HomeWindow::Openers({}, {}, {}, {}));
        window.resize(1080, 720);
        window.show();
        waitUntil([] { return false; }, 200);
        const qint64 before = residentBytes();
        QElapsedTimer timer;
        timer.start();
        window.showFolder(QUrl::fromLocalFile(QDir::tempPath()), urls);
        HomeFolderScrollView *scroll = window.folderStrip()->scrollView();
        const auto [first, last] = scroll->visibleRange();
        const int visible = last - first + 1;
        waitUntil([&] { return scroll->loadedCount() >= std::min(visible, 4); }, 5000);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // Then scroll through the whole strip: what is released must not pile up.
        for (int step = 0; step <= 20; ++step) {
            window.folderStrip()->seekFolder(step / 20.0);
            waitUntil([] { return false; }, 30);
        }
        growth = std::max(growth, residentBytes() - before);
    }
    state.counters["rss_growth_MB"] = double(growth) / 1e6;
}

} // namespace

BENCHMARK(BM_HistoryRebuildToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_FolderStripFirstThumbnails)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char **argv)
{
    BenchHome benchHome;
    home = &benchHome;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
