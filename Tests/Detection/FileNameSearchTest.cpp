#include "Detection/FileNameSearch.h"
#include "ResolverFixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>

using Match = FileNameResolver::Match;

namespace {

QStringList pathsOf(const QList<Match> &matches)
{
    QStringList paths;
    for (const Match &match : matches)
        paths.append(FileNameSearch::pathOf(match));
    return paths;
}

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// A chain of `levels` nested folders below `root`, named d1, d2, …; returns the deepest.
QString nested(const QString &root, int levels)
{
    QString folder = root;
    for (int i = 1; i <= levels; ++i)
        folder += QStringLiteral("/d%1").arg(i);
    QDir().mkpath(folder);
    return folder;
}

} // namespace

TEST(FileNameSearch, DirectCandidatesFindFilesWithoutAWalk)
{
    FixtureHome fixture;
    const QString inDownloads = fixture.file(QStringLiteral("Downloads/report.png"));
    const QString inProject = fixture.file(QStringLiteral("Documents/site/assets/logo.png"));
    FileNameSearch::Budgets noWalk;
    noWalk.quickSeconds = 0; // the walk stops before its first root
    const FileNameSearch search(fixture.places(), noWalk);

    EXPECT_EQ(pathsOf(search.quickFilesystemMatches(QStringLiteral("report.png"), 24)), QStringList {inDownloads});
    // A relative path below a folder of Documents: its candidate is that folder joined with the token.
    EXPECT_EQ(pathsOf(search.quickFilesystemMatches(QStringLiteral("assets/logo.png"), 24)), QStringList {inProject});
    EXPECT_TRUE(search.quickFilesystemMatches(QStringLiteral("Documents"), 24).isEmpty()); // a folder is no match
}

TEST(FileNameSearch, TheQuickWalkFindsFilesBelowTheUsualFolders)
{
    FixtureHome fixture;
    const QString deep = fixture.file(QStringLiteral("Documents/a/b/c/d/notes.txt"));
    const QString inHome = fixture.file(QStringLiteral("projects/x/notes.txt"), 60);
    const FileNameSearch search(fixture.places());
    // Both are found; the one below Documents ranks first.
    EXPECT_EQ(pathsOf(search.quickFilesystemMatches(QStringLiteral("notes.txt"), 24)), (QStringList {deep, inHome}));
}

TEST(FileNameSearch, AWalkStopsAtItsDepthLimit)
{
    FixtureHome fixture;
    const QString root = fixture.folder(QStringLiteral("deep"));
    const QString atTwelve = fixture.file(nested(root, 12) + QStringLiteral("/found.png"));
    fixture.file(nested(root, 13) + QStringLiteral("/missed.png"));
    const FileNameSearch search(fixture.places());

    FileNameSearch::WalkState state;
    search.searchDirectory(root, QStringLiteral("found.png"), QString(), 12, 24, state);
    EXPECT_EQ(pathsOf(state.matches), QStringList {atTwelve});
    FileNameSearch::WalkState deeper;
    search.searchDirectory(root, QStringLiteral("missed.png"), QString(), 12, 24, deeper);
    EXPECT_TRUE(deeper.matches.isEmpty());
}

