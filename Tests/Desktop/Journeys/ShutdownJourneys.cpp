// The end as a session brings it (SIGTERM), at random moments of what the program does: nothing, drawing a picture
// its helper cannot finish, colouring a long text, playing a video, asking the market, holding an edit. Every end is an exit 0 within
// 5 s, the edit is kept, and no process the program started outlives it by 100 ms. A save killed with kill -9 leaves
// the user's file whole and nothing of ours beside it. And a long text with 10 MB pasted at its end, ended while the
// main thread is still busy with the paste on a machine loaded to twice its cores and more: the edit is kept byte for
// byte, the exit is 0, and the end comes within 5 s of the signal unless the kept copy was still being written.
//   TOBREL_SHUTDOWN_ROUNDS        how many ends the first journey tries (12 unless set: each kind of work twice)
//   TOBREL_SHUTDOWN_PASTE_ROUNDS  how many pastes the last one ends (3 unless set)

#include "Journey.h"

#include "FakeBackend/LocalService.h"
#include "Support/HostilePictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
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

// Lines of about a thousand bytes, numbered, up to `bytes`: few enough lines for a text of megabytes to stay editable.
QByteArray numberedLines(qsizetype bytes, const QByteArray &what)
{
    QByteArray text;
    const QByteArray filler = (" of " + what + ", as an export has them").repeated(24);
    for (int line = 0; text.size() + filler.size() + 16 < bytes; ++line)
        text += "line " + QByteArray::number(line) + filler + '\n';
    return text;
}

