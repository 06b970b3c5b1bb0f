// Tobrel on a Linux desktop as a new user meets it: a window manager that holds the default hotkey, tray panels
// dark and light, the whole program in Simplified Chinese, and a picture saved a minute ago found by its bare name.

#include "DesktopTools.h"
#include "Journey.h"
#include "WindowsJourneySupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QThread>
#include <QUrl>

using namespace Journeys;

namespace {

class DesktopJourney : public Journey {
protected:
    // Settings as a user left them before this launch (defaults.json of the settings store).
    void writeSettings(const QJsonObject &settings)
    {
        writeFile(QStringLiteral(".config/Tobrel/defaults.json"), QJsonDocument(settings).toJson());
    }

    static int notificationsShown()
    {
        const std::optional<QString> count =
            run(QStringLiteral("dunstctl"), {QStringLiteral("count"), QStringLiteral("displayed")});
        return count ? count->trimmed().toInt() : -1;
    }

};

// The share of the icon's pixels that stand out from the panel, and their mean brightness.
struct IconInk {
    int pixels = 0;
    double brightness = 0;
};

IconInk inkOf(const QImage &icon, const QColor &panel)
{
    IconInk ink;
    double sum = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            if (std::abs(pixel.lightness() - panel.lightness()) < 60)
                continue;
            ++ink.pixels;
            sum += pixel.lightness();
        }
    }
    ink.brightness = ink.pixels ? sum / ink.pixels : 0;
    return ink;
}

} // namespace

TEST_F(DesktopJourney, AHotkeyTheWindowManagerHoldsIsSaidAtOnceAndAFreeOneOffered)
{
    giveAltSpaceToTheWindowManager();
    expectHotkeyRefused();
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral(
        "HotkeyRefusalNotice: told the user that Alt+Space is not available and offered Ctrl+Alt+Space")))
        << logTail();
    ASSERT_TRUE(waitUntil([] { return notificationsShown() >= 1; })) << "no notification on screen";
    screenshot(QStringLiteral("notification"));

    // A click on the notification opens the settings, which say the same under the hotkey row.
    const int mark = logMark();
    ASSERT_TRUE(run(QStringLiteral("dunstctl"), {QStringLiteral("action"), QStringLiteral("0")}));
    const std::optional<Window> preferences = waitForTitle(QStringLiteral("Preferences"));
    ASSERT_TRUE(preferences.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitForText(QStringLiteral("Alt+Space is taken"), preferences->frame)) << describeAccessibles();
    screenshot(QStringLiteral("preferences-hotkey-taken"), preferences->frame);

    // One press of the offer, and Ctrl+Alt+Space is the hotkey: held, and it opens the picture.
    ASSERT_TRUE(press(QStringLiteral("Use Ctrl+Alt+Space instead"), {}, preferences->frame)) << describeAccessibles();
    ASSERT_TRUE(waitUntil([&] { return log().indexOf(QStringLiteral("is not available"), mark) < 0; }));
    EXPECT_TRUE(waitForAccessible(
        [&](const Accessible &object) {
            return object.name == QStringLiteral("Activation hotkey") && object.description == QStringLiteral("Custom");
        },
        20000))
        << describeAccessibles();
    EXPECT_TRUE(waitForNoAccessible(
        [](const Accessible &object) { return object.name.contains(QStringLiteral("is taken")); }, 20000))
        << describeAccessibles();
    screenshot(QStringLiteral("preferences-offer-taken"), preferences->frame);
    key(QStringLiteral("Escape"));

    selectInXterm(path(Fixture::harbor));
    const int pressed = logMark();
    pressCtrlAltSpace();
    const std::optional<Window> inspector =
        waitForWindow([](const Window &window) { return window.title == QStringLiteral("Image Inspect"); });
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    EXPECT_GE(log().indexOf(QStringLiteral("ImageInspectWindow: opened 1 item(s)"), pressed), 0);
    screenshot(QStringLiteral("inspector-by-ctrl-alt-space"));
    EXPECT_EQ(terminate(), 0) << logTail();
}

