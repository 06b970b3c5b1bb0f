// Video stills as a user meets them: the history window's card of a WebM shows a frame, made by the still helper
// the program finds beside itself.

#include "WindowsJourneySupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

using namespace Journeys;
using namespace Journeys::Windows;

namespace {

// Process ids of the running programs named `name` whose parent is `parent`.
QList<qint64> childrenNamed(qint64 parent, const QString &name)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 id = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(id));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        QString processName;
        qint64 processParent = -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                processName = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("PPid:"))
                processParent = line.mid(5).trimmed().toLongLong();
        }
        if (processName == name && processParent == parent)
            found << id;
    }
    return found;
}

// How many distinct colours a picture holds (an empty card has a handful).
int colourCount(const QImage &picture)
{
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y));
    return int(colours.size());
}

// A part of the screen, without keeping it among the journey's steps.
QImage grab(const QRect &area)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("grab.png"));
    Journey::run(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                  QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                  QStringLiteral("+repage"), file},
                 20000);
    return QImage(file);
}

class StillJourney : public Journey {};

} // namespace

TEST_F(StillJourney, AWebmHistoryCardShowsAStillFromTheHelperBesideTheProgram)
{
    writeFile(QStringLiteral(".local/share/Tobrel/history.json"),
              historyFile({{QStringLiteral("localVideo"), path(Fixture::counterWebm)}}));
    startTray();
    // No helper named from outside: the program must find its own, installed beside it.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TOBREL_STILL_HELPER"), QString());
    launch({}, environment);
    ASSERT_TRUE(pressInTrayPopover(QStringLiteral("Preview History"))) << describeAccessibles() << logTail();
    const std::optional<Window> history = waitForTitle(QStringLiteral("Preview History"));
    ASSERT_TRUE(history) << describeWindows() << logTail();

    ASSERT_TRUE(waitUntil([&] { return !childrenNamed(pid(), QStringLiteral("tobrel-still")).isEmpty(); }, 20000))
        << "no still helper started" << logTail();
    // The first card's thumbnail (cards at least 240 wide inside 40-point margins, under a 125-point head).
    const QRect thumbnail(history->frame.left() + 40, history->frame.top() + 125 + 23 + 36, 240, 150);
    const bool shown = waitUntil([&] { return colourCount(grab(thumbnail)) > 60; }, 20000);
    screenshot(QStringLiteral("history"));
    screenshot(QStringLiteral("card"), thumbnail);
    ASSERT_TRUE(shown) << logTail();
    EXPECT_EQ(childrenNamed(pid(), QStringLiteral("tobrel-still")).size(), 1) << "one helper for every still";
}
