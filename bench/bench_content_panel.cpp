// The content panel and the git comparison: the line diff's rows and the comparison window's columns for 2,000
// lines against 2,000 (the largest input the table takes), the git check of a file in a repository of 20,000
// files, and the first paint of a 24-megapixel JPEG in the panel (decode on the loader's worker, then the image
// view's paint). Runs offscreen or on a desktop:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_content_panel
#include "BenchMeasure.h"
#include "Media/ImageLoader.h"
#include "Media/MediaInfo.h"
#include "Preview/ContentPanel.h"
#include "Preview/GitDiffService.h"
#include "Preview/GitDiffWindow.h"
#include "Preview/ImageFillView.h"
#include "Preview/LineDiff.h"
#include "Web/WebPageScheme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using BenchMeasure::spinUntil;

QTemporaryDir &fixtureFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// Two versions of a 2,000-line file with every 20th line changed and a few lines moved.
std::pair<QString, QString> twoVersions()
{
    QString before;
    QString after;
    for (int i = 0; i < 2000; ++i) {
        const QString line = QStringLiteral("    value_%1 = compute(%1, \"field %1\")  # note\n").arg(i);
        before += line;
        after += i % 20 == 7 ? QStringLiteral("    value_%1 = compute_fast(%1)\n").arg(i) : line;
    }
    return {before, after};
}

void BM_DiffRows2000x2000(benchmark::State &state)
{
    const auto [before, after] = twoVersions();
    const QStringList left = LineDiff::splitLines(before);
    const QStringList right = LineDiff::splitLines(after);
    for (auto _ : state)
        benchmark::DoNotOptimize(LineDiff::diffRows(left, right));
}
BENCHMARK(BM_DiffRows2000x2000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DiffColumns2000x2000(benchmark::State &state)
{
    GitDiffService::Snapshot snapshot;
    std::tie(snapshot.beforeText, snapshot.afterText) = twoVersions();
    snapshot.fileURL = QUrl::fromLocalFile(QStringLiteral("/bench/values.py"));
    const QList<DiffRow> rows = GitDiffWindow::rowsFor(snapshot);
    for (auto _ : state) {
        GitDiffWindow window(snapshot, rows);
        benchmark::DoNotOptimize(window.leftColumn());
    }
}
BENCHMARK(BM_DiffColumns2000x2000)->Unit(benchmark::kMillisecond)->Iterations(5);

void git(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Bench"));
    environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("bench@example.org"));
    environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Bench"));
    environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("bench@example.org"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/usr/bin/git"), arguments);
    process.waitForFinished(300000);
}

void BM_GitCheckIn20000Files(benchmark::State &state)
{
    const QString root = fixtureFolder().filePath(QStringLiteral("repo"));
    if (!QFileInfo::exists(root + QStringLiteral("/.git"))) {
        for (int folder = 0; folder < 100; ++folder) {
            const QString path = root + QStringLiteral("/dir%1").arg(folder);
            QDir().mkpath(path);
            for (int file = 0; file < 200; ++file) {
                QFile out(path + QStringLiteral("/file%1.txt").arg(file));
                out.open(QIODevice::WriteOnly);
                out.write("content " + QByteArray::number(folder * 200 + file) + "\n");
            }
        }
        git(root, {QStringLiteral("init"), QStringLiteral("-q")});
        git(root, {QStringLiteral("add"), QStringLiteral("-A")});
        git(root, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("files")});
        QFile changed(root + QStringLiteral("/dir50/file100.txt"));
        changed.open(QIODevice::Append);
        changed.write("changed\n");
    }
    const QUrl url = QUrl::fromLocalFile(root + QStringLiteral("/dir50/file100.txt"));
    for (auto _ : state) {
        const std::optional<GitDiffService::Context> context = GitDiffService::context(url);
        if (!context)
            state.SkipWithError("no context");
        benchmark::DoNotOptimize(context);
    }
}
BENCHMARK(BM_GitCheckIn20000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FirstPaint24MegapixelJpeg(benchmark::State &state)
{
    const QString path = fixtureFolder().filePath(QStringLiteral("photo.jpg"));
    if (!QFileInfo::exists(path)) {
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 6000, 4000);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::darkYellow);
        painter.fillRect(image.rect(), gradient);
        painter.end();
        image.save(path, "JPEG", 90);
    }
    ContentPanel &panel = ContentPanel::make(DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
    panel.show();
    for (auto _ : state) {
        // A fresh loader each time: the memory cache would otherwise answer.
        ContentPanel::setImageLoader(std::make_shared<ImageLoader>());
        bool loaded = false;
        const QMetaObject::Connection connection
            = QObject::connect(&panel, &ContentPanel::contentLoaded, &panel, [&loaded] { loaded = true; });
        panel.load(MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::image));
        if (!spinUntil([&] { return loaded; }))
            state.SkipWithError("no image");
        QObject::disconnect(connection);
        panel.imageView()->repaint();
    }
}
BENCHMARK(BM_FirstPaint24MegapixelJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    WebPageScheme::registerScheme();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
