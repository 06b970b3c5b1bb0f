// The end as a session brings it (SIGTERM), at random moments of what the program does: nothing, drawing a picture
// its helper cannot finish, colouring a long text, playing a video, asking the market, holding an edit. Every end is an exit 0 within
// 5 s, the edit is kept, and no process the program started outlives it by 100 ms. And a save killed with kill -9
// leaves the user's file whole and nothing of ours beside it.
//   TOBREL_SHUTDOWN_ROUNDS  how many ends the first journey tries (12 unless set: each kind of work twice, in turn)

#include "Journey.h"

#include "FakeBackend/LocalService.h"
#include "Support/HostilePictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QThread>

#include <functional>
#include <iostream>
#include <vector>

using namespace Journeys;

namespace {

// What /proc says of a process: its parent and its state letter ("R", "S", "Z"…); nothing once it is gone.
struct ProcessFacts {
    qint64 parent = 0;
    char state = 0;
    QByteArray name;
};

std::optional<ProcessFacts> processFacts(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    return ProcessFacts {fields.at(1).toLongLong(), fields.at(0).isEmpty() ? char(0) : fields.at(0).at(0),
                         line.mid(open + 1, close - open - 1)};
}

// Every process `parent` started, and theirs, as they are now.
QHash<qint64, QByteArray> descendants(qint64 parent)
{
    QHash<qint64, ProcessFacts> all;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        if (const std::optional<ProcessFacts> facts = processFacts(pid))
            all.insert(pid, *facts);
    }
    QHash<qint64, QByteArray> found;
    QList<qint64> frontier {parent};
    while (!frontier.isEmpty()) {
        const qint64 next = frontier.takeLast();
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it->parent == next && !found.contains(it.key())) {
                found.insert(it.key(), it->name);
                frontier.append(it.key());
            }
        }
    }
    return found;
}

// Whether the process still runs (a zombie waiting for its reaper no longer does).
bool runs(qint64 pid)
{
    const std::optional<ProcessFacts> facts = processFacts(pid);
    return facts && facts->state != 'Z' && facts->state != 'X';
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ShutdownJourney : public Journey {
protected:
    void SetUp() override
    {
        Journey::SetUp();
        ASSERT_TRUE(service.start());
        // The harness's keyring outlives a journey: a session another journey stored must not stand in for ours.
        run(QStringLiteral("secret-tool"), {QStringLiteral("clear"), QStringLiteral("service"),
                                            QStringLiteral("ai.vornalix.tobrel.auth"), QStringLiteral("account"),
                                            QStringLiteral("tobrel.auth.session")});
    }
    void TearDown() override
    {
        Journey::TearDown();
        service.stop();
    }

    // The market, asked for its catalog from the inspector's button: the request is under way when this returns
    // (the service here answers only while the journey waits for something).
    bool openMarket()
    {
        selectInXterm(path(Fixture::harbor));
        pressHotkey();
        const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"), 60000);
        if (!inspector)
            return false;
        moveTo(inspector->frame.center());
        return press(QStringLiteral("Widget Market"), QStringLiteral("push button"), inspector->frame);
    }

    // Opens `file` in the content panel by the hotkey, as a user does; the panel once it is up.
    std::optional<Window> openByHotkey(const QString &file)
    {
        selectInXterm(file);
        pressHotkey();
        return waitForWindow([](const Window &window) { return window.frame.width() == 720; }, 60000);
    }

    QStringList keptEdits() const
    {
        return QDir(path(QStringLiteral(".local/share/Tobrel/Unsaved Edits"))).entryList(QDir::Files, QDir::Name);
    }

    LocalService service;
};

// One kind of work the program may be doing when the session ends: what launch() is given, what is done once it
// returns, and whether an edit is then open that the end must keep.
struct Work {
    const char *name;
    std::function<QStringList()> arguments;
    std::function<bool()> begin;
    bool keepsAnEdit = false;
};

} // namespace

