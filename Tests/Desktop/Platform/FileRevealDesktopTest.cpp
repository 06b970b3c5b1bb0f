#include "Platform/FileReveal.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QUrl>

// A file manager on the harness's session bus that records what it was asked to show.
namespace {

class RecordingFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};

} // namespace

TEST(FileReveal, AsksTheFileManagerToShowTheExistingFilesSelected)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    RecordingFileManager manager;
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));

    const QString launcher = TestEnvironment::writeFile(TestEnvironment::home() + "/Reveal/run me.desktop",
                                                        "[Desktop Entry]\nExec=false\n");
    FileReveal::reveal({launcher, TestEnvironment::home() + "/Reveal/missing.png"});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown.first(), QStringList{QString::fromUtf8(QUrl::fromLocalFile(launcher).toEncoded())});

    FileReveal::reveal({TestEnvironment::home() + "/Reveal/missing.png"});
    TestEnvironment::waitFor([] { return false; }, 300);
    EXPECT_EQ(manager.shown.size(), 1);

    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
}

TEST(FileReveal, FallsBackToTheFolderNeverTheFile)
{
    const QString launcher = TestEnvironment::writeFile(TestEnvironment::home() + "/Fallback/a.desktop", "x");
    const QString folder = TestEnvironment::home() + "/Fallback/Inner";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(FileReveal::fallbackFolder({launcher}), TestEnvironment::home() + "/Fallback");
    EXPECT_EQ(FileReveal::fallbackFolder({folder}), TestEnvironment::home() + "/Fallback");
    EXPECT_EQ(FileReveal::fallbackFolder({TestEnvironment::home() + "/nothing", launcher}),
              TestEnvironment::home() + "/Fallback");
    EXPECT_TRUE(FileReveal::fallbackFolder({TestEnvironment::home() + "/nothing"}).isEmpty());
}

#include "FileRevealDesktopTest.moc"
