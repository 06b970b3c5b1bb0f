#include "Detection/FileNameResolver.h"
#include "Detection/FileNameSearch.h"
#include "Detection/FilenameCache.h"
#include "Platform/Dispatch.h"
#include "ResolverFixtures.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

using Match = FileNameResolver::Match;

namespace {

QStringList pathsOf(const QList<Match> &matches)
{
    QStringList paths;
    for (const Match &match : matches)
        paths.append(FileNameSearch::pathOf(match));
    return paths;
}

// The niceness in a /proc stat file (its 19th field, the 17th after the command's closing parenthesis); empty when
// the file is gone (a thread that ended).
QString niceness(const QString &statPath)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 16 ? QString::fromLatin1(fields.at(16)) : QString();
}

// What one resolution delivered: every call of its completion, when and on which thread.
struct Outcome {
    int calls = 0;
    bool onMainThread = true;
    qint64 elapsedMs = -1;
    QList<Match> matches;
    QElapsedTimer clock;

    Outcome() { clock.start(); }

    std::function<void(QList<Match>)> completion()
    {
        return [this](QList<Match> result) {
            ++calls;
            onMainThread = onMainThread && Dispatch::isMainThread();
            elapsedMs = clock.elapsed();
            matches = std::move(result);
        };
    }

    bool wait(int timeoutMs = 5000)
    {
        return TestEnvironment::waitFor([this] { return calls > 0; }, timeoutMs);
    }
};

// Lets every search a test started run out, so the next test starts with an idle pool and late calls show.
void drainSearches()
{
    // Every search runs on the blocking pool.
    EXPECT_TRUE(Dispatch::blockingPool().waitForDone(10000));
    QCoreApplication::processEvents();
}

class FileNameResolverTest : public ::testing::Test {
protected:
    void TearDown() override { drainSearches(); }

    // A resolver over the fixture with a cache of its own and a fake plocate steered by `locateFolder`.
    std::unique_ptr<FileNameResolver> resolver(const QString &locateFolder, const QString &database = {},
                                               double locateTimeout = 0)
    {
        FileNameResolver::Options options = fixture.options();
        options.locateTimeout = locateTimeout;
        options.locateProgram = database.isEmpty() ? fakeLocateProgram() : QString();
        options.locateDatabase = database.isEmpty() ? locateFolder : database;
        options.cache = &cache;
        return std::make_unique<FileNameResolver>(options);
    }

    // A file twelve levels below the home folder: beyond the quick walk, within the deep one.
    QString deepFile(const QString &name) const
    {
        QString folder = QStringLiteral("vault");
        for (int i = 0; i < 11; ++i)
            folder += QStringLiteral("/l%1").arg(i);
        return fixture.file(folder + QLatin1Char('/') + name);
    }

    FixtureHome fixture;
    FilenameCache cache {fixture.base + QStringLiteral("/filename-cache.json")};
};

} // namespace

