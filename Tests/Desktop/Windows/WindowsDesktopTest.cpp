#include "DesktopTools.h"

#include "App/KeyboardMonitor.h"
#include "Core/ModifierFlags.h"
#include "Core/Preferences.h"
#include "History/HistoryManager.h"
#include "Media/ImageLoader.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Support/TestEnvironment.h"
#include "Windows/HomeFolderStrip.h"
#include "Windows/HomeWindow.h"
#include "Windows/PreferencesWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using DesktopTools::run;

namespace {

bool xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments).has_value();
}

void clickAt(QWidget *widget)
{
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

// A picture of the screen around the window, kept with the build for looking at later.
void screenshot(QWidget *window, const QString &name)
{
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR) + QStringLiteral("/windows-desktop");
    QDir().mkpath(folder);
    const QRect frame = window->frameGeometry();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Puts the bytes on the clipboard; xclip goes to the background by itself to serve them until another owner
// takes the clipboard.
bool xclip(const QStringList &arguments, const QByteArray &input)
{
    static int counter = 0;
    const QString file = TestEnvironment::writeFile(
        TestEnvironment::makeFolder(QStringLiteral("xclip")) + QStringLiteral("/input-%1").arg(++counter), input);
    return run(QStringLiteral("xclip"), arguments + QStringList {QStringLiteral("-i"), file}).has_value();
}

} // namespace

TEST(WindowsDesktop, RecordedShortcutsDriveTheHotkeyMonitor)
{
    Preferences &preferences = Preferences::shared();
    preferences.setPeekEnabled(true);
    preferences.setActivationMode(Preferences::ActivationMode::custom);
    PreferencesWindow window(preferences, [] {});
    ASSERT_TRUE(DesktopTools::showActive(window));
    ShortcutRecorderField *field = window.shortcutRow()->shortcutField();
    QTest::qWait(300);
    screenshot(&window, QStringLiteral("preferences-before-recording"));

    // Ctrl+Alt+K.
    clickAt(field);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return field->isRecording(); }));
    xdotool({"keydown", "ctrl", "keydown", "alt", "keydown", "k"});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !field->isRecording(); }));
    xdotool({"keyup", "k", "keyup", "alt", "keyup", "ctrl"});
    EXPECT_EQ(preferences.customHotkeyModifiers(), ModifierFlag::control | ModifierFlag::option);
    EXPECT_EQ(preferences.customHotkeyKeyCode(), 40);
    QTest::qWait(200);
    screenshot(&window, QStringLiteral("recorded-ctrl-alt-k"));

    KeyboardMonitor monitor;
    ASSERT_TRUE(monitor.startMonitoring());
    int activations = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(KeyboardMonitor::previewModeDidActivate, &observer,
                                                    [&activations](const Notification &) { ++activations; });
    xdotool({"keydown", "ctrl", "keydown", "alt", "keydown", "k"});
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return activations == 1; }));
    xdotool({"keyup", "k", "keyup", "alt", "keyup", "ctrl"});
    QTest::qWait(300);

    // Ctrl and Alt alone.
    monitor.stopMonitoring();
    clickAt(field);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return field->isRecording(); }));
    xdotool({"keydown", "ctrl", "keydown", "alt"});
    QTest::qWait(200);
    xdotool({"keyup", "alt", "keyup", "ctrl"});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !field->isRecording(); }));
    EXPECT_EQ(preferences.customHotkeyModifiers(), ModifierFlag::control | ModifierFlag::option);
    EXPECT_EQ(preferences.customHotkeyKeyCode(), std::nullopt);
    ASSERT_TRUE(monitor.startMonitoring());
    xdotool({"keydown", "ctrl", "keydown", "alt"});
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return activations == 2; }));
    xdotool({"keyup", "alt", "keyup", "ctrl"});
    QTest::qWait(300);

    // Recording while the hotkey (Ctrl+Alt now) is armed: the keys pressed for the recorder are no press of the
    // hotkey, nor is the new shortcut still held when the recording ends. Once released, the new one works.
    const int beforeRecording = activations;
    clickAt(field);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return field->isRecording(); }));
    xdotool({"keydown", "ctrl", "keydown", "alt", "keydown", "k"});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !field->isRecording(); }));
    QTest::qWait(300);
    xdotool({"keyup", "k", "keyup", "alt", "keyup", "ctrl"});
    QTest::qWait(300);
    EXPECT_EQ(activations, beforeRecording);
    EXPECT_EQ(preferences.customHotkeyKeyCode(), 40);
    xdotool({"keydown", "ctrl", "keydown", "alt", "keydown", "k"});
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return activations == beforeRecording + 1; }));
    xdotool({"keyup", "k", "keyup", "alt", "keyup", "ctrl"});
    monitor.stopMonitoring();
    preferences.setCustomHotkeyKeyCode(std::nullopt);

    // Escape stores nothing.
    clickAt(field);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return field->isRecording(); }));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !field->isRecording(); }));
    EXPECT_EQ(preferences.customHotkeyKeyCode(), std::nullopt);
    EXPECT_EQ(field->text(), QStringLiteral("Ctrl+Alt"));
    screenshot(&window, QStringLiteral("recorded-ctrl-alt"));
    preferences.resetToDefaults();
}

