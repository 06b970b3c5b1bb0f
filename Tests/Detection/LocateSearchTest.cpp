#include "Detection/LocateSearch.h"
#include "Detection/FileNameSearch.h"
#include "ResolverFixtures.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using Match = FileNameResolver::Match;

namespace {

QStringList sortedPaths(const QList<Match> &matches)
{
    QStringList paths;
    for (const Match &match : matches)
        paths.append(FileNameSearch::pathOf(match));
    paths.sort();
    return paths;
}

// Unless a test is about the limit, one no working query reaches however busy the machine.
constexpr double generousTimeout = 20;

LocateSearch realLocate(const FixtureHome &fixture, const QString &database)
{
    return LocateSearch({LocateSearch::defaultProgram(), database, fixture.home, generousTimeout});
}

LocateSearch fakeLocate(const QString &home, const QString &folder, double timeout = generousTimeout)
{
    return LocateSearch({fakeLocateProgram(), folder, home, timeout});
}

} // namespace

TEST(LocateSearch, FindsNamesExactlyOrIgnoringCaseAndAccents)
{
    ASSERT_FALSE(LocateSearch::defaultProgram().isEmpty()) << "plocate is not installed";
    FixtureHome fixture;
    const QString report = fixture.file(QStringLiteral("a/report.png"));
    const QString upper = fixture.file(QStringLiteral("b/REPORT.png"));
    fixture.file(QStringLiteral("b/my report.png"));
    fixture.file(fixture.base + QStringLiteral("/outside/report.png")); // indexed, but not in the home folder
    const QString composed = fixture.file(QStringLiteral("c/Café Menu.PNG"));
    const QString decomposed = fixture.file(QStringLiteral("c/Cafe\u0301 2.png"));
    const LocateSearch locate = realLocate(fixture, fixture.index());

    EXPECT_EQ(sortedPaths(locate.exact(QStringLiteral("report.png"), 24)), QStringList {report});
    EXPECT_EQ(sortedPaths(locate.fuzzy(QStringLiteral("report.png"), 24)), (QStringList {report, upper}));
    EXPECT_EQ(sortedPaths(locate.fuzzy(QStringLiteral("cafe menu.png"), 24)), QStringList {composed});
    EXPECT_EQ(sortedPaths(locate.fuzzy(QStringLiteral("CAFÉ 2.PNG"), 24)), QStringList {decomposed});
    EXPECT_EQ(sortedPaths(locate.exact(QStringLiteral("Café Menu.PNG"), 24)), QStringList {composed});
    EXPECT_TRUE(locate.exact(QStringLiteral("cafe menu.png"), 24).isEmpty());

    const QList<Match> matches = locate.exact(QStringLiteral("report.png"), 24);
    ASSERT_EQ(matches.size(), 1);
    EXPECT_TRUE(matches.first().isInUserHome);
    EXPECT_TRUE(matches.first().lastModified.isValid());
}

TEST(LocateSearch, RegularExpressionCharactersInNamesAndTheHomePathAreLiteral)
{
    // Unescaped, the home path "ho.me+(1)[x]" would also match the folder "hoXmee1x" beside it.
    FixtureHome fixture(QStringLiteral("ho.me+(1)[x]"));
    const QString decoyHome = fixture.base + QStringLiteral("/hoXmee1x");
    fixture.file(decoyHome + QStringLiteral("/report.png"));
    const QString report = fixture.file(QStringLiteral("report.png"));
    const QStringList names {QStringLiteral("a+b (1) [x].png"), QStringLiteral("x*.png"), QStringLiteral("^$.png"),
        QStringLiteral("say \"hi\" \\ now {2}|3?.png"), QStringLiteral("-rf --help.png")};
    QStringList files;
    for (const QString &name : names)
        files.append(fixture.file(QStringLiteral("n/") + name));
    fixture.file(QStringLiteral("n/xxx.png")); // what "x*.png" would match as a pattern
    fixture.file(QStringLiteral("n/aXpng")); // what "a.png" would match
    const LocateSearch locate = realLocate(fixture, fixture.index());

    EXPECT_EQ(sortedPaths(locate.exact(QStringLiteral("report.png"), 24)), QStringList {report});
    EXPECT_EQ(sortedPaths(locate.fuzzy(QStringLiteral("report.png"), 24)), QStringList {report});
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(sortedPaths(locate.exact(names[i], 24)), QStringList {files[i]}) << names[i].toStdString();
        EXPECT_EQ(sortedPaths(locate.fuzzy(names[i], 24)), QStringList {files[i]}) << names[i].toStdString();
    }
    EXPECT_TRUE(locate.exact(QStringLiteral("a.png"), 24).isEmpty());
}

