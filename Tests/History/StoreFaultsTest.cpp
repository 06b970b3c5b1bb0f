#include "Core/Logger.h"
#include "Detection/FilenameCache.h"
#include "History/HistoryManager.h"
#include "Platform/SafeFile.h"
#include "Support/FullDisk.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <functional>
#include <memory>

#include <sys/stat.h>

// The history and the name cache under the faults a disk and a careless or hostile environment bring.
namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString appLog()
{
    Logger::shared().flush();
    return QString::fromUtf8(contents(Logger::shared().logFilePath()));
}

int modeOf(const QString &path)
{
    struct stat info { };
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// One store, opened on a file, changed once and waited for.
struct Store {
    const char *name;
    const char *logPrefix;
    std::function<std::shared_ptr<void>(const QString &path, int change)> openAndChange;
};

const Store kStores[] = {
    {"history", "HistoryManager: history.json",
        [](const QString &path, int change) {
            auto manager = std::make_shared<HistoryManager>(path);
            manager->record(QString(),
                {DetectedPath(DetectedPath::Kind::localImage,
                    QUrl::fromLocalFile(QStringLiteral("/home/ann/%1.png").arg(change)))});
            manager->waitUntilSaved();
            return std::shared_ptr<void>(manager);
        }},
    {"name cache", "FilenameCache: filename-cache.json",
        [](const QString &path, int change) {
            auto cache = std::make_shared<FilenameCache>(path);
            cache->store(QStringLiteral("token%1").arg(change), QUrl::fromLocalFile(QStringLiteral("/home/ann/a.png")));
            cache->waitUntilSaved();
            return std::shared_ptr<void>(cache);
        }},
};

QString fileName(const Store &store)
{
    return QString::fromLatin1(store.logPrefix).section(QLatin1Char(' '), 1);
}

} // namespace

TEST(StoreFaults, AFullDiskKeepsEachStoreAndTheFailureIsInTheLog)
{
    FullDisk disk(TestEnvironment::makeFolder(QStringLiteral("stores-full")) + QStringLiteral("/mnt"));
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    for (const Store &store : kStores) {
        const QString path = disk.path() + QStringLiteral("/Tobrel/") + fileName(store);
        store.openAndChange(path, 1);
        const QByteArray good = contents(path);
        ASSERT_TRUE(good.contains("1")) << store.name;
        disk.fill();
        store.openAndChange(path, 2);
        EXPECT_EQ(contents(path), good) << store.name;
        const QString log = appLog();
        EXPECT_TRUE(log.contains(QString::fromLatin1(store.logPrefix) + QStringLiteral(" could not be saved: ")))
            << store.name;
        EXPECT_TRUE(log.contains(QString::fromLocal8Bit(strerror(ENOSPC)))) << store.name;
        disk.drain();
    }
}

TEST(StoreFaults, APlantedLinkIsMovedAsideAndItsTargetNeverTouched)
{
    for (const Store &store : kStores) {
        const QString folder = TestEnvironment::makeFolder(QStringLiteral("stores-link"));
        const QString target = TestEnvironment::writeFile(folder + QStringLiteral("/elsewhere.json"), "[]");
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        QDir().mkpath(folder + QStringLiteral("/Tobrel"));
        const QString path = folder + QStringLiteral("/Tobrel/") + fileName(store);
        ASSERT_TRUE(QFile::link(target, path)) << store.name;

        store.openAndChange(path, 1);
        EXPECT_EQ(contents(target), "[]") << store.name;
        EXPECT_EQ(modeOf(target), 0604) << store.name;
        EXPECT_TRUE(QFileInfo(path + QStringLiteral(".corrupt")).isSymLink()) << store.name;
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << store.name;
        EXPECT_EQ(modeOf(path), 0600) << store.name;
        EXPECT_TRUE(
            appLog().contains(QString::fromLatin1(store.logPrefix) + QStringLiteral(" is a symbolic link; kept aside")))
            << store.name;
    }
}

TEST(StoreFaults, EachBadHistoryIsKeptNotJustTheLatest)
{
    const QString path
        = TestEnvironment::makeFolder(QStringLiteral("history-asides")) + QStringLiteral("/history.json");
    for (const char *bad : {"[{\"earlier\": \"records\"}]", "[\"later\"", "{}"}) {
        TestEnvironment::writeFile(path, bad);
        HistoryManager manager(path);
        EXPECT_TRUE(manager.records().isEmpty());
    }
    EXPECT_EQ(contents(SafeFile::asideName(path, 0)), "{}");
    EXPECT_EQ(contents(SafeFile::asideName(path, 1)), "[\"later\"");
    EXPECT_EQ(contents(SafeFile::asideName(path, 2)), "[{\"earlier\": \"records\"}]");
}
