#include "Platform/SafeFile.h"

#include "Support/FullDisk.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int modeOf(const QString &path)
{
    struct stat info { };
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What a hostile or careless environment plants where a file of ours should be.
enum class Planted { LinkToFile, DanglingLink, LinkToDevZero, Fifo, Folder };

struct PlantedCase {
    const char *name;
    Planted kind;
};

const PlantedCase kPlanted[] = {
    {"link to a file", Planted::LinkToFile},
    {"dangling link", Planted::DanglingLink},
    {"link to /dev/zero", Planted::LinkToDevZero},
    {"fifo", Planted::Fifo},
    {"folder", Planted::Folder},
};

// Plants `kind` at `path`; a link's target lives in `folder` and is returned (empty when none).
QString plant(Planted kind, const QString &path, const QString &folder)
{
    const QString target = folder + QStringLiteral("/target.txt");
    switch (kind) {
    case Planted::LinkToFile:
        TestEnvironment::writeFile(target, "the user's own file");
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        QFile::link(target, path);
        return target;
    case Planted::DanglingLink:
        QFile::link(target, path);
        return target;
    case Planted::LinkToDevZero:
        QFile::link(QStringLiteral("/dev/zero"), path);
        return {};
    case Planted::Fifo:
        mkfifo(QFile::encodeName(path).constData(), 0600);
        return {};
    case Planted::Folder:
        QDir().mkpath(path);
        return {};
    }
    return {};
}

} // namespace

TEST(SafeFile, WritesTheWholeFileWithItsModeAndLeavesNothingBehind)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("safe-write"));
    const QString path = folder + QStringLiteral("/state.json");
    const mode_t previous = umask(077);
    EXPECT_TRUE(SafeFile::write(path, "first", 0640));
    umask(previous);
    EXPECT_EQ(contents(path), "first");
    EXPECT_EQ(modeOf(path), 0640);

    const QByteArray large(3 * 1024 * 1024, 'z');
    EXPECT_TRUE(SafeFile::write(path, large));
    EXPECT_EQ(contents(path), large);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(entries(folder), QStringList {QStringLiteral("state.json")});

    const SafeFile::Result missingFolder = SafeFile::write(folder + QStringLiteral("/none/state.json"), "x");
    EXPECT_FALSE(missingFolder);
    EXPECT_TRUE(missingFolder.error.contains(QStringLiteral("could not create"))) << missingFolder.error.toStdString();
}

// A process killed while it saves (kill -9, at any moment of the write) leaves the old file or the new one, whole, and
// nothing else beside it once the file is written again (a kill in the moment between naming the new file and the
// rename leaves it named; the next write removes it).
TEST(SafeFile, AWriteKilledAtAnyMomentLeavesTheFileWholeAndNothingBeside)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("safe-killed"));
    const QString path = folder + QStringLiteral("/save.txt");
    const QByteArray first(8 * 1024 * 1024, 'a');
    const QByteArray second(8 * 1024 * 1024, 'b');
    ASSERT_TRUE(SafeFile::write(path, first));
    for (int round = 0; round < 8; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                SafeFile::write(path, i % 2 ? first : second);
        }
        usleep(useconds_t(20000 + 23000 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const QByteArray saved = contents(path);
        EXPECT_TRUE(saved == first || saved == second) << "round " << round << ": " << saved.size() << " bytes";
        const QStringList left = entries(folder);
        EXPECT_LE(left.size(), 2) << "round " << round << ": " << left.join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(SafeFile::write(path, saved));
        EXPECT_EQ(entries(folder), QStringList {QStringLiteral("save.txt")}) << "round " << round;
    }

    // Only a copy whose writer is gone is removed: a live writer's (the parent's here) and anything else stay.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    ::waitpid(gone, nullptr, 0);
    const QString left = QStringLiteral(".save.txt.%1.AbC123").arg(gone);
    const QString live = QStringLiteral(".save.txt.%1.XyZ789").arg(getppid());
    const QString other = QStringLiteral(".save.txt.notes");
    for (const QString &name : {left, live, other})
        TestEnvironment::writeFile(folder + QLatin1Char('/') + name, "x");
    ASSERT_TRUE(SafeFile::write(path, first));
    QStringList expected {other, live, QStringLiteral("save.txt")};
    QStringList found = entries(folder);
    expected.sort();
    found.sort();
    EXPECT_EQ(found.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
}

TEST(SafeFile, NamesUpToTheLongestLegalOneAreWritten)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("safe-long-names"));
    struct Row {
        const char *name;
        QString fileName;
    };
    const Row rows[] = {
        {"247 bytes", QString(243, u'a') + QStringLiteral(".txt")},
        {"248 bytes", QString(244, u'b') + QStringLiteral(".txt")},
        {"255 bytes", QString(251, u'c') + QStringLiteral(".txt")},
        {"255 bytes of three-byte characters", QString(85, QChar(0x56FE))},
        {"254 bytes ending in a cut character", QString(4, u'd') + QString(83, QChar(0x56FE)) + QStringLiteral(".x")},
    };
    for (const Row &row : rows) {
        const QString path = folder + QLatin1Char('/') + row.fileName;
        ASSERT_LE(QFile::encodeName(row.fileName).size(), 255) << row.name;
        const SafeFile::Result written = SafeFile::write(path, "saved");
        EXPECT_TRUE(written) << row.name << ": " << written.error.toStdString();
        EXPECT_EQ(contents(path), "saved") << row.name;
        EXPECT_TRUE(SafeFile::write(path, "again")) << row.name;
        EXPECT_EQ(contents(path), "again") << row.name;
    }
    EXPECT_EQ(entries(folder).size(), qsizetype(std::size(rows))) << "no new file left behind";
}