TEST(LocateSearch, TheSelectedTextReachesThePlainProgramAfterDoubleDash)
{
    FixtureHome fixture;
    const QString folder = fakeLocateFolder();
    const QString name = QStringLiteral("$(touch pwned) `touch pwned`; -rf.png");
    fakeLocate(fixture.home, folder).exact(name, 24);
    fakeLocate(fixture.home, folder).fuzzy(name, 7);

    const QStringList calls = readLines(folder + QStringLiteral("/calls"));
    const QStringList exact {QStringLiteral("-d"), folder, QStringLiteral("-0"), QStringLiteral("-l"),
        QStringLiteral("24"), QStringLiteral("--regex"), QStringLiteral("--"),
        LocateSearch::exactPattern(fixture.home, name)};
    const QStringList fuzzy {QStringLiteral("-d"), folder, QStringLiteral("-0"), QStringLiteral("-l"),
        QStringLiteral("7"), QStringLiteral("-i"), QStringLiteral("--regex"), QStringLiteral("--"),
        LocateSearch::fuzzyPattern(fixture.home, name)};
    EXPECT_EQ(calls.mid(0, exact.size()), exact);
    EXPECT_EQ(calls.mid(exact.size() + 1, fuzzy.size()), fuzzy);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    EXPECT_EQ(LocateSearch::exactPattern(QStringLiteral("/home/a.b"), QStringLiteral("x(1).png")),
        QStringLiteral("^/home/a\\.b/(.*/)?x\\(1\\)\\.png$"));
}

// A query runs at its caller's priority, not below: on a machine busy with other work a lower one left even a small
// index's loose query too little of a processor to end within its limit.
TEST(LocateSearch, AQueryRunsAtTheCallersPriority)
{
    FixtureHome fixture;
    const QString folder = fakeLocateFolder();
    fakeLocate(fixture.home, folder).fuzzy(QStringLiteral("a.png"), 24);
    EXPECT_EQ(readLines(folder + QStringLiteral("/niceness")).value(0),
        QString::number(::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)))));
}

TEST(LocateSearch, OnlyTheFirstLinesUpToTheLimitCount)
{
    FixtureHome fixture;
    QStringList lines;
    for (int i = 0; i < 24; ++i)
        lines.append(fixture.file(QStringLiteral(".local/share/Trash/files/%1/a.png").arg(i)));
    QStringList usable;
    for (int i = 0; i < 16; ++i)
        usable.append(fixture.file(QStringLiteral("ok/%1/a.png").arg(i)));
    const QString folder = fakeLocateFolder();
    writeLines(folder + QStringLiteral("/answer"), lines + usable);
    const LocateSearch locate = fakeLocate(fixture.home, folder);
    EXPECT_TRUE(locate.exact(QStringLiteral("a.png"), 24).isEmpty());
    EXPECT_EQ(locate.exact(QStringLiteral("a.png"), 40).size(), 16);

    // Gone files, FIFOs and devices are skipped; folders are kept; other names never count.
    const QString fifo = fixture.folder(QStringLiteral("fifo")) + QStringLiteral("/a.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = fixture.folder(QStringLiteral("device")) + QStringLiteral("/a.png");
    QFile::link(QStringLiteral("/dev/null"), device);
    writeLines(folder + QStringLiteral("/answer"),
        {fixture.path(QStringLiteral("gone/a.png")), fixture.folder(QStringLiteral("dir/a.png")), fifo, device,
            usable.first(), fixture.file(QStringLiteral("b.png"))});
    EXPECT_EQ(sortedPaths(locate.exact(QStringLiteral("a.png"), 24)),
        (QStringList {fixture.path(QStringLiteral("dir/a.png")), usable.first()}));
}

TEST(LocateSearch, NoProgramNoDatabaseOrNoMatchGiveNothing)
{
    FixtureHome fixture;
    fixture.file(QStringLiteral("a.png"));
    EXPECT_TRUE(LocateSearch({QString(), QString(), fixture.home, 0.8}).exact(QStringLiteral("a.png"), 24).isEmpty());
    EXPECT_TRUE(LocateSearch({QStringLiteral("/nonexistent/plocate"), QString(), fixture.home, 0.8})
                    .fuzzy(QStringLiteral("a.png"), 24)
                    .isEmpty());
    const LocateSearch missingDatabase = realLocate(fixture, fixture.base + QStringLiteral("/missing.db"));
    EXPECT_FALSE(missingDatabase.run(missingDatabase.arguments(QStringLiteral("^/"), 5, false)).has_value());

    // Status 1 without a message is plocate's "nothing matched": an empty answer, not a failure.
    const LocateSearch empty = fakeLocate(fixture.home, fakeLocateFolder());
    const std::optional<QByteArray> answer = empty.run(empty.arguments(QStringLiteral("^/"), 5, false));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isEmpty());
}

