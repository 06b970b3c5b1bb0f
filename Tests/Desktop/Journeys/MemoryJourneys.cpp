// What a closed window held goes back: the program, driven from outside, is read by its resident memory
// (/proc/PID/status) before, while and after a window shows something large. Limits are loose, for a busy machine
// and the sanitizers' quarantine (allocatorQuarantineMiB).
#include "Journey.h"
#include "WindowsJourneySupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <iostream>

using namespace Journeys;

namespace {

class MemoryJourney : public Journey {
protected:
    double residentMiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        return -1;
    }

    // A 48-megapixel JPEG (192 MB once decoded), smooth so that it encodes small.
    QString writeLargePicture(const QString &relative) const
    {
        QImage image(8000, 6000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, image.width(), image.height());
        gradient.setColorAt(0, QColor(40, 90, 160));
        gradient.setColorAt(1, QColor(220, 170, 80));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
        return writeFile(relative, bytes);
    }
};

} // namespace

// The inspector shows a 48-megapixel picture at full size; closed (Escape, as most closes are), the picture, its
// pyramid and its place in the full-resolution cache go, and the program comes back near where it was.
TEST_F(MemoryJourney, AClosedInspectorGivesBackItsFullSizePicture)
{
    const QString picture = writeLargePicture(QStringLiteral("Pictures/large.jpg"));
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("MediaWindowsModule: first-use work done off screen"), 0, 40000)) << logTail();
    waitUntil([] { return false; }, 1000);
    const double idle = residentMiB();

    const int mark = logMark();
    selectInXterm(picture);
    pressHotkey();
    const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"), 60000);
    ASSERT_TRUE(inspector) << describeWindows() << logTail();
    ASSERT_TRUE(waitForLog(QStringLiteral("ImageInspectWindow: full picture came"), mark, 60000)) << logTail();
    const double shown = residentMiB();
    screenshot(QStringLiteral("shown"));
    // The full picture is in: the program holds it (else this journey would show nothing).
    EXPECT_GT(shown - idle, 150) << "idle " << idle << " MiB, shown " << shown << " MiB";

    Windows::activate(inspector->id);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == inspector->id; }, 20000))
        << describeWindows();
    double closed = residentMiB();
    const bool givenBack =
        waitUntil([&] { return (closed = residentMiB()) < idle + 100 + allocatorQuarantineMiB; }, 20000);
    std::cout << "[ resident ] idle " << idle << " MiB, picture shown " << shown << " MiB, closed " << closed
              << " MiB" << std::endl;
    EXPECT_TRUE(givenBack) << "idle " << idle << " MiB, shown " << shown << " MiB, closed " << closed << " MiB";
}

namespace {

// The web engine's renderer processes below the program (command lines carrying "--type=renderer").
int renderersOf(qint64 program)
{
    const std::optional<QString> table = Journey::run(
        QStringLiteral("ps"), {QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("pid=,ppid=,args=")});
    QHash<qint64, qint64> parents;
    QHash<qint64, QString> commands;
    for (const QString &line : table.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cells = line.simplified().split(QLatin1Char(' '));
        if (cells.size() < 3)
            continue;
        parents.insert(cells[0].toLongLong(), cells[1].toLongLong());
        commands.insert(cells[0].toLongLong(), cells.mid(2).join(QLatin1Char(' ')));
    }
    int renderers = 0;
    for (auto it = parents.constBegin(); it != parents.constEnd(); ++it) {
        qint64 at = it.value();
        for (int depth = 0; depth < 16 && at > 1 && at != program; ++depth)
            at = parents.value(at);
        if (at == program && commands.value(it.key()).contains(QLatin1String("--type=renderer")))
            ++renderers;
    }
    return renderers;
}

} // namespace

// A markdown page in the content panel has a renderer process of its own; once the panel has stayed closed a while,
// the renderer goes with the panel's web view, and the next page makes them again.
TEST_F(MemoryJourney, AClosedContentPanelLetsItsRendererGo)
{
    launch();
    int mark = logMark();
    selectInXterm(path(Fixture::notes));
    pressHotkey();
    ASSERT_TRUE(waitForLog(QStringLiteral("ContentPanel: first screen painted"), mark, 60000)) << logTail();
    screenshot(QStringLiteral("page"));
    EXPECT_GE(renderersOf(pid()), 1);

    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow([](const Window &window) { return window.frame.width() == 720; }, 20000))
        << describeWindows();
    // The panel keeps its view 20 s for the next page, then lets it go.
    EXPECT_TRUE(waitForLog(QStringLiteral("ContentPanel: web view let go"), mark, 60000)) << logTail();
    EXPECT_TRUE(waitUntil([&] { return renderersOf(pid()) == 0; }, 30000)) << renderersOf(pid()) << " renderers";

    mark = logMark();
    selectInXterm(path(Fixture::notes));
    pressHotkey();
    EXPECT_TRUE(waitForLog(QStringLiteral("ContentPanel: first screen painted"), mark, 60000)) << logTail();
    screenshot(QStringLiteral("page again"));
}

namespace {

// The program's threads whose name starts with `prefix` (GStreamer names a demuxer's streaming thread after it).
int threadsNamed(qint64 program, const QString &prefix)
{
    int count = 0;
    const QFileInfoList tasks = QDir(QStringLiteral("/proc/%1/task").arg(program)).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &task : tasks) {
        QFile name(task.filePath() + QStringLiteral("/comm"));
        if (name.open(QIODevice::ReadOnly) && QString::fromLatin1(name.readAll()).startsWith(prefix))
            ++count;
    }
    return count;
}

} // namespace

// A clip plays in the video window; closed (Ctrl+W), the window's players go with it: no demuxer is left running
// and none of the decoded frames it pooled is kept.
TEST_F(MemoryJourney, AClosedVideoWindowLetsItsPlayersGo)
{
    launch();
    selectInXterm(path(Fixture::counterMp4));
    pressHotkey();
    const std::optional<Window> window = waitForTitle(QStringLiteral("Video Inspect"), 60000);
    ASSERT_TRUE(window) << describeWindows() << logTail();
    EXPECT_TRUE(waitUntil([&] { return threadsNamed(pid(), QStringLiteral("qtdemux")) > 0; }, 30000))
        << "the clip plays through a demuxer of its own";
    screenshot(QStringLiteral("playing"));

    Windows::activate(window->id);
    key(QStringLiteral("ctrl+w"));
    ASSERT_TRUE(waitForNoWindow([&](const Window &shown) { return shown.id == window->id; }, 20000))
        << describeWindows();
    EXPECT_TRUE(waitUntil([&] { return threadsNamed(pid(), QStringLiteral("qtdemux")) == 0; }, 20000))
        << threadsNamed(pid(), QStringLiteral("qtdemux")) << " demuxer threads left";
}
