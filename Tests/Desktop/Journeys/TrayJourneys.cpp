// The status item as a user meets it: embedded in trayer's light, dark and default panels, handed to a
// StatusNotifierItem host, and a hotkey the window manager holds, said in the tray with a way out.

#include "DesktopTools.h"
#include "Journey.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

using namespace Journeys;

namespace {

double luminance(const QColor &color)
{
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pixels of `icon`, shown over `panel`, that stand out from it 3:1 or more.
int pixelsStandingOut(const QImage &icon, const QColor &panel)
{
    int count = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            const double a = pixel.alphaF();
            const QColor shown = QColor::fromRgbF(pixel.redF() * a + panel.redF() * (1 - a),
                                                  pixel.greenF() * a + panel.greenF() * (1 - a),
                                                  pixel.blueF() * a + panel.blueF() * (1 - a));
            count += contrast(shown, panel) >= 3 ? 1 : 0;
        }
    }
    return count;
}

bool sameColour(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
        std::abs(a.blue() - b.blue()) <= 12;
}

std::string describe(const QColor &color)
{
    return color.name().toStdString();
}

// A window's values as xwininfo prints them ("Absolute upper-left X: 12" and the like), and its parent.
QHash<QString, QString> windowInfo(const QString &window)
{
    QHash<QString, QString> values;
    const std::optional<QString> text =
        Journey::run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window, QStringLiteral("-stats"),
                                                  QStringLiteral("-children")});
    for (const QString &line : text.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            values.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return values;
}

QRect frameOf(const QString &window)
{
    const QHash<QString, QString> info = windowInfo(window);
    return QRect(info.value(QStringLiteral("Absolute upper-left X")).toInt(),
                 info.value(QStringLiteral("Absolute upper-left Y")).toInt(),
                 info.value(QStringLiteral("Width")).toInt(), info.value(QStringLiteral("Height")).toInt());
}

// Window ids in one spelling (decimal), whichever the tool printed.
quint64 idOf(const QString &text)
{
    bool ok = false;
    const QString word = text.section(QLatin1Char(' '), 0, 0);
    return word.startsWith(QLatin1String("0x")) ? word.mid(2).toULongLong(&ok, 16) : word.toULongLong(&ok, 10);
}

QStringList search(const QStringList &arguments)
{
    return Journey::run(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + arguments)
        .value_or(QString())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A copy of `picture` eight times as large, beside the journey's screenshots, for looking at a 22-pixel icon.
void saveEnlarged(const QImage &picture, const QString &name)
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR "/journeys/%1.%2")
                               .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    QDir().mkpath(folder);
    picture.scaled(picture.size() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(folder + QStringLiteral("/%1-x8.png").arg(name));
}

// A StatusNotifierItem watcher, as a desktop's panel offers one: it records the items that register.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return registered; }
    QStringList registered;
    QString lastSender;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        registered.append(service);
        lastSender = message.service();
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();
};

class TrayJourney : public Journey {
protected:
    // The status item's own window (the one trayer embeds), once docked.
    QString iconWindow() const
    {
        for (const QString &id : search({QStringLiteral("--all"), QStringLiteral("--pid"), QString::number(pid())})) {
            const QRect frame = frameOf(id);
            if (frame.width() > 4 && frame.width() <= 32 && frame.height() <= 32 && frame.y() < 32)
                return id;
        }
        return {};
    }

    // The windows openbox shows of its own (its menus): mapped children of the root made by openbox's connection
    // that hold no client (a frame holds the window it decorates, which has a class).
    static QSet<quint64> openboxPopups()
    {
        QSet<quint64> bases;
        for (const QString &id : search({QStringLiteral("--class"), QStringLiteral("Openbox")}))
            bases.insert(idOf(id) & ~quint64(0x1FFFFF));
        QSet<quint64> popups;
        const std::optional<QString> tree =
            run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        static const QRegularExpression withClass(QStringLiteral("\\(\"[^\"]+\" \"[^\"]+\"\\)"));
        for (const QString &line : tree.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString trimmed = line.trimmed();
            if (!trimmed.startsWith(QLatin1String("0x")) || !bases.contains(idOf(trimmed) & ~quint64(0x1FFFFF)))
                continue;
            const QString window = QString::number(idOf(trimmed));
            const QHash<QString, QString> info = windowInfo(window);
            if (info.value(QStringLiteral("Map State")) != QLatin1String("IsViewable") ||
                info.value(QStringLiteral("Width")).toInt() < 40 || info.value(QStringLiteral("Height")).toInt() < 40)
                continue;
            const std::optional<QString> inside =
                run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window, QStringLiteral("-tree")});
            if (inside && !withClass.match(*inside).hasMatch())
                popups.insert(idOf(trimmed));
        }
        return popups;
    }

};

} // namespace

