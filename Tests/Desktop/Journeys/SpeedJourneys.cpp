// Roads where a user waits, driven as a user drives them: the first press after launch, which finds the media
// windows loaded in the background, and a very large markdown file opened from a selection, whose first screen
// shows while the rest is still markdown and whose renderer stays within its memory.

#include "Journey.h"
#include "WindowsJourneySupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <iostream>

using namespace Journeys;

namespace {

class SpeedJourney : public Journey {
protected:
    // The resident memory of the program and every process below it (WebEngine's), in MiB.
    double processTreeMiB() const
    {
        const std::optional<QString> table =
            run(QStringLiteral("ps"), {QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("pid=,ppid=,rss=")});
        QHash<qint64, qint64> parents;
        QHash<qint64, qint64> resident;
        for (const QString &line : table.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList cells = line.simplified().split(QLatin1Char(' '));
            if (cells.size() != 3)
                continue;
            parents.insert(cells[0].toLongLong(), cells[1].toLongLong());
            resident.insert(cells[0].toLongLong(), cells[2].toLongLong());
        }
        double total = 0;
        for (auto it = parents.constBegin(); it != parents.constEnd(); ++it) {
            qint64 at = it.key();
            for (int depth = 0; depth < 16 && at > 1 && at != pid(); ++depth)
                at = parents.value(at);
            if (at == pid())
                total += resident.value(it.key()) / 1024.0;
        }
        return total;
    }
};

} // namespace

TEST_F(SpeedJourney, TheFirstPressFindsTheMediaWindowsLoadedInTheBackground)
{
    launch();
    // Nothing is pressed: the media windows come in the background once launch is done.
    ASSERT_TRUE(waitForLog(QStringLiteral("MediaWindowsModule: media windows loaded"), 0, 40000)) << logTail();
    // Then the first press's work is done once off screen: its inspector made and drawn, hidden.
    ASSERT_TRUE(waitForLog(QStringLiteral("MediaWindowsModule: first-use work done off screen"), 0, 40000))
        << logTail();
    const int mark = logMark();
    selectInXterm(path(Fixture::harbor));
    pressHotkey();
    ASSERT_TRUE(waitForTitle(QStringLiteral("Image Inspect"))) << describeWindows() << logTail();
    screenshot(QStringLiteral("first-press"));
    EXPECT_FALSE(log().mid(mark).contains(QStringLiteral("media windows loaded"))) << "loaded once, before the press";
    EXPECT_FALSE(log().mid(mark).contains(QStringLiteral("inspector made"))) << "the prepared inspector is the one shown";
}

TEST_F(SpeedJourney, AFiftyMegabyteMarkdownShowsItsFirstScreenWithinBoundedMemory)
{
    QByteArray block;
    for (int i = 0; i < 40; ++i)
        block += "## Harbour " + QByteArray::number(i) + "\n\nSome *emphasis*, `code` and a [link](https://e.com/).\n\n"
                 "- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    const QString file = path(QStringLiteral("Documents/huge.md"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (int part = 0; out.size() < 50 * 1000 * 1000; ++part)
            out.write("# Chapter " + QByteArray::number(part) + "\n\n" + block);
    }
    launch();
    selectInXterm(file);
    pressHotkey();
    // The first screen: the first chapter's headings, read off the screen.
    std::optional<Window> panel;
    ASSERT_TRUE(waitUntil(
        [&] {
            panel = waitForWindow([](const Window &window) { return window.frame.width() > 300; }, 1000);
            return panel && Windows::findText(screenshot(QStringLiteral("first-screen"), panel->frame), QStringLiteral("Harbour"));
        },
        120000))
        << describeWindows() << logTail();
    // Only what is near the view is rendered: the renderer stays far below what the whole document takes.
    const double resident = processTreeMiB();
    EXPECT_LT(resident, 900 + allocatorQuarantineMiB) << "MiB for the program and its web processes";
    std::cout << "[ resident ] " << resident << " MiB with the 50 MB markdown shown" << std::endl;
}
