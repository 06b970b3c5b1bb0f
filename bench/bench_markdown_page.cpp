// What the content panel's worker does before a local markdown page can go out: the file read and decoded
// (ContentPages::readTextFile) and its page made (ContentPages::markdownPage), for the page-road benchmark's 1 MB,
// 10 MB and 50 MB documents (a 50 MB file is read to its first 16 MiB). No display needed:
//   build/bench/bench_markdown_page
// BM_ReadMarkdownFile/<MB> and BM_MakeMarkdownPage/<MB> time the two steps apart, BM_ReadAndMakePage/<MB> both.

#include "Platform/AllocatorSettings.h"
#include "Preview/ContentPages.h"
#include "Web/WebPageScheme.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

namespace {

// A markdown text of about `bytes` bytes: headings, emphasis, code, links, lists, tables and code blocks.
QByteArray markdownOf(qint64 bytes)
{
    QByteArray section;
    for (int i = 0; i < 40; ++i) {
        section += "## Section " + QByteArray::number(i) + "\n\nSome *emphasis*, `code` and a [link](https://e.com/"
            + QByteArray::number(i) + ").\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
            + "```\nlet x = " + QByteArray::number(i) + ";\n```\n\n";
    }
    QByteArray text = "# Document\n\n";
    text.reserve(bytes + section.size());
    for (int block = 0; text.size() < bytes; ++block)
        text += "# Part " + QByteArray::number(block) + "\n\n" + section;
    return text.left(bytes);
}

QString fileOf(int megabytes)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("%1mb.md").arg(megabytes));
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(markdownOf(qint64(megabytes) * 1000 * 1000));
    }
    return path;
}

void BM_ReadMarkdownFile(benchmark::State &state)
{
    const QString path = fileOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentPages::readTextFile(path, false));
}

void BM_MakeMarkdownPage(benchmark::State &state)
{
    const QString path = fileOf(int(state.range(0)));
    const TextContent content = ContentPages::readTextFile(path, false);
    const QUrl url = QUrl::fromLocalFile(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentPages::markdownPage(content.text, url, content.utf8));
}

void BM_ReadAndMakePage(benchmark::State &state)
{
    const QString path = fileOf(int(state.range(0)));
    const QUrl url = QUrl::fromLocalFile(path);
    for (auto _ : state) {
        const TextContent content = ContentPages::readTextFile(path, false);
        benchmark::DoNotOptimize(ContentPages::markdownPage(content.text, url, content.utf8));
    }
}

} // namespace

BENCHMARK(BM_ReadMarkdownFile)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MakeMarkdownPage)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadAndMakePage)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv)
{
    // The allocator as the program sets it up.
    AllocatorSettings::apply();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
