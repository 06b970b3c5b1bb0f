#include "Platform/Autostart.h"
#include "Platform/CheckedWrite.h"

#include "Support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(Autostart, WritesAQuotedEntryAndRemovesIt)
{
    const QString path = Autostart::filePath();
    EXPECT_EQ(path, qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/tobrel.desktop"));
    ASSERT_TRUE(Autostart::setEnabled(true, QStringLiteral("/opt/my apps/to\"brel$1")));
    EXPECT_TRUE(Autostart::isEnabled());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Exec=\"/opt/my apps/to\\\\\"brel\\\\$1\"\n"));
    EXPECT_EQ(QFileInfo(path).permissions() & QFile::WriteOther, 0);
    ASSERT_TRUE(Autostart::setEnabled(false));
    EXPECT_FALSE(QFileInfo::exists(path));
    // Already off is a success.
    EXPECT_TRUE(Autostart::setEnabled(false));
}

TEST(CheckedWrite, ReplacesRegularFilesAndRefusesLinks)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("checked-write"));
    const QString target = TestEnvironment::writeFile(folder + QStringLiteral("/target"), "kept");
    const QString link = folder + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(CheckedWrite::write(link, "replaced"));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");

    const QString plain = folder + QStringLiteral("/plain");
    EXPECT_TRUE(CheckedWrite::write(plain, "one"));
    EXPECT_TRUE(CheckedWrite::write(plain, "two"));
    QFile written(plain);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "two");
    EXPECT_EQ(QFileInfo(plain).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}