// The limit counts the processor time the query has used; one that hangs idle is stopped once three times as long
// has passed on the wall (here 2.4 s), long before the fake's own sleep of 30 s ends.
TEST(LocateSearch, AQueryThatHangsIsStoppedWithItsChildrenAfterItsTimeLimit)
{
    FixtureHome fixture;
    const QString folder = fakeLocateFolder();
    writeLines(folder + QStringLiteral("/hang"), {});
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(fakeLocate(fixture.home, folder, 0.8).exact(QStringLiteral("a.png"), 24).isEmpty());
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 2350);
    EXPECT_LT(elapsed, 20000);

    const QStringList pids
        = readLines(folder + QStringLiteral("/pids")).filter(QRegularExpression(QStringLiteral("^\\d+$")));
    ASSERT_EQ(pids.size(), 2); // the script and the sleep it started
    for (const QString &pid : pids)
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !isRunning(pid.toLongLong()); }, 2000)) << pid.toStdString();
}

TEST(LocateSearch, AQueryStopsAsSoonAsItsResolutionHasAnswered)
{
    FixtureHome fixture;
    const QString folder = fakeLocateFolder();
    writeLines(folder + QStringLiteral("/hang"), {});
    const LocateSearch locate = fakeLocate(fixture.home, folder);
    auto answered = std::make_shared<std::atomic_bool>(false);
    std::thread answer([answered] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        *answered = true;
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(locate.fuzzy(QStringLiteral("a.png"), 24, SearchLimit::after(20, answered)).isEmpty());
    EXPECT_LT(clock.elapsed(), 15000); // stopped by the answer, not at its own limit
    answer.join();
    const QStringList pids
        = readLines(folder + QStringLiteral("/pids")).filter(QRegularExpression(QStringLiteral("^\\d+$")));
    for (const QString &pid : pids)
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !isRunning(pid.toLongLong()); }, 2000)) << pid.toStdString();

    // A deadline already passed starts nothing at all.
    const QString idle = fakeLocateFolder();
    const LocateSearch unused = fakeLocate(fixture.home, idle);
    EXPECT_TRUE(unused.exact(QStringLiteral("a.png"), 24, SearchLimit::after(0)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(idle + QStringLiteral("/calls")));
}

TEST(LocateSearch, FoldedNames)
{
    EXPECT_EQ(LocateSearch::foldName(QStringLiteral("Café Menu.PNG")), QStringLiteral("cafe menu.png"));
    EXPECT_EQ(LocateSearch::foldName(QStringLiteral("Cafe\u0301")), QStringLiteral("cafe"));
    EXPECT_EQ(LocateSearch::foldName(QStringLiteral("ÅNGSTRÖM")), QStringLiteral("angstrom"));
    EXPECT_EQ(LocateSearch::escapeRegex(QStringLiteral("a.b*c+d?e(f)g[h]i{j}k|l^m$n\\o")),
        QStringLiteral("a\\.b\\*c\\+d\\?e\\(f\\)g\\[h\\]i\\{j\\}k\\|l\\^m\\$n\\\\o"));
}
