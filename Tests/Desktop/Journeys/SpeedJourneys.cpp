// Roads where a user waits, driven as a user drives them: the first press after launch, which finds the media
// windows loaded in the background, a very large markdown file opened from a selection, whose first screen shows
// while the rest is still markdown, whose renderer stays within its memory and whose end one Ctrl+End reaches, and a
// long one whose first screen goes out before the rest of its page and whose end one Ctrl+End reaches too.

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

    // The content panel (frameless, 720 wide for a document) once `word` is read off it on the screen.
    std::optional<Window> waitForPanelShowing(const QString &word, int timeoutMs)
    {
        std::optional<Window> panel;
        const bool shown = waitUntil(
            [&] {
                panel = waitForWindow([](const Window &window) { return window.frame.width() == 720; }, 1000);
                return panel && Windows::findText(screenshot(QStringLiteral("first-screen"), panel->frame), word);
            },
            timeoutMs);
        return shown ? panel : std::nullopt;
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

namespace {

// Forty sections of headings, emphasis, code, a link, a list and a table.
QByteArray harbourBlock()
{
    QByteArray block;
    for (int i = 0; i < 40; ++i)
        block += "## Harbour " + QByteArray::number(i) + "\n\nSome *emphasis*, `code` and a [link](https://e.com/).\n\n"
                 "- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    return block;
}

} // namespace

TEST_F(SpeedJourney, AFiftyMegabyteMarkdownShowsItsFirstScreenWithinBoundedMemory)
{
    const QByteArray block = harbourBlock();
    const QString file = path(QStringLiteral("Documents/huge.md"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The panel shows the first 16 MiB: the last heading shown stands just before that cut.
        constexpr qint64 shown = 16 * 1024 * 1024;
        int part = 0;
        while (out.size() + block.size() + 64 < shown - 4096)
            out.write("# Chapter " + QByteArray::number(part++) + "\n\n" + block);
        while (out.size() < shown - 160)
            out.write("Nearly there.\n\n");
        out.write("# Lighthouse\n\n" + QByteArray("The last words shown. ").repeated(20) + "\n\n");
        while (out.size() < 50 * 1000 * 1000)
            out.write("# Chapter " + QByteArray::number(part++) + "\n\n" + block);
    }
    launch();
    const int mark = logMark();
    selectInXterm(file);
    pressHotkey();
    // The first screen: the first chapter's headings, read off the screen.
    const std::optional<Window> panel = waitForPanelShowing(QStringLiteral("Harbour"), 120000);
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    // Only what is near the view is rendered: the renderer stays far below what the whole document takes.
    const double resident = processTreeMiB();
    EXPECT_LT(resident, 900 + allocatorQuarantineMiB) << "MiB for the program and its web processes";
    std::cout << "[ resident ] " << resident << " MiB with the 50 MB markdown shown" << std::endl;

    // One Ctrl+End shows the last heading shown, though the parts there are drawn taller than the room held for them.
    ASSERT_TRUE(waitForLog(QStringLiteral("ContentPanel: page loaded (ok)"), mark, 120000)) << logTail();
    click(panel->frame.center());
    key(QStringLiteral("ctrl+End"));
    EXPECT_TRUE(waitUntil(
        [&] {
            return Windows::findText(screenshot(QStringLiteral("end"), panel->frame), QStringLiteral("Lighthouse"))
                .has_value();
        },
        60000))
        << "one press did not reach the document's end\n" << logTail();
}

// A long markdown file (3 MB): its page's start, made from the file's first bytes, is painted and reported, the
// loading cover comes off then, and the rest of the page follows: one Ctrl+End puts the document's last heading on
// the screen.
TEST_F(SpeedJourney, ALongMarkdownShowsItsFirstScreenThenItsEnd)
{
    const QByteArray block = harbourBlock();
    QByteArray text;
    for (int part = 0; text.size() < 3 * 1000 * 1000; ++part)
        text += "# Chapter " + QByteArray::number(part) + "\n\n" + block;
    const QString file = writeFile(QStringLiteral("Documents/long.md"), text + "# Lighthouse\n\nThe last words.\n");
    launch();
    const int mark = logMark();
    selectInXterm(file);
    pressHotkey();
    const std::optional<Window> panel = waitForPanelShowing(QStringLiteral("Harbour"), 120000);
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitForLog(QStringLiteral("ContentPanel: first screen painted"), mark, 20000))
        << "the cover came off by something else than the page's paint report\n" << logTail();
    ASSERT_TRUE(waitForLog(QStringLiteral("ContentPanel: page loaded (ok)"), mark, 60000)) << logTail();
    click(panel->frame.center());
    // One press: the parts near the end are drawn taller than the room held for them, and the view keeps to the end.
    key(QStringLiteral("ctrl+End"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return Windows::findText(screenshot(QStringLiteral("end"), panel->frame), QStringLiteral("Lighthouse")).has_value();
        },
        60000))
        << "one press did not reach the document's end\n" << logTail();
}
