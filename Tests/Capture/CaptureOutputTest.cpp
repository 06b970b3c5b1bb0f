#include "Capture/CaptureOutput.h"
#include "Core/Logger.h"
#include "Platform/StandardPaths.h"
#include "Support/FullDisk.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <gtest/gtest.h>

#include <thread>

namespace {

QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(40, 90, 200));
    return image;
}

QString nameOf(const std::optional<QString> &path)
{
    return path ? QFileInfo(*path).fileName() : QStringLiteral("<none>");
}

} // namespace

TEST(CaptureOutput, BaseNameCleansTheSourceName)
{
    const QString hundred(100, u'n');
    // 79 letters, then an e with a combining accent (two code units, one character), then more.
    const QString accented = QString(79, u'a') + QStringLiteral("e\u0301zz");
    struct Row {
        const char *name;
        std::optional<QString> source;
        QString expected;
    } rows[] = {
        {"extension removed", QStringLiteral("IMG_0042.HEIC"), QStringLiteral("IMG_0042")},
        {"slashes and colons", QStringLiteral("a/b:c.png"), QStringLiteral("a-b-c")},
        {"only spaces before the extension", QStringLiteral("  .png"), QStringLiteral("Capture")},
        {"empty", QString(), QStringLiteral("Capture")},
        {"no source", std::nullopt, QStringLiteral("Capture")},
        {"only the last extension goes", QStringLiteral("archive.tar.gz"), QStringLiteral("archive.tar")},
        {"a dot in a folder part stays", QStringLiteral("v1.2/shot"), QStringLiteral("v1.2-shot")},
        {"trimmed", QStringLiteral(" \n holiday \t.jpg"), QStringLiteral("holiday")},
        {"cut to 80", hundred, QString(80, u'n')},
        {"cut counts characters, not code units", accented, QString(79, u'a') + QStringLiteral("e\u0301")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CaptureOutput::baseName(row.source), row.expected);
    }
}

TEST(CaptureOutput, SavesNumberedPngsAndNeverReplacesAFile)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("captures-numbered")) + QStringLiteral("/new");
    const QImage image = picture(1920, 1080);
    EXPECT_EQ(nameOf(CaptureOutput::save(image, QStringLiteral("IMG_0042.HEIC"), folder)),
              QStringLiteral("IMG_0042-capture-1920x1080.png"));
    EXPECT_EQ(nameOf(CaptureOutput::save(image, QStringLiteral("IMG_0042.HEIC"), folder)),
              QStringLiteral("IMG_0042-capture-1920x1080-2.png"));
    // Someone else's file in the way keeps its content.
    TestEnvironment::writeFile(folder + QStringLiteral("/IMG_0042-capture-1920x1080-3.png"), "theirs");
    const std::optional<QString> fourth = CaptureOutput::save(image, QStringLiteral("IMG_0042.HEIC"), folder);
    EXPECT_EQ(nameOf(fourth), QStringLiteral("IMG_0042-capture-1920x1080-4.png"));
    QFile theirs(folder + QStringLiteral("/IMG_0042-capture-1920x1080-3.png"));
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), QByteArray("theirs"));

    QImageReader reader(*fourth);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.read().size(), QSize(1920, 1080));
    EXPECT_EQ(nameOf(CaptureOutput::save(picture(640, 480), std::nullopt, folder)),
              QStringLiteral("Capture-capture-640x480.png"));
}

TEST(CaptureOutput, ConcurrentSavesOfOneSizeTakeDistinctNames)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("captures-concurrent"));
    const QImage image = picture(300, 200);
    constexpr int count = 6;
    std::optional<QString> paths[count];
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] { paths[i] = CaptureOutput::save(image, QStringLiteral("same.png"), folder); });
    for (std::thread &thread : threads)
        thread.join();
    QStringList names;
    for (const std::optional<QString> &path : paths) {
        ASSERT_TRUE(path);
        names.append(nameOf(path));
        EXPECT_EQ(QImageReader(*path).read().size(), QSize(300, 200));
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), count);
    EXPECT_TRUE(names.contains(QStringLiteral("same-capture-300x200.png")));
    EXPECT_TRUE(names.contains(QStringLiteral("same-capture-300x200-2.png")));
}

TEST(CaptureOutput, WideCharacterNamesStayWithinTheFileNameLimit)
{
    // 83 three-byte characters fill a source name; cut to 80 and suffixed they would pass 255 bytes.
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("captures-wide"));
    const QString source = QString(83, QChar(0x622A)) + QStringLiteral(".png");
    const std::optional<QString> path = CaptureOutput::save(picture(1920, 1080), source, folder);
    ASSERT_TRUE(path);
    EXPECT_LE(QFileInfo(*path).fileName().toUtf8().size(), 255);
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(QString(10, QChar(0x622A))));
}

TEST(CaptureOutput, AFolderThatCannotBeMadeGivesNothingAndOneRedactedLogLine)
{
    // A file where the Pictures folder should be: nothing can be created below it, whoever runs the test.
    const QString pictures = StandardPaths::pictures();
    ASSERT_FALSE(QFileInfo::exists(pictures));
    TestEnvironment::writeFile(pictures, "not a folder");
    EXPECT_EQ(CaptureOutput::directory(), pictures + QStringLiteral("/Tobrel"));
    EXPECT_FALSE(CaptureOutput::save(picture(10, 10), QStringLiteral("x.png")));
    QFile::remove(pictures);

    Logger::shared().flush();
    QFile log(Logger::shared().logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    int count = 0;
    for (const QByteArray &line : lines) {
        if (!line.contains("Capture: cannot create "))
            continue;
        ++count;
        EXPECT_FALSE(line.contains(pictures.toUtf8())) << "the folder is redacted";
    }
    EXPECT_EQ(count, 1);
}

TEST(CaptureOutput, AWriteThatFailsLeavesNoFileBehind)
{
    FullDisk disk(TestEnvironment::makeFolder(QStringLiteral("captures-full")) + QStringLiteral("/disk"), 256);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString folder = disk.path() + QStringLiteral("/Tobrel");
    ASSERT_TRUE(QDir().mkpath(folder));
    disk.fill();
    // The name can still be claimed (a new empty file takes no block), but the picture cannot be written.
    EXPECT_FALSE(CaptureOutput::save(picture(400, 300), QStringLiteral("full.png"), folder));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    disk.drain();
    EXPECT_EQ(nameOf(CaptureOutput::save(picture(400, 300), QStringLiteral("full.png"), folder)),
              QStringLiteral("full-capture-400x300.png"));
}