TEST(FileNameSearch, WhatAWalkFindsAndWhatItPassesBy)
{
    FixtureHome fixture;
    const QString root = fixture.folder(QStringLiteral("walk"));
    const QString plain = fixture.file(QStringLiteral("walk/a/report.PNG"));
    fixture.folder(QStringLiteral("walk/b/REPORT.png")); // a folder named like the token
    fixture.file(QStringLiteral("walk/.hidden/report.png"));
    fixture.file(QStringLiteral("walk/node_modules/pkg/report.png"));
    fixture.file(QStringLiteral("walk/Library/report.png"));
    fixture.file(QStringLiteral("walk/build/report.png"));
    fixture.file(QStringLiteral("walk/old/Trash/report.png")); // walked, but a blocked place
    fixture.file(QStringLiteral("walk/c/report.png.icloud"));
    // A link to a folder is not entered; a link to a file counts as the file it points at.
    const QString elsewhere = fixture.file(fixture.base + QStringLiteral("/outside/x/report.png"));
    fixture.file(fixture.base + QStringLiteral("/outside/y/report.png"));
    QFile::link(fixture.base + QStringLiteral("/outside/y"), root + QStringLiteral("/linked-folder"));
    QDir().mkpath(root + QStringLiteral("/d"));
    QFile::link(elsewhere, root + QStringLiteral("/d/report.png"));
    // A FIFO or a device named like the token is no file: a viewer opening it would hang.
    fixture.folder(QStringLiteral("walk/e"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/e/report.png")).constData(), 0600), 0);
    fixture.folder(QStringLiteral("walk/f"));
    QFile::link(QStringLiteral("/dev/null"), root + QStringLiteral("/f/report.png"));
    const FileNameSearch search(fixture.places());
    EXPECT_FALSE(search.makeMatch(root + QStringLiteral("/e/report.png")));
    EXPECT_FALSE(search.makeMatch(root + QStringLiteral("/f/report.png")));
    EXPECT_FALSE(search.makeMatch(plain + QChar(0) + QStringLiteral(".txt")));

    FileNameSearch::WalkState state;
    search.searchDirectory(root, QStringLiteral("REPORT.png"), QString(), 12, 24, state);
    QStringList found = pathsOf(state.matches);
    found.sort();
    QStringList expected {plain, canonical(elsewhere)};
    expected.sort();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(state.matches.size(), 2); // the linked file is listed once
}

TEST(FileNameSearch, APartialPathMustEndTheFoundPath)
{
    FixtureHome fixture;
    const QString wanted = fixture.file(QStringLiteral("work/Shots/A.png"));
    fixture.file(QStringLiteral("work/other/a.png"));
    fixture.file(QStringLiteral("work/notshots/a.png"));
    const FileNameSearch search(fixture.places());
    EXPECT_EQ(pathsOf(search.deepFilesystemSearch(QStringLiteral("shots/a.png"), 24)), QStringList {wanted});
}

TEST(FileNameSearch, NewerFoldersAreWalkedFirst)
{
    FixtureHome fixture;
    const QString root = fixture.folder(QStringLiteral("walk"));
    fixture.file(QStringLiteral("walk/older/x.png"));
    const QString newer = fixture.file(QStringLiteral("walk/newer/x.png"));
    FixtureHome::setAge(root + QStringLiteral("/older"), 3600);
    FixtureHome::setAge(root + QStringLiteral("/newer"), 60);
    const FileNameSearch search(fixture.places());

    FileNameSearch::WalkState state;
    search.searchDirectory(root, QStringLiteral("x.png"), QString(), 12, 1, state);
    EXPECT_EQ(pathsOf(state.matches), QStringList {newer});
}

TEST(FileNameSearch, BudgetsEndAWalkQuietly)
{
    FixtureHome fixture;
    const QString root = fixture.folder(QStringLiteral("walk"));
    fixture.file(nested(root, 5) + QStringLiteral("/x.png"));

    FileNameSearch::Budgets fewFolders;
    fewFolders.deepMaxDirectories = 3; // root, d1, d2: the file lies in d5
    FileNameSearch::WalkState counted;
    FileNameSearch(fixture.places(), fewFolders)
        .searchDirectory(root, QStringLiteral("x.png"), QString(), 12, 24, counted);
    EXPECT_TRUE(counted.matches.isEmpty());
    EXPECT_EQ(counted.visitedDirectories, 3);

    // The time budget counts from the search's start, shared by every root.
    FileNameSearch::WalkState late;
    late.timer = WorkTimer::startedAgo(2);
    FileNameSearch(fixture.places()).searchDirectory(root, QStringLiteral("x.png"), QString(), 12, 24, late);
    EXPECT_TRUE(late.matches.isEmpty());
    EXPECT_EQ(late.visitedDirectories, 0);

    FileNameSearch::WalkState inTime;
    FileNameSearch(fixture.places()).searchDirectory(root, QStringLiteral("x.png"), QString(), 12, 24, inTime);
    EXPECT_EQ(inTime.matches.size(), 1);

    // It counts the time the walk worked: a second its thread spent without a processor (as on a busy machine) does
    // not use up a budget of one second.
    FileNameSearch::Budgets oneSecond;
    oneSecond.deepSeconds = 1;
    FileNameSearch::WalkState waited;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    FileNameSearch(fixture.places(), oneSecond).searchDirectory(root, QStringLiteral("x.png"), QString(), 12, 24, waited);
    EXPECT_EQ(waited.matches.size(), 1);
}

TEST(FileNameSearch, RootListsFollowTheCurrentPlaceAndTheUserFolders)
{
    FixtureHome fixture;
    const QString desktop = fixture.path(QStringLiteral("Desktop"));
    const QString documents = fixture.path(QStringLiteral("Documents"));
    const QString downloads = fixture.path(QStringLiteral("Downloads"));
    const QString work = fixture.folder(QStringLiteral("src/app/work"));

    EXPECT_EQ(FileNameSearch(fixture.places(work)).commonRoots(),
        (QStringList {work, fixture.path(QStringLiteral("src/app")), fixture.path(QStringLiteral("src")), fixture.home,
            desktop, documents, downloads}));
    EXPECT_EQ(
        FileNameSearch(fixture.places()).commonRoots(), (QStringList {fixture.home, desktop, documents, downloads}));
    // Outside the home folder only the place itself counts; a skipped name is dropped.
    const QString outside = fixture.base + QStringLiteral("/outside");
    EXPECT_EQ(FileNameSearch(fixture.places(outside)).commonRoots().first(), outside);
    EXPECT_EQ(FileNameSearch(fixture.places(fixture.folder(QStringLiteral("x/build")))).commonRoots().first(),
        fixture.path(QStringLiteral("x")));

    // The quick walk tries the user folders and their sub-folders before the home folder itself.
    const QString project = fixture.folder(QStringLiteral("Documents/project"));
    const QStringList quick = FileNameSearch(fixture.places()).quickSearchRoots();
    EXPECT_EQ(quick, (QStringList {desktop, documents, downloads, project, fixture.home}));

    const QString code = fixture.folder(QStringLiteral("Code"));
    const QStringList deep = FileNameSearch(fixture.places()).deepSearchRoots();
    EXPECT_EQ(deep, (QStringList {code, fixture.home, desktop, documents, downloads}));
}

TEST(FileNameSearch, PicturesAndMusicAreWalkedAfterEverythingElse)
{
    // Nested folders named so are skipped, but the user's own Pictures and Music are roots of their own, last:
    // a photo saved today is not in plocate's daily index yet.
    FixtureHome fixture;
    const QString pictures = fixture.folder(QStringLiteral("Pictures"));
    const QString music = fixture.folder(QStringLiteral("Music"));
    const FileNameSearch search(fixture.places());
    EXPECT_EQ(search.quickSearchRoots().mid(search.quickSearchRoots().size() - 3),
        (QStringList {fixture.home, pictures, music}));
    EXPECT_EQ(search.deepSearchRoots().mid(search.deepSearchRoots().size() - 2), (QStringList {pictures, music}));

    const QString photo = fixture.file(QStringLiteral("Pictures/Screenshots/harbour-sunset.png"));
    const QString track = fixture.file(QStringLiteral("Music/album/harbour-sunset.flac"));
    fixture.file(QStringLiteral("Documents/Pictures/harbour-sunset.png"));
    EXPECT_EQ(pathsOf(search.quickFilesystemMatches(QStringLiteral("harbour-sunset.png"), 24)), (QStringList {photo}));
    EXPECT_EQ(pathsOf(search.deepFilesystemSearch(QStringLiteral("harbour-sunset.flac"), 24)), (QStringList {track}));
}

TEST(FileNameSearch, LocalizedUserFoldersArePreferred)
{
    FixtureHome fixture;
    FileNameSearch::Places places = fixture.places();
    places.desktop = fixture.folder(QStringLiteral("Schreibtisch"));
    const QString onDesktop = fixture.file(QStringLiteral("Schreibtisch/plan.pdf"), 3600);
    const QString newer = fixture.file(QStringLiteral("misc/plan.pdf"));
    const FileNameSearch search(places);
    EXPECT_TRUE(search.isUnderPreferred(onDesktop));
    EXPECT_EQ(pathsOf(search.quickFilesystemMatches(QStringLiteral("plan.pdf"), 24)), (QStringList {onDesktop, newer}));
}

TEST(FileNameSearch, ShallowFoldersComeNewestFirstLevelByLevel)
{
    FixtureHome fixture;
    const QString root = fixture.folder(QStringLiteral("top"));
    fixture.folder(QStringLiteral("top/old/inner"), 7200);
    fixture.folder(QStringLiteral("top/new"), 60);
    fixture.folder(QStringLiteral("top/node_modules"));
    FixtureHome::setAge(root + QStringLiteral("/old"), 3600);
    const FileNameSearch search(fixture.places());
    EXPECT_EQ(search.shallowDirectories(root, 1, 200),
        (QStringList {root + QStringLiteral("/new"), root + QStringLiteral("/old")}));
    EXPECT_EQ(search.shallowDirectories(root, 2, 500),
        (QStringList {
            root + QStringLiteral("/new"), root + QStringLiteral("/old"), root + QStringLiteral("/old/inner")}));
    EXPECT_EQ(search.shallowDirectories(root, 2, 1), QStringList {root + QStringLiteral("/new")});
    EXPECT_TRUE(search.shallowDirectories(root, 0, 10).isEmpty());
}

TEST(FileNameSearch, Ranking)
{
    const QString home = QStringLiteral("/home/ann");
    const FileNameSearch search({home, home + QStringLiteral("/Desktop"), home + QStringLiteral("/Documents"),
        home + QStringLiteral("/Downloads"), QStringLiteral("/"), {}});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto match = [&](const QString &path, std::optional<int> ageSeconds) {
        return Match {
            QUrl::fromLocalFile(path), ageSeconds ? now.addSecs(-*ageSeconds) : QDateTime(), search.isInHome(path)};
    };
    struct Row {
        const char *name;
        QList<Match> incoming;
        QStringList expected;
    };
    const Row rows[] = {
        {"a preferred folder beats a newer file elsewhere at home",
            {match(QStringLiteral("/home/ann/misc/a.png"), 10), match(QStringLiteral("/home/ann/Desktop/a.png"), 900)},
            {QStringLiteral("/home/ann/Desktop/a.png"), QStringLiteral("/home/ann/misc/a.png")}},
        {"home beats a newer file outside it",
            {match(QStringLiteral("/srv/a.png"), 10), match(QStringLiteral("/home/ann/misc/a.png"), 900)},
            {QStringLiteral("/home/ann/misc/a.png"), QStringLiteral("/srv/a.png")}},
        {"a dated file beats an undated one",
            {match(QStringLiteral("/home/ann/a.png"), std::nullopt), match(QStringLiteral("/home/ann/x/y/a.png"), 900)},
            {QStringLiteral("/home/ann/x/y/a.png"), QStringLiteral("/home/ann/a.png")}},
        {"the newer of two dated files first",
            {match(QStringLiteral("/home/ann/old.png"), 900), match(QStringLiteral("/home/ann/new.png"), 10)},
            {QStringLiteral("/home/ann/new.png"), QStringLiteral("/home/ann/old.png")}},
        {"the shorter of two undated paths first",
            {match(QStringLiteral("/home/ann/long/a.png"), std::nullopt),
                match(QStringLiteral("/home/ann/a.png"), std::nullopt)},
            {QStringLiteral("/home/ann/a.png"), QStringLiteral("/home/ann/long/a.png")}},
        {"equals keep their order of arrival",
            {match(QStringLiteral("/home/ann/b.png"), std::nullopt),
                match(QStringLiteral("/home/ann/a.png"), std::nullopt)},
            {QStringLiteral("/home/ann/b.png"), QStringLiteral("/home/ann/a.png")}},
        {"a Desktop folder elsewhere and the Desktop folder itself do not count",
            {match(QStringLiteral("/home/ann/x/Desktop/a.png"), 10), match(QStringLiteral("/home/ann/Desktop"), 20),
                match(QStringLiteral("/home/ann/Downloads/a.png"), 900)},
            {QStringLiteral("/home/ann/Downloads/a.png"), QStringLiteral("/home/ann/x/Desktop/a.png"),
                QStringLiteral("/home/ann/Desktop")}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(pathsOf(search.sortedMatches(row.incoming, 24)), row.expected) << row.name;

    QList<Match> thirty;
    for (int i = 0; i < 30; ++i)
        thirty.append(match(QStringLiteral("/home/ann/f%1.png").arg(i), i));
    const QList<Match> best = search.sortedMatches(thirty, 24);
    ASSERT_EQ(best.size(), 24);
    EXPECT_EQ(FileNameSearch::pathOf(best.first()), QStringLiteral("/home/ann/f0.png"));
    EXPECT_EQ(FileNameSearch::pathOf(best.last()), QStringLiteral("/home/ann/f23.png"));

    // The same file twice is listed once, as it first arrived.
    const QList<Match> twice {match(QStringLiteral("/home/ann/a.png"), 5), match(QStringLiteral("/home/ann/a.png"), 1)};
    EXPECT_EQ(search.deduplicateAndSort(twice, 24).size(), 1);
}

TEST(FileNameSearch, BlockedPlacesAreNeverMatches)
{
    FixtureHome fixture;
    const FileNameSearch search(fixture.places());
    for (const char *relative :
        {".local/share/Trash/files/a.png", "x/.Trash/a.png", "repo/.git/a.png", "b/a.png.icloud"}) {
        const QString path = fixture.file(QString::fromLatin1(relative));
        EXPECT_FALSE(search.makeMatch(path).has_value()) << relative;
    }
    fixture.folder(QStringLiteral("x/y"));
    const QString fine = fixture.file(QStringLiteral("x/a.png"));
    const std::optional<Match> match = search.makeMatch(fixture.path(QStringLiteral("x/y/../a.png")));
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(FileNameSearch::pathOf(*match), canonical(fine));
    EXPECT_TRUE(match->isInUserHome);
    EXPECT_TRUE(match->lastModified.isValid());
    EXPECT_FALSE(search.makeMatch(fixture.path(QStringLiteral("gone.png"))).has_value());
}