// Trayer gives no colour hints: the same icon must read on a light panel, a dark one and trayer's own grey.
TEST_F(TrayJourney, TheEmbeddedIconReadsOnLightDarkAndDefaultPanels)
{
    const struct Case {
        const char *name;
        QColor tint; // none: trayer's default panel
    } cases[] = {
        {"light", QColor(0xF4, 0xF4, 0xF4)},
        {"dark", QColor(0x20, 0x20, 0x24)},
        {"trayer-default", QColor()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tint.isValid())
            startTray(c.tint);
        else
            startTray();
        launch();
        QString icon;
        ASSERT_TRUE(waitUntil([&] { return !(icon = iconWindow()).isEmpty(); })) << "the status item did not dock";

        // Embedded: the icon window sits inside trayer's window, not on the desktop of its own.
        QSet<quint64> trayer;
        for (const QString &id : search({QStringLiteral("--class"), QStringLiteral("trayer")}))
            trayer.insert(idOf(id));
        bool insideTrayer = false;
        QRect panel;
        for (QString window = icon; !window.isEmpty() && idOf(window) != 0;) {
            const QString parent = windowInfo(window).value(QStringLiteral("Parent window id"));
            if (trayer.contains(idOf(parent))) {
                insideTrayer = true;
                panel = frameOf(QString::number(idOf(parent)));
                break;
            }
            window = parent.isEmpty() ? QString() : QString::number(idOf(parent));
        }
        ASSERT_TRUE(insideTrayer) << "the icon is not trayer's child";

        // The panel's colour, read beside the icon inside trayer's window.
        const QRect area = frameOf(icon);
        const QRect around = area.adjusted(-2, -2, 2, 2).intersected(Journey::screen());
        QPoint besideIcon(-1, -1);
        for (const QPoint point : {QPoint(area.center().x(), area.top() - 1), QPoint(area.left() - 1, area.center().y()),
                                   QPoint(area.right() + 1, area.center().y()),
                                   QPoint(area.center().x(), area.bottom() + 1)}) {
            if (panel.contains(point) && around.contains(point)) {
                besideIcon = point - around.topLeft();
                break;
            }
        }
        ASSERT_NE(besideIcon, QPoint(-1, -1)) << "no panel beside the icon to compare with";

        // The icon is drawn once the tray has mapped it.
        QImage shot;
        QColor panelColour;
        int standingOut = 0;
        const bool drawn = waitUntil([&] {
            shot = screenshot(QString::fromLatin1(c.name), around).convertToFormat(QImage::Format_RGB32);
            panelColour = shot.pixelColor(besideIcon);
            standingOut = pixelsStandingOut(shot.copy(area.translated(-around.topLeft())), panelColour);
            return standingOut >= 30;
        });
        saveEnlarged(shot, QString::fromLatin1(c.name));
        EXPECT_TRUE(drawn) << standingOut << " pixels stand out 3:1 from the panel " << describe(panelColour);
        if (c.tint.isValid()) {
            EXPECT_TRUE(sameColour(panelColour, c.tint)) << describe(panelColour);
        }
        // No tile of ours: the icon's corners show the panel.
        const QRect inShot = area.translated(-around.topLeft());
        for (const QPoint corner : {inShot.topLeft(), inShot.topRight(), inShot.bottomLeft(), inShot.bottomRight()})
            EXPECT_TRUE(sameColour(shot.pixelColor(corner), panelColour))
                << "corner " << describe(shot.pixelColor(corner)) << " on " << describe(panelColour);
        EXPECT_EQ(terminate(), 0) << logTail();
        TearDown();
    }
}