TEST(WindowsDesktop, HomeWindowPastesScrollsAndFollowsTheLanguage)
{
    UserDefaults defaults(TestEnvironment::makeFolder(QStringLiteral("home-desktop")) + QStringLiteral("/d.json"));
    Preferences preferences(defaults);
    HistoryManager history(TestEnvironment::makeFolder(QStringLiteral("home-history")) + QStringLiteral("/h.json"));
    ImageLoader loader;
    QList<QList<QUrl>> opened;
    HomeWindow window(loader, preferences, history,
                      HomeWindow::Openers([&opened](const QList<QUrl> &urls) { opened.append(urls); },
                                          [](const QList<QUrl> &) {}, [](const QUrl &) {}, [](const MediaInfo &) {}));
    window.resize(1080, 720);
    ASSERT_TRUE(DesktopTools::showActive(window));

    // A picture on the clipboard, pasted with Ctrl+V.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString source = TestEnvironment::makeFolder(QStringLiteral("paste")) + QStringLiteral("/p.png");
    picture.save(source);
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(xclip({"-selection", "clipboard", "-t", "image/png"}, file.readAll()));
    QTest::qWait(300);
    xdotool({"key", "ctrl+v"});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return opened.size() == 1; }));
    EXPECT_TRUE(opened[0].value(0).toLocalFile().startsWith(HomeWindow::clipboardFolder()));

    // A path as text.
    ASSERT_TRUE(xclip({"-selection", "clipboard"}, "~/Pictures/shot.png"));
    QTest::qWait(300);
    xdotool({"key", "ctrl+v"});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[1].value(0), QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Pictures/shot.png")));

    // A folder of 300 pictures, scrolled with the wheel.
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("three-hundred"));
    QList<QUrl> images;
    for (int i = 0; i < 300; ++i) {
        const QString path = folder + QStringLiteral("/img-%1.png").arg(i, 3, 10, QLatin1Char('0'));
        picture.fill(QColor::fromHsv((i * 7) % 360, 150, 210));
        picture.save(path);
        images.append(QUrl::fromLocalFile(path));
    }
    window.showFolder(QUrl::fromLocalFile(folder), images);
    HomeFolderScrollView *scroll = window.folderStrip()->scrollView();
    clickAt(window.leftStatusLabel());
    const QPoint over = scroll->mapToGlobal(scroll->rect().center());
    xdotool({"mousemove", QString::number(over.x()), QString::number(over.y())});
    for (int i = 0; i < 6; ++i)
        xdotool({"click", "5"});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return scroll->offset() > 0; }));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return scroll->loadedCount() > 5; }));
    EXPECT_LT(scroll->loadedCount(), 60);
    QTest::qWait(300);
    screenshot(&window, QStringLiteral("home-folder-scrolled"));

    // Chinese: the window re-applies its texts.
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::chinese);
    NotificationCenter::defaultCenter().post(Preferences::languageDidChange);
    EXPECT_EQ(window.leftStatusLabel()->text(), QStringLiteral("未打开文件  •  打开图片以开始"));
    QTest::qWait(300);
    screenshot(&window, QStringLiteral("home-chinese"));
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
}

// A double click on a title bar zooms the window: the window manager's move grab, started on the first press,
// swallowed the second click before.
TEST(WindowsDesktop, TitleBarsZoomOnADoubleClick)
{
    Preferences &preferences = Preferences::shared();
    PreferencesWindow window(preferences, [] {});
    window.resize(760, 520);
    window.move(100, 100);
    ASSERT_TRUE(DesktopTools::showActive(window));
    QTest::qWait(300);
    const QPoint bar = window.mapToGlobal(QPoint(window.width() / 2, 20));
    xdotool({QStringLiteral("mousemove"), QString::number(bar.x()), QString::number(bar.y()), QStringLiteral("click"),
             QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
             QStringLiteral("1")});
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.isMaximized(); }, 5000));
}
