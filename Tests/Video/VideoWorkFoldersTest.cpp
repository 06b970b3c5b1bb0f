#include "Video/VideoWorkFolders.h"

#include "Platform/StandardPaths.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

TEST(VideoWorkFoldersTest, NewFoldersArePrivateAndOnlyOurLeftoversAreCleared)
{
    const QString path = VideoWorkFolders::newFolderPath(VideoWorkFolders::streamPrefix);
    const QString root = StandardPaths::largeTemporaryFolder();
    EXPECT_EQ(QFileInfo(path).path(), root);
    EXPECT_FALSE(path.contains(qEnvironmentVariable("XDG_RUNTIME_DIR", QStringLiteral("/nonexistent"))));
    ASSERT_TRUE(VideoWorkFolders::create(path));
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);

    // What a crashed run left: its three kinds go, anything else in the folder stays.
    for (const char *name : {"TobrelWebM-OLD", "TobrelWebMStream-OLD", "TobrelWebMFallback-OLD", "SomeoneElse"})
        TestEnvironment::writeFile(QDir(root).filePath(QString::fromLatin1(name) + QStringLiteral("/data")), "x");
    VideoWorkFolders::removeLeftovers(root);
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({QStringLiteral("SomeoneElse")}));
}