// The bytes a process has written so far (its writes and sends), from /proc; -1 once it is gone.
qint64 bytesWritten(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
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

    void pasteRounds(bool pinned);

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
             typeAtTheEnd(panel->frame.center(), QStringLiteral("kept"));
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
        typeAtTheEnd(panel->frame.center(), QStringLiteral("end"));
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

// A text of 8 to 16 MB opened by the hotkey, Ctrl+End as soon as its first line shows, 10 MB of 290,000 short lines
// (what a log or a table is) pasted there from another program's clipboard, and SIGTERM 0.4 to 3 s after the paste
// reached the program, while the paste is still being taken in. Every end keeps the edit: the kept copy is the file
// with the paste at its end, byte for byte (the journey applies the paste to the file's bytes itself). Every exit is
// 0, and every end comes within 5 s of the signal, or within the moment the kept copy was on the disk and a second
// more. `pinned`: the program and everything it starts on one processor shared with three busy workers; else
// stress-ng keeps 16 processors' worth of work beside it.
void ShutdownJourney::pasteRounds(bool pinned)
{
    std::optional<MachineLoad> load;
    if (!pinned)
        load.emplace(16);
    QProcess workers;
    if (pinned) {
        workers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        workers.setStandardOutputFile(QProcess::nullDevice());
        workers.start(QStringLiteral("taskset"), {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("stress-ng"),
                                                  QStringLiteral("--cpu"), QStringLiteral("3"), QStringLiteral("--timeout"),
                                                  QStringLiteral("3600")});
        ASSERT_TRUE(workers.waitForStarted());
    }
    const auto stopWorkers = qScopeGuard([&] {
        if (workers.state() != QProcess::NotRunning) {
            workers.terminate();
            if (!workers.waitForFinished(10000))
                workers.kill();
            workers.waitForFinished(5000);
        }
    });
    QByteArray paste;
    for (int line = 0; paste.size() < 10 * 1024 * 1024; ++line)
        paste += "the pasted line " + QByteArray::number(line) + ", short\n";
    const QString pasteFile = writeFile(QStringLiteral("Clipboard/paste.txt"), paste);
    const int rounds = qMax(1, qEnvironmentVariableIsSet("TOBREL_SHUTDOWN_PASTE_ROUNDS")
                                   ? qEnvironmentVariableIntValue("TOBREL_SHUTDOWN_PASTE_ROUNDS")
                                   : 3);
    const QRegularExpression written(QStringLiteral("on the disk (\\d+) ms after the signal"));
    qint64 longestEndMs = 0;
    int pastAllowance = 0;
    startTray();
    for (int round = 0; round < rounds; ++round) {
        // Up to the largest text the panel reads whole (16 MiB), so that it stays editable.
        const qsizetype size = 8 * 1024 * 1024 + QRandomGenerator::global()->bounded(8 * 1024 * 1024 - 4096);
        const QByteArray text = numberedLines(size, "the long text");
        const QString file = writeFile(QStringLiteral("Documents/Long/long-%1.txt").arg(round), text);
        launch();
        if (pinned)
            ASSERT_TRUE(run(QStringLiteral("taskset"), {QStringLiteral("-a"), QStringLiteral("-p"), QStringLiteral("-c"),
                                                        QStringLiteral("0"), QString::number(pid())}));
        const std::optional<Window> panel = openByHotkey(file);
        ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
        ASSERT_TRUE(waitForText(QStringLiteral("line 0 of the long text"), panel->frame, 60000)) << logTail();
        click(panel->frame.center());
        key(QStringLiteral("ctrl+End"));

        // Another program's clipboard, served from its own process: what it has sent tells when the paste is in.
        QProcess clipboard;
        clipboard.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                  QStringLiteral("clipboard"), QStringLiteral("-i"), pasteFile});
        ASSERT_TRUE(clipboard.waitForStarted());
        ASSERT_TRUE(waitUntil([] {
            return run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                 QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                 QStringLiteral("TARGETS")})
                .value_or(QString())
                .contains(QStringLiteral("UTF8_STRING"));
        }));
        const qint64 sentBefore = bytesWritten(clipboard.processId());
        key(QStringLiteral("ctrl+v"));
        ASSERT_TRUE(waitUntil([&] { return bytesWritten(clipboard.processId()) - sentBefore >= paste.size(); },
                              120000))
            << "the program did not take the paste" << logTail();
        const QStringList keptBefore = keptEdits();
        const int moment = 400 + QRandomGenerator::global()->bounded(2601);
        QThread::msleep(moment);

        const int mark = logMark();
        QElapsedTimer clock;
        clock.start();
        const int code = terminate(60000);
        const qint64 endMs = clock.elapsed();
        clipboard.kill();
        clipboard.waitForFinished();
        const QRegularExpressionMatch onDisk = written.match(log().mid(mark));
        const qint64 writtenMs = onDisk.hasMatch() ? onDisk.captured(1).toLongLong() : -1;
        const std::string what = "round " + std::to_string(round) + " (" + std::to_string(text.size())
            + " bytes, SIGTERM " + std::to_string(moment) + " ms after the paste came"
            + (pinned ? ", on one busy processor)" : ")");
        std::cout << "paste journey: " << what << ": exit " << code << " in " << endMs << " ms, the copy on the disk "
                  << writtenMs << " ms after the signal" << std::endl;
        longestEndMs = qMax(longestEndMs, endMs);
        EXPECT_EQ(code, 0) << what << logTail();
        // Past a copy still being written the rest of the end gets the guard's second (a sanitized build's leak
        // check at the exit, which no guard bounds, takes seconds more).
        const qint64 restOfEndMs = slowdown == 1 ? 1000 : 5000 * slowdown;
        const qint64 allowedMs = qMax<qint64>(5000 * slowdown, writtenMs + restOfEndMs);
        EXPECT_LE(endMs, allowedMs) << what;
        pastAllowance += endMs > 5000 * slowdown;
        const QStringList kept = keptEdits();
        ASSERT_EQ(kept.size(), keptBefore.size() + 1) << what << logTail();
        const QString copy = path(QStringLiteral(".local/share/Tobrel/Unsaved Edits/") + kept.last());
        const QByteArray keptBytes = fileBytes(copy);
        EXPECT_TRUE(keptBytes == text + paste)
            << what << ": the copy holds " << keptBytes.size() << " bytes, not " << (text + paste).size()
            << "; the first difference at " << std::mismatch(keptBytes.begin(), keptBytes.end(), (text + paste).begin(),
                                                              (text + paste).end()).first - keptBytes.begin();
        EXPECT_TRUE(fileBytes(file) == text) << what << ": the file itself changed";
        QFile::remove(copy);
        QFile::remove(file);
        if (HasFailure())
            return;
    }
    std::cout << "paste journey: " << rounds << " ends, the longest took " << longestEndMs << " ms, " << pastAllowance
              << " past 5 s while a kept copy was written" << std::endl;
}

