#include "FakeImageSource.h"
#include "IgnoredInspectActions.h"

#include "Inspect/ImageInspectWindow.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

// On a real X desktop: Ctrl+R turns the image, Ctrl+C copies it, and another program reading the clipboard's
// "image/png" gets the turned picture.
TEST(ImageToolsDesktop, anotherProgramPastesTheTurnedImage)
{
    auto state = std::make_shared<FakeImageSource::State>();
    ImageInspectWindow window(std::make_unique<FakeImageSource>(state), ignoredInspectActions());
    const QUrl url = QUrl::fromLocalFile(TestEnvironment::makeFolder(QStringLiteral("desktop-copy")) + QStringLiteral("/a.png"));
    window.show({MediaInfo(url, true, MediaInfo::Kind::image)}, {std::nullopt}, 0, std::nullopt);
    QImage picture(60, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 30; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0)); // the top-left quarter is red
    ASSERT_TRUE(state->complete(FakeImageSource::Kind::full, url, picture));
    window.QWidget::show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+r")});
    TestEnvironment::waitFor([&] { return window.primaryViewport()->rotationQuarters() == 1; }, 3000);
    ASSERT_EQ(window.primaryViewport()->rotationQuarters(), 1);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+c")});
    TestEnvironment::waitFor([] { return false; }, 500);

    // This process owns the clipboard: keep its event loop turning while xclip asks for the bytes.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                          QStringLiteral("image/png"), QStringLiteral("-o")});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    QImage pasted;
    ASSERT_TRUE(pasted.loadFromData(xclip.readAllStandardOutput(), "png"));
    EXPECT_EQ(pasted.size(), QSize(30, 60));
    EXPECT_EQ(qRed(pasted.pixel(25, 5)), 255) << "the red top-left quarter is at the top right";
    EXPECT_EQ(qBlue(pasted.pixel(5, 55)), 255);
}