TEST_F(DesktopJourney, TheTrayIconStandsOutOnDarkAndLightPanels)
{
    struct Case {
        const char *name;
        QColor panel;
        const char *gtkTheme; // the desktop's theme, as GTK names it; nothing: the desktop says nothing
        bool lightInk;
    } cases[] = {
        {"dark-panel-no-scheme", QColor(0x20, 0x20, 0x24), nullptr, true},
        {"dark-panel-dark-theme", QColor(0x20, 0x20, 0x24), "Adwaita:dark", true},
        {"light-panel-light-theme", QColor(0xF4, 0xF4, 0xF4), "Adwaita", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startTray(c.panel);
        QProcessEnvironment environment;
        if (c.gtkTheme)
            environment.insert(QStringLiteral("GTK_THEME"), QString::fromLatin1(c.gtkTheme));
        launch({}, environment);
        std::optional<QRect> icon;
        ASSERT_TRUE(waitUntil([&] { return (icon = trayIcon()).has_value(); }));
        // The icon is drawn once the tray has mapped it.
        IconInk ink;
        ASSERT_TRUE(waitUntil([&] {
            ink = inkOf(screenshot(QString::fromLatin1(c.name), *icon), c.panel);
            return ink.pixels >= 30;
        })) << "the icon cannot be told from the panel: " << ink.pixels << " pixels stand out";
        if (c.lightInk)
            EXPECT_GT(ink.brightness, 200);
        else
            EXPECT_LT(ink.brightness, 80);
        EXPECT_EQ(terminate(), 0) << logTail();
        TearDown();
    }
}

TEST_F(DesktopJourney, TheWholeProgramSpeaksSimplifiedChinese)
{
    writeSettings({{QStringLiteral("com.tobrel.language"), QStringLiteral("zh-Hans")}});
    startTray();
    launch();
    // The tray popover and its rows, as a screen reader reads them.
    const std::optional<QRect> popover = openTrayPopover();
    ASSERT_TRUE(popover.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitForAccessible(QString::fromUtf8("预览历史"), {}, *popover)) << describeAccessibles();
    EXPECT_TRUE(waitForAccessible(QString::fromUtf8("退出"), {}, *popover)) << describeAccessibles();
    screenshot(QStringLiteral("tray-popover"), *popover);

    // Preferences from the tray: the hotkey row in the desktop's notation, the rest in Chinese.
    ASSERT_TRUE(press(QString::fromUtf8("偏好设置"), {}, *popover)) << describeAccessibles();
    const std::optional<Window> preferences = waitForWindow([](const Window &window) {
        return window.frame.size() == QSize(780, 640);
    });
    ASSERT_TRUE(preferences.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitForText(QStringLiteral("Alt+Space"), preferences->frame)) << describeAccessibles();
    ASSERT_TRUE(waitForText(QString::fromUtf8("快捷键"), preferences->frame)) << describeAccessibles();
    screenshot(QStringLiteral("preferences"), preferences->frame);
    for (const QString &english : {QStringLiteral("Press"), QStringLiteral("hotkey"), QStringLiteral("Hotkey")})
        EXPECT_FALSE(shownText(english, preferences->frame)) << english.toStdString() << "\n" << describeAccessibles();
    key(QStringLiteral("Escape"));

    // The history window.
    ASSERT_TRUE(pressInTrayPopover(QString::fromUtf8("预览历史"))) << describeAccessibles();
    const std::optional<Window> history = waitForWindow([](const Window &window) {
        return window.frame.width() >= 900 && window.frame.height() >= 580;
    });
    ASSERT_TRUE(history.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitForText(QString::fromUtf8("预览历史"), history->frame)) << describeAccessibles();
    screenshot(QStringLiteral("history"), history->frame);
    EXPECT_FALSE(shownText(QStringLiteral("Clear"), history->frame)) << describeAccessibles();
    EXPECT_EQ(terminate(), 0) << logTail();
}

TEST_F(DesktopJourney, APictureSavedAMinuteAgoInPicturesIsFoundByItsBareName)
{
    // Not in any index yet: only a walk finds it.
    const QString name = QStringLiteral("screenshot-%1.png").arg(QDateTime::currentMSecsSinceEpoch());
    QDir().mkpath(path(QStringLiteral("Pictures/Screenshots")));
    ASSERT_TRUE(QFile::copy(path(Fixture::forest), path(QStringLiteral("Pictures/Screenshots/") + name)));
    launch();
    selectInXterm(name);
    const int mark = logMark();
    pressHotkey();
    const std::optional<Window> inspector =
        waitForWindow([](const Window &window) { return window.title == QStringLiteral("Image Inspect"); });
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    screenshot(QStringLiteral("found-in-pictures"));
    EXPECT_GE(log().indexOf(QStringLiteral("ImageInspectWindow: opened 1 item(s)"), mark), 0) << logTail();
    EXPECT_EQ(terminate(), 0) << logTail();
}

namespace {

// The mean lightness of a picture's pixels.
double meanLightness(const QImage &picture)
{
    if (picture.isNull())
        return -1;
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            sum += picture.pixelColor(x, y).lightness();
    return sum / (picture.width() * picture.height());
}

} // namespace

// The Light theme lightens Qt's own dialogs at once; every window of ours keeps its dark look, its texts readable.
TEST_F(DesktopJourney, TheLightThemeReachesDialogsAndKeepsWindowsReadable)
{
    writeSettings({{QStringLiteral("com.tobrel.theme"), QStringLiteral("light")}});
    writeFile(QStringLiteral(".local/share/Tobrel/history.json"),
              Windows::historyFile({{QStringLiteral("localImage"), path(Fixture::harbor)},
                                    {QStringLiteral("localImage"), path(Fixture::forest)}}));
    startTray();
    launch();
    ASSERT_TRUE(pressInTrayPopover(QStringLiteral("Preview History"))) << describeAccessibles() << logTail();
    const std::optional<Window> history = waitForTitle(QStringLiteral("Preview History"));
    ASSERT_TRUE(history.has_value()) << describeWindows() << logTail();
    // The grid's background stays dark and its cards' file names light.
    const std::optional<Accessible> card = waitForText(QStringLiteral("harbor"), history->frame, 30000);
    ASSERT_TRUE(card) << describeAccessibles();
    const QImage grid = screenshot(QStringLiteral("history-light-theme"), history->frame);
    EXPECT_LT(meanLightness(grid.copy(QRect(0, 140, grid.width(), grid.height() - 140))), 80);
    // Below the card's thumbnail (188/278 of its width high): its name, light on the dark grid.
    const QRect cardFrame(card->extents);
    const int thumbnail = cardFrame.width() * 188 / 278;
    const QImage cardShot = screenshot(QStringLiteral("history-card-name"),
                                       cardFrame.adjusted(0, thumbnail + 2, 0, 0));
    EXPECT_LT(meanLightness(cardShot), 120) << "the card's name is not on a dark ground";
    int lightPixels = 0;
    for (int y = 0; y < cardShot.height(); ++y)
        for (int x = 0; x < cardShot.width(); ++x)
            lightPixels += cardShot.pixelColor(x, y).lightness() > 200;
    EXPECT_GT(lightPixels, 20) << "nothing light is written on the card";

    // The About alert is Qt's own message box: light.
    ASSERT_TRUE(pressInTrayPopover(QStringLiteral("About Tobrel"))) << describeAccessibles();
    const std::optional<Window> box = waitForWindow([](const Window &window) {
        return window.title == QStringLiteral("Tobrel") && window.frame.width() > 200 && window.frame.width() < 700 &&
               window.frame.height() < 400;
    });
    ASSERT_TRUE(box.has_value()) << describeWindows() << logTail();
    QImage alert;
    ASSERT_TRUE(waitUntil([&] {
        alert = screenshot(QStringLiteral("about-light-theme"), box->frame);
        return meanLightness(alert) > 170;
    })) << "the message box is not light: " << meanLightness(alert);
    key(QStringLiteral("Return"));
    EXPECT_EQ(terminate(), 0) << logTail();
}

// Quit in the tray's popover ends the program at once and says nothing while it does (its web pages go before their
// profile), with what the user did on disk: the document opened is in the history, Vova switched off is in the settings.
TEST_F(DesktopJourney, QuitFromTheTrayIsQuickQuietAndKeepsWhatWasDone)
{
    startTray();
    keepStandardError();
    launch();
    // A markdown page in the content panel: a web page of the engine's profile is alive at quit.
    selectInXterm(path(Fixture::notes));
    pressHotkey();
    const std::optional<Window> panel =
        waitForWindow([](const Window &window) { return window.frame.width() == 720; }, 60000);
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    screenshot(QStringLiteral("document"));

    const std::optional<QRect> popover = openTrayPopover();
    ASSERT_TRUE(popover.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(press(QStringLiteral("Vova"), QStringLiteral("check box"), *popover)) << describeAccessibles();
    ASSERT_TRUE(waitUntil([&] {
        QFile settings(path(QStringLiteral(".config/Tobrel/defaults.json")));
        return settings.open(QIODevice::ReadOnly)
            && QJsonDocument::fromJson(settings.readAll()).object().value(QStringLiteral("com.tobrel.enabled"))
                   == QJsonValue(false);
    })) << logTail();
    // The switch leaves the popover open.
    const std::optional<Accessible> quit = waitForAccessible(QStringLiteral("Quit"), QStringLiteral("push button"), *popover);
    ASSERT_TRUE(quit) << describeAccessibles() << logTail();
    screenshot(QStringLiteral("tray"), *popover);

    // What the web engine said while the page was shown is its own (the sandbox off as root, its GL notes); from
    // the Quit on, nothing is said: no page left to outlive its profile.
    standardError();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(press(*quit));
    const std::optional<int> status = waitForExit(10000);
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(status.has_value()) << "still running " << 10 * slowdown << " s after Quit\n" << logTail();
    EXPECT_EQ(*status, 0) << logTail();
    // Under a second on a quiet machine; a loaded one (the suite beside a stress run) only has to end.
    double load = 0;
    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        load = loadavg.readAll().split(' ').value(0).toDouble();
    if (load < QThread::idealThreadCount() / 2.0) {
        EXPECT_LT(elapsed, 1000 * slowdown) << "Quit took " << elapsed << " ms at a load of " << load;
    }
    RecordProperty("quit_ms", int(elapsed));
    // The page's own console lines ("js: …") may still come in from before the Quit, which is now pressed at once.
    QStringList said = standardError().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    said.removeIf([](const QString &line) { return line.startsWith(QLatin1String("js: ")); });
    EXPECT_EQ(said.join(QLatin1Char('\n')).toStdString(), std::string()) << "said on standard error while quitting";

    QFile history(path(QStringLiteral(".local/share/Tobrel/history.json")));
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(history.readAll()).contains(QUrl::fromLocalFile(path(Fixture::notes)).toString()));
    QFile settings(path(QStringLiteral(".config/Tobrel/defaults.json")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(settings.readAll()).object().value(QStringLiteral("com.tobrel.enabled")),
              QJsonValue(false));
}