// SIGTERM at a random moment of each kind of work, again and again: every end is an exit 0 within 5 s, with the edit
// kept when one was open, and every process the program started ends with it.
TEST_F(ShutdownJourney, EveryEndAtARandomMomentIsQuickCleanAndKeepsTheEdit)
{
    const QString picture = writeFile(QStringLiteral("Pictures/chain.svg"), HostilePictures::useChainForward(99990));
    QByteArray stylesheet;
    while (stylesheet.size() < 262000)
        stylesheet += "a-";
    const QString colouring = writeFile(QStringLiteral("Documents/hostile.scss"), stylesheet);
    const QString plan = writeFile(QStringLiteral("Documents/plan.txt"), "first draft\n");

    const auto none = [] { return QStringList(); };
    const auto nothingMore = [] { return true; };
    const std::vector<Work> kinds = {
        {"nothing", none, nothingMore},
        {"a picture its helper cannot finish", [&] { return QStringList {picture}; }, nothingMore},
        {"a long colouring", none, [&] { return openByHotkey(colouring).has_value(); }},
        {"a video", [&] { return QStringList {path(Fixture::counterMp4)}; }, nothingMore},
        {"a market request", none, [&] { return openMarket(); }},
        {"an edit", none,
         [&] {
             const std::optional<Window> panel = openByHotkey(plan);
             if (!panel || !waitForText(QStringLiteral("first draft"), panel->frame, 60000))
                 return false;
             click(panel->frame.center());
             key(QStringLiteral("ctrl+End"));
             run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                             QStringLiteral("kept")});
             return waitForText(QStringLiteral("kept"), panel->frame, 30000).has_value();
         },
         true},
    };
    const int rounds = qMax(1, qEnvironmentVariableIsSet("TOBREL_SHUTDOWN_ROUNDS")
                                   ? qEnvironmentVariableIntValue("TOBREL_SHUTDOWN_ROUNDS")
                                   : 12);
    qint64 longestEndMs = 0;
    // Signed in to the local service, so that the market and the account have somewhere to ask.
    QDir().mkpath(path(QStringLiteral(".config/Tobrel")));
    ASSERT_TRUE(service.configure(path(QStringLiteral(".config/Tobrel/defaults.json")), true, false));
    // With a tray the program shows no home window of its own, whatever it was given to open.
    startTray();
    for (int round = 0; round < rounds; ++round) {
        const Work &work = kinds[size_t(round) % kinds.size()];
        const int moment = QRandomGenerator::global()->bounded(1500);
        const std::string what = std::string("round ") + std::to_string(round) + " (" + work.name + ", SIGTERM " +
                                 std::to_string(moment) + " ms in)";
        launch(work.arguments());
        const qint64 program = pid();
        ASSERT_TRUE(work.begin()) << what << describeWindows() << logTail();
        const QStringList keptBefore = keptEdits();
        QThread::msleep(moment);
        const QHash<qint64, QByteArray> started = descendants(program);

        QElapsedTimer clock;
        clock.start();
        const int code = terminate(5000);
        const qint64 endMs = clock.elapsed();
        longestEndMs = qMax(longestEndMs, endMs);
        EXPECT_EQ(code, 0) << what << ": ended in " << endMs << " ms" << logTail();
        EXPECT_LE(endMs, 5000 * slowdown) << what;
        QThread::msleep(100);
        for (auto it = started.cbegin(); it != started.cend(); ++it)
            EXPECT_FALSE(runs(it.key())) << what << ": " << it.value().constData() << " (pid " << it.key()
                                         << ") still runs 100 ms after the end";
        if (work.keepsAnEdit) {
            const QStringList kept = keptEdits();
            ASSERT_EQ(kept.size(), keptBefore.size() + 1) << what << logTail();
            EXPECT_EQ(fileBytes(path(QStringLiteral(".local/share/Tobrel/Unsaved Edits/") + kept.last())),
                      QByteArray("first draft\nkept"))
                << what;
            EXPECT_EQ(fileBytes(plan), QByteArray("first draft\n")) << what;
        }
        if (HasFailure())
            return;
    }
    std::cout << "shutdown journey: " << rounds << " ends, the longest took " << longestEndMs << " ms" << std::endl;
}

// kill -9 at random moments of a save of an 8 MB text by Ctrl+S: the file is always whole, the old text or the new,
// and nothing of ours is left beside it, now or after the next start.
TEST_F(ShutdownJourney, ASaveKilledMidwayLeavesTheFileWholeAndNothingBeside)
{
    // Lines of a thousand bytes: few enough lines for the text to stay editable.
    QByteArray text;
    const QByteArray filler = QByteArray(" of the long text, as an export has them").repeated(24);
    for (int line = 0; text.size() < 8 * 1024 * 1024; ++line)
        text += "line " + QByteArray::number(line) + filler + '\n';
    const QString file = writeFile(QStringLiteral("Documents/Saves/save.txt"), text);
    const QString folder = path(QStringLiteral("Documents/Saves"));
    const auto beside = [&] {
        return QDir(folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .join(QLatin1Char(' '))
            .toStdString();
    };
    const auto whole = [&](const QByteArray &saved) { return saved == text || saved.startsWith(text); };
    int saved = 0;
    qint64 saveMs = 0;
    constexpr int rounds = 7;
    startTray();
    for (int round = 0; round < rounds; ++round) {
        const qint64 before = QFileInfo(file).size();
        launch();
        const std::optional<Window> panel = openByHotkey(file);
        ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
        ASSERT_TRUE(waitForText(QStringLiteral("line 0 of the long text"), panel->frame, 60000)) << logTail();
        click(panel->frame.center());
        key(QStringLiteral("ctrl+End"));
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                        QStringLiteral("end")});
        // The save takes a moment (8 MB written and flushed). The first is timed to its end; every later one is
        // killed at a random moment within that time, so during the save or just after (the file tells which).
        key(QStringLiteral("ctrl+s"));
        if (round == 0) {
            QElapsedTimer clock;
            clock.start();
            ASSERT_TRUE(waitUntil([&] { return QFileInfo(file).size() != before; }, 60000)) << logTail();
            saveMs = clock.elapsed();
        } else {
            QThread::msleep(QRandomGenerator::global()->bounded(int(saveMs) + 1));
        }
        killProgram();
        const QByteArray bytes = fileBytes(file);
        EXPECT_TRUE(whole(bytes)) << "round " << round << ": " << bytes.size() << " bytes";
        saved += bytes.size() != before;
        EXPECT_EQ(beside(), "save.txt") << "round " << round;
    }
    launch();
    EXPECT_TRUE(whole(fileBytes(file)));
    EXPECT_EQ(beside(), "save.txt");
    EXPECT_EQ(terminate(), 0) << logTail();
    std::cout << "save journey: a save took " << saveMs << " ms; " << rounds - 1 << " kills within that time of Ctrl+S, "
              << saved - 1 << " after the save had finished" << std::endl;
}