TEST(FileNameResolverTokens, Normalization)
{
    struct Row {
        const char *name;
        const char *token;
        const char *normalized;
    };
    const Row rows[] = {
        {"quoted partial path with closing punctuation", "  \"./shots/photo.png\"),", "shots/photo.png"},
        {"parentheses keep the opening one", "(photo.png)", "(photo.png"},
        {"backticks and apostrophes", "`'report.pdf'`", "report.pdf"},
        {"trailing punctuation of a sentence", "notes.txt!?;", "notes.txt"},
        {"repeated leading ./", "././a/b.png", "a/b.png"},
        {"letters keep their case", "Report.PDF", "Report.PDF"},
        {"only quotes, spaces and closing punctuation", " \"'), ", ""},
        {"brackets and braces close", "[a.png]}", "[a.png"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(FileNameResolver::normalizeToken(QString::fromUtf8(row.token)), QString::fromUtf8(row.normalized))
            << row.name;
}

TEST_F(FileNameResolverTest, AnEmptyTokenOrACacheHitAnswersBeforeResolveReturns)
{
    auto subject = resolver(fakeLocateFolder());
    Outcome empty;
    subject->resolve(QStringLiteral(" \"'),  "), 1.5, 24, empty.completion());
    EXPECT_EQ(empty.calls, 1);
    EXPECT_TRUE(empty.matches.isEmpty());

    const QString photo = fixture.file(QStringLiteral("Pictures/photo.png"));
    cache.store(QStringLiteral("photo.png"), QUrl::fromLocalFile(photo));
    Outcome hit;
    subject->resolve(QStringLiteral("\"photo.png\","), 1.5, 24, hit.completion());
    ASSERT_EQ(hit.calls, 1);
    ASSERT_EQ(hit.matches.size(), 1);
    EXPECT_EQ(FileNameSearch::pathOf(hit.matches.first()), photo);
    EXPECT_FALSE(hit.matches.first().lastModified.isValid());
    EXPECT_TRUE(hit.matches.first().isInUserHome);
    EXPECT_TRUE(hit.onMainThread);
}

TEST(FileNameResolverTokens, OnlyWhatCouldNameAFileIsSearched)
{
    const struct {
        const char *name;
        QString token;
        bool searchable;
    } rows[] = {
        {"plain name", QStringLiteral("photo.png"), true},
        {"partial path", QStringLiteral("assets/logo.png"), true},
        {"name of 255 bytes", QStringLiteral("a").repeated(251) + QStringLiteral(".png"), true},
        {"name of 256 bytes", QStringLiteral("a").repeated(252) + QStringLiteral(".png"), false},
        {"folder part of 256 bytes", QStringLiteral("a").repeated(256) + QStringLiteral("/b.png"), false},
        {"128 two-byte letters", QStringLiteral("\u00e9").repeated(128), false},
        {"a sentence run a million characters long",
            QStringLiteral("It rained. ").repeated(90000) + QStringLiteral("x.png"), false},
        {"NUL inside", QStringLiteral("passwd") + QChar(0) + QStringLiteral(".png"), false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(FileNameResolver::isSearchable(row.token), row.searchable) << row.name;
}

TEST_F(FileNameResolverTest, ATokenThatCannotNameAFileIsAnsweredAtOnce)
{
    fixture.file(QStringLiteral("Desktop/") + QStringLiteral("a").repeated(251) + QStringLiteral(".png"));
    auto subject = resolver(fakeLocateFolder());
    for (const QString &token : {QStringLiteral("It rained. ").repeated(90000) + QStringLiteral("x.png"),
             QStringLiteral("a").repeated(300) + QStringLiteral(".png"), QStringLiteral("x.png") + QChar(0)}) {
        Outcome outcome;
        subject->resolve(token, 1.5, 24, outcome.completion());
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.matches.isEmpty());
    }
}

// The time limit starts at the call, not after the quick phase: a limit already spent answers with nothing even
// where the quick walk would have found the file.
TEST_F(FileNameResolverTest, TheTimeLimitCoversTheQuickPhase)
{
    fixture.file(QStringLiteral("Desktop/quick.png"));
    auto subject = resolver(fakeLocateFolder());
    Outcome outcome;
    subject->resolve(QStringLiteral("quick.png"), 0.0, 24, outcome.completion());
    ASSERT_TRUE(outcome.wait());
    EXPECT_TRUE(outcome.matches.isEmpty());
    drainSearches();
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(FileNameResolverTest, AQuickHitIsRankedCachedAndAnsweredLater)
{
    const QString onDesktop = fixture.file(QStringLiteral("Desktop/a/shot.png"), 3600);
    const QString inDocuments = fixture.file(QStringLiteral("Documents/b/shot.png"), 60);
    const QString elsewhere = fixture.file(QStringLiteral("misc/c/shot.png"));
    const QString locate = fakeLocateFolder();
    auto subject = resolver(locate);

    Outcome outcome;
    subject->resolve(QStringLiteral("'shot.png'."), 1.5, 24, outcome.completion());
    EXPECT_EQ(outcome.calls, 0); // never from inside resolve()
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(pathsOf(outcome.matches), (QStringList {inDocuments, onDesktop, elsewhere}));
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ(cache.entries().value(QStringLiteral("shot.png")).path, inDocuments);
    EXPECT_FALSE(QFileInfo::exists(locate + QStringLiteral("/calls"))); // the index was never asked
}

TEST_F(FileNameResolverTest, NothingFoundAnswersEmptyOnceEverySearchEndedAndCachesNothing)
{
    auto subject = resolver(fakeLocateFolder());
    Outcome outcome;
    subject->resolve(QStringLiteral("nowhere.png"), 60.0, 24, outcome.completion());
    ASSERT_TRUE(outcome.wait(60000));
    EXPECT_TRUE(outcome.matches.isEmpty());
    EXPECT_LT(outcome.elapsedMs, 30000); // the searches ended, not the time limit
    cache.waitUntilSaved();
    EXPECT_TRUE(cache.entries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(cache.filePath()));
}

TEST_F(FileNameResolverTest, TheIndexAndTheDeepWalkFindingOneFileListItOnce)
{
    // Indexed as well: the index and the deep walk both find it.
    const QString deep = deepFile(QStringLiteral("ledger.csv"));
    auto subject = resolver(QString(), fixture.index());
    ASSERT_TRUE(FileNameSearch(fixture.places()).quickFilesystemMatches(QStringLiteral("ledger.csv"), 24).isEmpty());

    // A limit no loaded machine reaches: the answer comes once both have ended.
    Outcome outcome;
    subject->resolve(QStringLiteral("ledger.csv"), 60, 24, outcome.completion());
    ASSERT_TRUE(outcome.wait(60000));
    EXPECT_EQ(pathsOf(outcome.matches), QStringList {deep});
    cache.waitUntilSaved();
    EXPECT_EQ(cache.entries().value(QStringLiteral("ledger.csv")).path, deep);
}

// Below the program's priority a walk gets a twentieth of a processor beside other busy work, and a file only the
// deep walk reaches was not found in time. A pool thread that lowered its priority keeps it for good: after a
// resolution the deep walk answered, every thread of the process still runs at the test's own priority.
TEST_F(FileNameResolverTest, TheDeepWalkRunsAtTheProgramsPriority)
{
    const QString deep = deepFile(QStringLiteral("ledger.csv"));
    auto subject = resolver(fakeLocateFolder()); // the index knows nothing
    Outcome outcome;
    subject->resolve(QStringLiteral("ledger.csv"), 60, 24, outcome.completion());
    ASSERT_TRUE(outcome.wait(60000));
    ASSERT_EQ(pathsOf(outcome.matches), QStringList {deep});

    const QString own = niceness(QStringLiteral("/proc/self/stat"));
    ASSERT_FALSE(own.isEmpty());
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_GT(threads.size(), 1);
    for (const QString &thread : threads) {
        const QString value = niceness(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
        EXPECT_TRUE(value.isEmpty() || value == own)
            << "thread " << thread.toStdString() << " at " << value.toStdString();
    }
}

TEST_F(FileNameResolverTest, AtTheTimeLimitWhatHasArrivedIsAnsweredOnce)
{
    const QString locate = fakeLocateFolder();
    writeLines(locate + QStringLiteral("/hang-exact"), {});
    const QString found = fixture.file(fixture.base + QStringLiteral("/outside/late.png"));
    writeLines(locate + QStringLiteral("/answer-fuzzy"), {found});
    // The hanging query's own limit lies far beyond the resolution's: only the resolution's limit ends the wait.
    auto subject = resolver(locate, {}, 20);

    Outcome outcome;
    subject->resolve(QStringLiteral("late.png"), 1.5, 24, outcome.completion());
    ASSERT_TRUE(outcome.wait(30000));
    EXPECT_GE(outcome.elapsedMs, 1450);
    EXPECT_LT(outcome.elapsedMs, 20000);
    ASSERT_EQ(pathsOf(outcome.matches), QStringList {found});
    EXPECT_FALSE(outcome.matches.first().isInUserHome);

    drainSearches(); // the hanging query is stopped and its search leaves: no second answer
    QCoreApplication::processEvents();
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(FileNameResolverTest, AHangingIndexIsStoppedAndTheWalkStillAnswers)
{
    const QString locate = fakeLocateFolder();
    writeLines(locate + QStringLiteral("/hang"), {});
    const QString deep = deepFile(QStringLiteral("ledger.csv"));
    // Idle, the queries use no processor time: they end at their limit on the wall, three times 0.3 s.
    auto subject = resolver(locate, {}, 0.3);

    Outcome outcome;
    subject->resolve(QStringLiteral("ledger.csv"), 60, 24, outcome.completion());
    ASSERT_TRUE(outcome.wait(60000));
    EXPECT_EQ(pathsOf(outcome.matches), QStringList {deep});
    EXPECT_GE(outcome.elapsedMs, 850); // both queries ran into their limit…
    EXPECT_LT(outcome.elapsedMs, 30000); // …and the answer came long before the resolution's own
    for (const QString &pid : readLines(locate + QStringLiteral("/pids"))) {
        if (!pid.isEmpty()) {
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return !isRunning(pid.toLongLong()); }, 2000));
        }
    }
}

TEST_F(FileNameResolverTest, AResolverDestroyedMidSearchStillAnswersOnceWithNothing)
{
    const QString locate = fakeLocateFolder();
    writeLines(locate + QStringLiteral("/hang"), {});
    deepFile(QStringLiteral("x.png")); // what the deep walk would have found
    auto subject = resolver(locate);

    Outcome early; // destroyed while its quick walk may still run
    Outcome searching; // destroyed while the index hangs
    subject->resolve(QStringLiteral("x.png"), 1.5, 24, searching.completion());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFileInfo::exists(locate + QStringLiteral("/pids")); }));
    subject->resolve(QStringLiteral("y.png"), 1.5, 24, early.completion());
    subject.reset();
    EXPECT_EQ(searching.calls, 0); // not from inside the destructor
    ASSERT_TRUE(searching.wait());
    ASSERT_TRUE(early.wait());
    EXPECT_TRUE(searching.matches.isEmpty());
    EXPECT_TRUE(early.matches.isEmpty());
    EXPECT_TRUE(searching.onMainThread && early.onMainThread);

    drainSearches();
    QCoreApplication::processEvents();
    EXPECT_EQ(searching.calls, 1);
    EXPECT_EQ(early.calls, 1);
    cache.waitUntilSaved();
    EXPECT_TRUE(cache.entries().isEmpty());
}