TEST_F(ShutdownJourney, AnEndWhileALongPasteIsTakenInKeepsItWhole)
{
    pasteRounds(false);
}

TEST_F(ShutdownJourney, AnEndWhileALongPasteIsTakenInOnOneBusyProcessorKeepsItWhole)
{
    pasteRounds(true);
}

// An edit open when the session ends, with the Unsaved Edits folder made unusable: a read-only file system mounted
// over it, then a full one. The end could not keep the edit, and says so: a status other than 0, a line on standard
// error naming the file and why, and at the next start a notification naming the lost edit.
TEST_F(ShutdownJourney, AnEndThatCouldNotKeepAnEditSaysSoAndTheNextStartTells)
{
    const QString plan = writeFile(QStringLiteral("Documents/plan.txt"), "first draft\n");
    const QString folder = path(QStringLiteral(".local/share/Tobrel/Unsaved Edits"));
    struct Case {
        const char *name;
        QStringList mountOptions;
        const char *reason;
    };
    const std::vector<Case> cases = {
        {"read-only", {QStringLiteral("-o"), QStringLiteral("ro,mode=0700")}, "read-only"},
        {"full", {QStringLiteral("-o"), QStringLiteral("size=8k,mode=0700")}, "full"},
    };
    for (const Case &unusable : cases) {
        SCOPED_TRACE(unusable.name);
        QDir().mkpath(folder);
        if (!run(QStringLiteral("mount"), QStringList {QStringLiteral("-t"), QStringLiteral("tmpfs")}
                                              + unusable.mountOptions
                                              + QStringList {QStringLiteral("tmpfs"), folder}))
            GTEST_SKIP() << "no mounting here: the journey needs to mount a file system over the folder";
        auto unmount = qScopeGuard([&] { run(QStringLiteral("umount"), {folder}); });
        if (QLatin1String(unusable.name) == QLatin1String("full")) {
            QFile filler(folder + QStringLiteral("/filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(1024, 'x')) == 1024 && filler.flush()) {
            }
        }

        keepStandardError();
        launch();
        const std::optional<Window> panel = openByHotkey(plan);
        ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
        ASSERT_TRUE(waitForText(QStringLiteral("first draft"), panel->frame, 60000)) << logTail();
        typeAtTheEnd(panel->frame.center(), QStringLiteral("late"));
        ASSERT_TRUE(waitForText(QStringLiteral("late"), panel->frame, 30000)) << logTail();
        expectExitStatus(2);
        const int code = terminate();
        EXPECT_NE(code, 0) << "an end that lost an edit said it went well" << logTail();
        EXPECT_NE(code, -1) << "the end crashed or hung" << logTail();
        const QString said = standardError();
        std::cout << "lost edits journey (" << unusable.name << "): exit " << code << ", standard error: "
                  << said.trimmed().toStdString() << std::endl;
        EXPECT_TRUE(said.contains(QStringLiteral("plan.txt")) && said.contains(QLatin1String(unusable.reason)))
            << said.toStdString();
        EXPECT_EQ(fileBytes(plan), QByteArray("first draft\n"));
        run(QStringLiteral("umount"), {folder});
        unmount.dismiss();

        // The next start names the lost edit, once.
        NotificationWatch notifications;
        ASSERT_TRUE(notifications.isWatching());
        const int mark = logMark();
        launch();
        EXPECT_TRUE(waitForLog(QStringLiteral("KeptEditsNotice: told of 1 of 1 lost unsaved edits"), mark)) << logTail();
        EXPECT_TRUE(notifications.waitFor([&](const QString &asked) {
            return asked.contains(QStringLiteral("plan.txt")) && asked.contains(QLatin1String(unusable.reason));
        })) << notifications.asked().toStdString();
        const QString notified = notifications.asked();
        EXPECT_TRUE(notified.contains(QStringLiteral("Unsaved edits lost"))) << notified.toStdString();
        EXPECT_FALSE(notified.contains(QStringLiteral("Unsaved edits kept"))) << "nothing was kept\n"
                                                                               << notified.toStdString();
        screenshot(QStringLiteral("lost-edits-told-") + QLatin1String(unusable.name),
                   QRect(screen().width() - 420, 0, 420, 200));
        EXPECT_EQ(terminate(), 0) << logTail();
        if (HasFailure())
            return;
    }
}

// SIGTERM while the program does what it started on its own, with nothing of the user's to keep: a first start
// building the media registry (none in the cache yet, a clip on the command line) 1 to 5 s after the launch, and the
// web engine being made ready once the program is idle after launch. Every end is an exit 0 within 5 s of the
// signal. Beside stress-ng --cpu 8; 10 ends of each unless TOBREL_SHUTDOWN_START_ROUNDS says otherwise.
TEST_F(ShutdownJourney, AnEndDuringTheStartsOwnWorkIsQuickAndClean)
{
    const MachineLoad load(8);
    const int rounds = qMax(1, qEnvironmentVariableIsSet("TOBREL_SHUTDOWN_START_ROUNDS")
                                   ? qEnvironmentVariableIntValue("TOBREL_SHUTDOWN_START_ROUNDS")
                                   : 10);
    const QString registry = path(QStringLiteral(".cache/gstreamer-1.0"));
    startTray();
    qint64 longestEndMs = 0;
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool engine = round % 2 == 1;
        std::string what = "round " + std::to_string(round);
        if (engine) {
            // The engine is made ready once the start's own work is done and nothing has come for a while.
            launch();
            const int mark = logMark();
            ASSERT_TRUE(waitForLog(QStringLiteral("MediaWindowsModule: first-use work done off screen"), 0, 60000))
                << logTail();
            const int moment = 1500 + QRandomGenerator::global()->bounded(2500);
            QThread::msleep(moment);
            what += " (the web engine made ready, SIGTERM " + std::to_string(moment) + " ms after the start's work"
                + (log().indexOf(QStringLiteral("WebViewFactory: web engine started"), mark) >= 0 ? ", engine up)"
                                                                                                  : ")");
        } else {
            // A registry of this home's own, not there yet (a sanitized run otherwise shares one made before).
            QDir(registry).removeRecursively();
            QProcessEnvironment first;
            first.insert(QStringLiteral("GST_REGISTRY_1_0"), registry + QStringLiteral("/registry.bin"));
            launch({path(Fixture::counterMp4)}, first);
            const int moment = 1000 + QRandomGenerator::global()->bounded(4000);
            QThread::msleep(moment);
            what += " (a first start with a clip, SIGTERM " + std::to_string(moment) + " ms after the launch)";
        }
        const int endMark = logMark();
        QElapsedTimer clock;
        clock.start();
        const int code = terminate(15000);
        const qint64 endMs = clock.elapsed();
        longestEndMs = qMax(longestEndMs, endMs);
        std::cout << "start journey: " << what << ": exit " << code << " in " << endMs << " ms" << std::endl;
        for (const QString &line : log().mid(endMark).split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("Shutdown")) || line.contains(QStringLiteral("GStreamer")))
                std::cout << "  " << line.section(QStringLiteral(" - "), 1).toStdString() << std::endl;
        }
        EXPECT_EQ(code, 0) << what << logTail();
        EXPECT_LE(endMs, 5000 * slowdown) << what << logTail();
        if (HasFailure())
            return;
    }
    std::cout << "start journey: " << 2 * rounds << " ends, the longest took " << longestEndMs << " ms" << std::endl;
}