// A StatusNotifierItem host draws the pixels the item hands over, on a panel of its own colour.
TEST_F(TrayJourney, TheStatusNotifierItemHandsOverAMarkThatReadsOnLightAndDarkPanels)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                       QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    expectStatusNotifierHost();
    launch();
    ASSERT_TRUE(waitUntil([&] { return !watcher.registered.isEmpty(); }, 20000)) << logTail();
    const QString registered = watcher.registered.first();
    const bool byPath = registered.startsWith(QLatin1Char('/'));
    const QString service = byPath ? watcher.lastSender : registered;
    const QString path = byPath ? registered : QStringLiteral("/StatusNotifierItem");
    const auto property = [&](const char *name) {
        QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QString::fromLatin1(name);
        const QDBusMessage reply = bus.call(get, QDBus::Block, 10000);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };

    // A name would send the host to its icon theme, which has no such icon, instead of to these pixels.
    EXPECT_EQ(property("IconName").toString(), QString());
    QList<QImage> images;
    const QDBusArgument pixmaps = property("IconPixmap").value<QDBusArgument>();
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray data;
        pixmaps.beginStructure();
        pixmaps >> width >> height >> data;
        pixmaps.endStructure();
        if (width <= 0 || height <= 0 || data.size() != qsizetype(width) * height * 4)
            continue;
        // ARGB32 in network byte order.
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto *p = reinterpret_cast<const uchar *>(data.constData()) + (y * width + x) * 4;
                image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
            }
        images.append(image);
    }
    pixmaps.endArray();
    const auto small = std::find_if(images.cbegin(), images.cend(), [](const QImage &image) { return image.width() == 22; });
    ASSERT_NE(small, images.cend()) << images.size() << " pixmaps, none 22 pixels wide";
    saveEnlarged(*small, QStringLiteral("status-notifier-item-22"));
    for (const QPoint corner : {QPoint(0, 0), QPoint(21, 0), QPoint(0, 21), QPoint(21, 21)})
        EXPECT_EQ(qAlpha(small->pixel(corner)), 0) << "no tile: the corners are the host's panel";
    for (const QColor &panel : {QColor(0xF4, 0xF4, 0xF4), QColor(0x20, 0x20, 0x24)})
        EXPECT_GE(pixelsStandingOut(*small, panel), 30) << "on " << describe(panel);
    EXPECT_EQ(terminate(), 0) << logTail();
    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

// Alt+Space held by openbox is openbox's: its menu opens, nothing of ours does; the tray says why and its offer
// gives Tobrel a hotkey of its own.
TEST_F(TrayJourney, AHotkeyTheWindowManagerHoldsOpensNothingOfOursAndTheTrayOffersAFreeOne)
{
    giveAltSpaceToTheWindowManager();
    expectHotkeyRefused();
    startTray();
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("HotkeyRefusalNotice: told the user that Alt+Space is not available")))
        << logTail();

    selectInXterm(path(Fixture::harbor));
    const QString leftAlone = QStringLiteral("KeyboardMonitor: Alt+Space pressed; left to the program that holds it");
    const int mark = logMark();
    for (int pressNumber = 1; pressNumber <= 2; ++pressNumber) {
        SCOPED_TRACE(pressNumber);
        focusXterm();
        const QSet<quint64> before = openboxPopups();
        pressHotkey();
        ASSERT_TRUE(waitUntil([&] { return log().mid(mark).count(leftAlone) == pressNumber; })) << logTail();
        QSet<quint64> menu;
        ASSERT_TRUE(waitUntil([&] { return !(menu = openboxPopups() - before).isEmpty(); }))
            << "openbox's menu did not open";
        screenshot(QStringLiteral("openbox-menu-%1").arg(pressNumber));
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitUntil([&] { return (openboxPopups() & menu).isEmpty(); })) << "openbox's menu stayed";
    }
    // The status item is the program's only window.
    for (const Window &window : windows())
        EXPECT_LE(window.frame.width(), 32) << describeWindows();
    EXPECT_LT(log().indexOf(QStringLiteral("Preview mode ACTIVATED"), mark), 0) << logTail();

    // The tray says it where it would say "Vova is on", with the free combination. The notification that said it
    // first sits at the same corner of the screen: out of the way.
    ASSERT_TRUE(run(QStringLiteral("dunstctl"), {QStringLiteral("close-all")}));
    const std::optional<QRect> popover = openTrayPopover();
    ASSERT_TRUE(popover.has_value()) << describeWindows() << logTail();
    const QRect header(popover->topLeft(), QSize(popover->width(), 70));
    EXPECT_TRUE(waitForText(QStringLiteral("Alt+Space is taken"), header)) << describeAccessibles();
    const std::optional<Accessible> offer =
        waitForAccessible(QStringLiteral("Use Ctrl+Alt+Space"), QStringLiteral("push button"), header);
    ASSERT_TRUE(offer) << "the offer is not in the popover\n" << describeAccessibles();
    screenshot(QStringLiteral("popover-hotkey-taken"), header);

    // One press of the offer: Vova is on with Ctrl+Alt+Space, which opens the picture.
    ASSERT_TRUE(press(*offer));
    ASSERT_TRUE(waitForText(QStringLiteral("Vova is on"), header, 60000))
        << "the popover does not say Vova is on\n" << describeAccessibles();
    EXPECT_TRUE(waitForNoAccessible([&](const Accessible &object) { return object.name.contains(QStringLiteral("taken")); }))
        << describeAccessibles();
    screenshot(QStringLiteral("popover-offer-taken"), header);
    // Selecting in the xterm takes the focus from the popover, which closes it.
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

#include "TrayJourneys.moc"
