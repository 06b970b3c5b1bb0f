#include "Platform/Autostart.h"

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