TEST(SafeFile, AFullDiskKeepsTheOldFileAndReportsIt)
{
    FullDisk disk(TestEnvironment::makeFolder(QStringLiteral("full-disk")) + QStringLiteral("/mnt"));
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString path = disk.path() + QStringLiteral("/state.json");
    ASSERT_TRUE(SafeFile::write(path, "[\"the good records\"]"));
    disk.fill();

    // A small body is the case a buffered writer misses: it meets the full disk only when it is flushed.
    for (const QByteArray &body : {QByteArray("[]"), QByteArray(40000, 'y')}) {
        const SafeFile::Result result = SafeFile::write(path, body);
        EXPECT_FALSE(result) << body.size();
        EXPECT_TRUE(result.error.contains(QString::fromLocal8Bit(strerror(ENOSPC)))) << result.error.toStdString();
        EXPECT_EQ(contents(path), "[\"the good records\"]");
        EXPECT_EQ(entries(disk.path()), (QStringList {QStringLiteral(".filler"), QStringLiteral("state.json")}));
    }
    EXPECT_FALSE(SafeFile::append(path, QByteArray(8192, 'a')));

    disk.drain();
    EXPECT_TRUE(SafeFile::write(path, "[]"));
    EXPECT_EQ(contents(path), "[]");
}

TEST(SafeFile, NeverFollowsALinkNorOpensAnythingButARegularFile)
{
    for (const PlantedCase &row : kPlanted) {
        const QString folder = TestEnvironment::makeFolder(QStringLiteral("planted-") + QString::number(int(row.kind)));
        const QString path = folder + QStringLiteral("/store.json");
        const QString target = plant(row.kind, path, folder);
        const QByteArray targetBefore = target.isEmpty() ? QByteArray() : contents(target);
        const int targetMode = target.isEmpty() ? -1 : modeOf(target);

        // Each of these returns at once: no blocking open of the FIFO, no endless read of /dev/zero.
        const SafeFile::ReadResult read = SafeFile::read(path, 1024 * 1024);
        EXPECT_EQ(read.status, SafeFile::ReadResult::Status::NotRegularFile) << row.name;
        EXPECT_FALSE(read.error.isEmpty()) << row.name;
        EXPECT_FALSE(SafeFile::write(path, "written")) << row.name;
        EXPECT_FALSE(SafeFile::append(path, "appended")) << row.name;

        if (!target.isEmpty()) {
            EXPECT_EQ(contents(target), targetBefore) << row.name; // "<missing>" stays missing for a dangling link
            EXPECT_EQ(modeOf(target), targetMode) << row.name;
        }

        // Moving aside moves the entry itself; a link's target keeps its place, content and mode.
        EXPECT_TRUE(SafeFile::moveAside(path)) << row.name;
        EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << row.name;
        if (!target.isEmpty()) {
            EXPECT_TRUE(QFileInfo(path + QStringLiteral(".corrupt")).isSymLink()) << row.name;
            EXPECT_EQ(contents(target), targetBefore) << row.name;
            EXPECT_EQ(modeOf(target), targetMode) << row.name;
        }
        EXPECT_TRUE(SafeFile::write(path, "fresh")) << row.name;
        EXPECT_EQ(contents(path), "fresh") << row.name;
    }
}

TEST(SafeFile, ReadsOnlyUpToItsLimit)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("safe-read"));
    EXPECT_EQ(SafeFile::read(folder + QStringLiteral("/none.json"), 10).status, SafeFile::ReadResult::Status::Missing);

    const QString small = TestEnvironment::writeFile(folder + QStringLiteral("/small.json"), "0123456789");
    const SafeFile::ReadResult exact = SafeFile::read(small, 10);
    EXPECT_TRUE(exact.isOk());
    EXPECT_EQ(exact.data, "0123456789");
    EXPECT_EQ(SafeFile::read(small, 9).status, SafeFile::ReadResult::Status::TooLarge);

    // A sparse file of 1 GiB costs no disk and must cost no memory either.
    const QString huge = folder + QStringLiteral("/huge.json");
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(1) << 30));
    file.close();
    EXPECT_EQ(SafeFile::read(huge, 64 * 1024 * 1024).status, SafeFile::ReadResult::Status::TooLarge);
}

TEST(SafeFile, AppendMakesAPrivateFileAndAddsToIt)
{
    const QString path = TestEnvironment::makeFolder(QStringLiteral("safe-append")) + QStringLiteral("/app.log");
    EXPECT_TRUE(SafeFile::append(path, {}));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_TRUE(SafeFile::append(path, "one\n"));
    EXPECT_TRUE(SafeFile::append(path, "two\n"));
    EXPECT_EQ(contents(path), "one\ntwo\n");
}

TEST(SafeFile, MovingAsideKeepsAFewNumberedCopiesNewestFirst)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("aside-copies"));
    const QString path = folder + QStringLiteral("/history.json");
    for (int round = 1; round <= 4; ++round) {
        TestEnvironment::writeFile(path, "bad " + QByteArray::number(round));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        ASSERT_TRUE(SafeFile::moveAside(path, 3)) << round;
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(contents(SafeFile::asideName(path, 0)), "bad 4");
    EXPECT_EQ(contents(SafeFile::asideName(path, 1)), "bad 3");
    EXPECT_EQ(contents(SafeFile::asideName(path, 2)), "bad 2");
    EXPECT_EQ(SafeFile::asideName(path, 2), path + QStringLiteral(".corrupt.2"));
    EXPECT_EQ(entries(folder).size(), 3); // the first one was dropped
    EXPECT_EQ(modeOf(SafeFile::asideName(path, 0)), 0600);
    EXPECT_FALSE(SafeFile::moveAside(path)); // nothing there
}
