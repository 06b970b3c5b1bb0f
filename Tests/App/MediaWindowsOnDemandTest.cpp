#include "App/MediaWindowsModule.h"
#include "ControllerFixture.h"

#include "Media/ImageLoader.h"
#include "Platform/NotificationCenter.h"

#include <QProcess>

namespace {

QString file(const QString &relative)
{
    return TestEnvironment::writeFile(TestEnvironment::home() + QLatin1Char('/') + relative, "fixture");
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A controller whose preview panel is made at its first use, as the program's is.
class PanelOnFirstUseTest : public ControllerTest {
protected:
    void SetUp() override
    {
        windows.previewPanelOnFirstUse = true;
        ControllerTest::SetUp();
    }
};

} // namespace

TEST_F(PanelOnFirstUseTest, ThePanelIsMadeAtTheFirstPressAndWiredAsAtLaunch)
{
    EXPECT_EQ(windows.previewPanel, nullptr);
    const QString one = file(QStringLiteral("docs/one.md"));
    const QString two = file(QStringLiteral("docs/two.txt"));
    select(one + QLatin1Char(' ') + two);
    press();
    ASSERT_TRUE(settle([&] { return windows.previewPanel && panel().showCount == 1; }));
    EXPECT_EQ(panel().shown.size(), 2);
    ASSERT_TRUE(settle([&] { return !road().isLoadingImage(); }));

    ASSERT_TRUE(panel().onInspectImages);
    const MediaInfo image(QUrl::fromLocalFile(file(QStringLiteral("pics/a.png"))), true, MediaInfo::Kind::image);
    panel().onInspectImages(QList<MediaInfo>{image}, QList<std::optional<LoadedMedia>>{std::nullopt}, 0);
    EXPECT_EQ(windows.inspectors.size(), 1);
    ASSERT_TRUE(panel().onDismiss);
    const quint64 request = road().activeRequestID();
    panel().onDismiss();
    EXPECT_NE(road().activeRequestID(), request);
}

// Making the panel loads the media windows, which holds the main thread for a while: the press must not do it
// before its selection has been read (the read would time out), and a press that reads nothing never does.
TEST_F(PanelOnFirstUseTest, APressMakesNoPanelBeforeItsSelectionIsRead)
{
    selectNothing();
    NotificationCenter::defaultCenter().post(KeyboardMonitor::previewModeDidActivate);
    EXPECT_FALSE(settle([&] { return windows.previewPanel != nullptr; }, 500));
    NotificationCenter::defaultCenter().post(KeyboardMonitor::previewModeDidDeactivate);
}

TEST(MediaWindowsModule, WithoutTheModuleTheMediaWindowsAreMissingAndNothingIsLoadedByAsking)
{
    WindowFactory windows;
    MediaWindowsModule::addOnDemand(windows);
    EXPECT_TRUE(windows.previewPanelOnFirstUse);
    // Asking whether the content panel exists does not load anything.
    EXPECT_EQ(windows.contentPanel(false), nullptr);
    EXPECT_FALSE(MediaWindowsModule::isLoaded());

    // The test program has no module beside it: every media window is missing, and that is said once.
    EXPECT_EQ(windows.imageInspector(std::make_shared<ImageLoader>()), nullptr);
    EXPECT_EQ(windows.previewPanel(), nullptr);
    EXPECT_EQ(windows.contentPanel(true), nullptr);
    EXPECT_EQ(windows.signInPanel(), nullptr);
    EXPECT_FALSE(MediaWindowsModule::isLoaded());
    Logger::shared().flush();
    QFile log(Logger::shared().logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("the media windows cannot be loaded")), 1);
}

// A launch maps neither WebEngine nor the media libraries (GStreamer and libheif with its codecs among them): the
// program does not link them, its module does.
TEST(MediaWindowsModule, TheProgramLeavesTheMediaLibrariesToItsModule)
{
    const QString needed = run(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(TOBREL_BINARY_DIR "/tobrel")});
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Widgets")));
    for (const char *library : {"libQt6WebEngine", "libQt6Quick", "libQt6Multimedia", "libQt6Pdf", "libtesseract",
                                "libwebp", "libgif", "libGL", "libheif", "libgst"})
        EXPECT_FALSE(needed.contains(QLatin1String(library))) << library;

    const QString module = QStringLiteral(TOBREL_BINARY_DIR "/tobrel-media.so");
    EXPECT_TRUE(run(QStringLiteral("readelf"), {QStringLiteral("-d"), module}).contains(QStringLiteral("libQt6WebEngineCore")));
    EXPECT_TRUE(run(QStringLiteral("readelf"), {QStringLiteral("--dyn-syms"), QStringLiteral("-W"), module})
                    .contains(QLatin1String(MediaWindowsModule::entryPoint)));
    // The module's references to the settings, the log and the rest bind to the program's own copies.
    EXPECT_TRUE(run(QStringLiteral("readelf"), {QStringLiteral("--dyn-syms"), QStringLiteral("-W"),
                                                 QStringLiteral(TOBREL_BINARY_DIR "/tobrel")})
                    .contains(QStringLiteral("_ZN11Preferences6sharedEv")));
}
