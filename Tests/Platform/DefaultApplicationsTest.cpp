#include "Platform/DefaultApplications.h"
#include "Support/TestEnvironment.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

const QString kEntry = QStringLiteral("tobrel-default-test.desktop");

QString configFile(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + name;
}

QString read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(DefaultApplications, GroupsFollowTheDesktopEntry)
{
    const QList<QStringList> groups = DefaultApplications::registrationGroups(
        {"image/png", "image/jpeg", "video/mp4", "video/webm", "video/ogg", "x-scheme-handler/tobrel"});
    EXPECT_EQ(groups, (QList<QStringList>{{"image/png", "image/jpeg"}, {"video/mp4", "video/ogg"}, {"video/webm"}}));
}

// The registration is read back: it counts only when the desktop names our entry for every type.
TEST(DefaultApplications, CountsOnlyWhatTheDesktopReadsBack)
{
    qunsetenv("XDG_CURRENT_DESKTOP");
    using Failure = DefaultApplications::Failure;
    EXPECT_EQ(DefaultApplications::makeDefault(kEntry), (Failure{Failure::Kind::notInstalled, kEntry, QString()}));

    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    TestEnvironment::writeFile(applications + QLatin1Char('/') + kEntry,
                               "[Desktop Entry]\nType=Application\nName=Test\nExec=/bin/true %U\n"
                               "MimeType=image/png;image/jpeg;video/mp4;video/webm;x-scheme-handler/tobrel;\n");
    TestEnvironment::writeFile(configFile(QStringLiteral("mimeapps.list")),
                               "[Default Applications]\ntext/plain=other-editor.desktop\n");
    EXPECT_FALSE(DefaultApplications::isDefaultImageViewer(kEntry));
    EXPECT_EQ(DefaultApplications::makeDefault(kEntry), std::nullopt);
    for (const char *type : {"image/png", "image/jpeg", "video/mp4", "video/webm"})
        EXPECT_EQ(DefaultApplications::defaultFor(QString::fromUtf8(type)), kEntry) << type;
    EXPECT_TRUE(DefaultApplications::isDefaultImageViewer(kEntry));
    EXPECT_TRUE(read(configFile(QStringLiteral("mimeapps.list"))).contains(QStringLiteral("text/plain=other-editor.desktop")));

    // A desktop-specific list that names another installed viewer overrides the user's: reported as failed.
    TestEnvironment::writeFile(applications + QStringLiteral("/other-viewer.desktop"),
                               "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %U\nMimeType=image/png;\n");
    qputenv("XDG_CURRENT_DESKTOP", "X-Tobrel-Test");
    TestEnvironment::writeFile(configFile(QStringLiteral("x-tobrel-test-mimeapps.list")),
                               "[Default Applications]\nimage/png=other-viewer.desktop\n");
    EXPECT_EQ(DefaultApplications::makeDefault(kEntry),
              (Failure{Failure::Kind::overridden, QStringLiteral("image/png"), QStringLiteral("other-viewer.desktop")}));
    qunsetenv("XDG_CURRENT_DESKTOP");
}
