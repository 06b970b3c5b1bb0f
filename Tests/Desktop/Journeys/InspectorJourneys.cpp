// The image inspector and its tools as a user drives them: opened by the hotkey, zoomed and panned, compared,
// exported, copied, read and cropped, with widgets painted on; every check is made on what the screen shows and
// what is written.

#include "Journey.h"

#include "Platform/SecretStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

using namespace Journeys;

namespace {

// The inspector's chrome, from its content size alone: the window lays itself out the same way.
struct Chrome {
    explicit Chrome(const QRect &client)
        : origin(client.topLeft())
    {
        const qreal w = client.width(), h = client.height();
        s = std::clamp(std::min(w / 1554, h / 1012), 0.62, 1.25);
        t = std::clamp(std::min((w - 16) / 326, (h - 16) / 77), 0.1, 1.0);
        toolbar = QRectF((w - 326 * t) / 2, 23 * t, 326 * t, 54 * t);
        canvas = QRectF(8 * s, 12 * s, w - 16 * s, h - 24 * s);
    }
    // A toolbar button (0 focus, 1 side by side, 2 slider, 3 capture, 4 market, 5 more) on the screen.
    QRect button(int i) const
    {
        return QRectF(origin + toolbar.topLeft() + QPointF((14 + 52 * i) * t, 8 * t), QSizeF(38 * t, 38 * t))
            .toAlignedRect();
    }
    // The plate between two buttons, where no icon is drawn.
    QRect gap(int i) const
    {
        return QRectF(origin + toolbar.topLeft() + QPointF((52 + 52 * i + 3) * t, 12 * t), QSizeF(8 * t, 30 * t))
            .toAlignedRect();
    }
    QPointF origin;
    qreal s = 1, t = 1;
    QRectF toolbar, canvas;
};

// The plain action menus: rows 26 high, separators 9, 6 above the first and below the last.
int menuRowY(const QString &layout, int index)
{
    int y = 6;
    for (int i = 0; i < index; ++i)
        y += layout.at(i) == QLatin1Char('-') ? 9 : 26;
    return y + 13;
}
int menuHeight(const QString &layout)
{
    return menuRowY(layout, int(layout.size())) - 13 + 6;
}
// The "More" menu of an image with no widget installed, and its submenus ('r' a row, '-' a separator).
const QString moreMenu = QStringLiteral("r-rrrr-rr-r");

int brightPixels(const QImage &shot, const QRect &area, int threshold = 150)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!shot.rect().contains(x, y))
                continue;
            const QRgb p = shot.pixel(x, y);
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) > threshold)
                ++count;
        }
    return count;
}

// The largest difference of one channel between two equally large pictures.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = a.size() == b.size() ? 0 : 255;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// A picture whose every pixel tells where it is: red grows downwards, blue rightwards, green stays 180 (no part
// of the inspector's dark chrome has that much green).
QImage ruler(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(40 + 200 * y / (size.height() - 1), 180, 40 + 200 * x / (size.width() - 1)));
    return image;
}

// The row of the ruler picture a screen pixel shows.
double rulerRow(const QImage &shot, const QPoint &point, int height)
{
    return (qRed(shot.pixel(point)) - 40) / 200.0 * (height - 1);
}

class InspectorJourney : public Journey {
protected:
    // Opens the paths (one line in the terminal, separated by spaces) with the hotkey and waits for the inspector.
    Window openInspector(const QStringList &paths)
    {
        launch();
        selectInXterm(paths.join(QLatin1Char(' ')));
        pressHotkey();
        const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"), 60000);
        EXPECT_TRUE(inspector.has_value()) << describeWindows() << logTail();
        return inspector.value_or(Window());
    }
    // The inspector once it has fitted itself to a picture of `size` (after the full decode).
    Window fittedInspector(const QSize &size)
    {
        const double ratio = double(size.width()) / size.height();
        const std::optional<Window> inspector = waitForWindow(
            [&](const Window &window) {
                return window.title == QStringLiteral("Image Inspect") &&
                       std::abs(double(window.frame.width()) / window.frame.height() - ratio) < 0.02;
            },
            60000);
        EXPECT_TRUE(inspector.has_value()) << describeWindows() << logTail();
        return inspector.value_or(Window());
    }
    // The whole screen, unsaved, for pixel checks between the saved steps.
    QImage look() const { return capture(); }
    // Waits for a window of the program that was not there before.
    std::optional<Window> waitForNewWindow(const QList<Window> &before,
                                           const std::function<bool(const Window &)> &matches = {},
                                           int timeoutMs = 10000)
    {
        return waitForWindow(
            [&](const Window &window) {
                return std::none_of(before.begin(), before.end(),
                                    [&](const Window &old) { return old.id == window.id; }) &&
                       (!matches || matches(window));
            },
            timeoutMs);
    }
    // A menu window of the program with `layout`'s height (toasts and panels come and go meanwhile).
    std::optional<Window> waitForMenu(const QList<Window> &before, const QString &layout)
    {
        return waitForNewWindow(before,
                                [&](const Window &window) { return window.frame.height() == menuHeight(layout); });
    }
    // Moves the pointer to `point` (a little back and forth, as a hand does) until the toolbar shows.
    bool waitForToolbar(const Chrome &chrome, const QPoint &point)
    {
        int step = 0;
        return waitUntil([&] {
            moveTo(point + QPoint(++step % 2, 0));
            return toolbarShows(chrome);
        }, 30000);
    }
    bool toolbarShows(const Chrome &chrome)
    {
        const QImage shot = look();
        const QRect plate = chrome.gap(0);
        return brightPixels(shot, plate, 90) == 0 && qGreen(shot.pixel(plate.center())) < 90;
    }
};

} // namespace

// One picture: the keys and the wheel zoom it, a wheel notch pans a zoomed picture as far as the desktop scrolls a
// page for it, and the toolbar stays while the pointer rests on it and while its menu is open.
TEST_F(InspectorJourney, OnePictureZoomsPansAndKeepsItsToolbarWhereThePointerIs)
{
    const QSize rulerSize(2000, 1500);
    const QString picture = path(QStringLiteral("Pictures/ruler.png"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).absolutePath()) && ruler(rulerSize).save(picture));
    openInspector({picture});
    const Window inspector = fittedInspector(rulerSize);
    const Chrome chrome(inspector.frame);
    const QPoint centre = chrome.canvas.center().toPoint() + inspector.frame.topLeft();
    screenshot(QStringLiteral("fitted"));

    // Zoomed in by the keys, the rows under two points 100 apart tell the scale.
    moveTo(centre);
    key(QStringLiteral("plus"));
    key(QStringLiteral("plus"));
    QImage shot;
    auto rowsPerPoint = [&] {
        const int height = rulerSize.height();
        return (rulerRow(shot, centre + QPoint(0, 100), height) - rulerRow(shot, centre, height)) / 100;
    };
    ASSERT_TRUE(waitUntil([&] {
        shot = look();
        return rowsPerPoint() > 0 && rowsPerPoint() < 1.6; // fit is about 2.6 rows a point
    }));
    const double scale = rowsPerPoint();
    screenshot(QStringLiteral("zoomed-by-keys"));

    // One notch down moves the picture up by the desktop's scroll step (3 lines of 20 points), not by 1 point.
    const double before = rulerRow(shot, centre, rulerSize.height());
    click(centre, 5);
    ASSERT_TRUE(waitUntil([&] {
        shot = look();
        return std::abs(rulerRow(shot, centre, rulerSize.height()) - before) > 2;
    })) << "one wheel notch did not move the zoomed picture visibly";
    // The first change seen may be a frame on the way (a slow, sanitized build draws few): the move is read once two
    // looks in a row agree.
    double last = rulerRow(shot, centre, rulerSize.height());
    EXPECT_TRUE(waitUntil([&] {
        QThread::msleep(150);
        shot = look();
        const double now = rulerRow(shot, centre, rulerSize.height());
        return std::exchange(last, now) == now;
    }));
    const double moved = (rulerRow(shot, centre, rulerSize.height()) - before) / scale;
    EXPECT_NEAR(moved, 60, 12) << "points moved by one notch";
    screenshot(QStringLiteral("panned-by-a-notch"));

    // "0" fits again; a notch up at fit zooms about the pointer.
    key(QStringLiteral("0"));
    ASSERT_TRUE(waitUntil([&] {
        shot = look();
        return rowsPerPoint() > 1.7;
    }));
    const double fitted = rowsPerPoint();
    click(centre, 4);
    ASSERT_TRUE(waitUntil([&] {
        shot = look();
        return rowsPerPoint() < fitted * 0.97;
    })) << "a wheel notch at fit did not zoom";

    // The pointer resting on the toolbar keeps it, well past the 3 s after which it hides over the picture.
    ASSERT_TRUE(waitForToolbar(chrome, chrome.gap(2).center()));
    EXPECT_FALSE(waitUntil([&] { return !toolbarShows(chrome); }, 6000)) << "the toolbar hid under the pointer";
    screenshot(QStringLiteral("toolbar-under-the-pointer"));

    // Over the picture it hides after resting there.
    moveTo(centre);
    moveTo(centre + QPoint(5, 5));
    EXPECT_TRUE(waitUntil([&] { return !toolbarShows(chrome); }, 15000)) << "the toolbar did not hide over the picture";

    // The "More" menu holds it while the pointer rests in the menu; the menu's "…" button stays drawn after it
    // closes.
    ASSERT_TRUE(waitForToolbar(chrome, centre));
    const QList<Window> beforeMenu = windows();
    click(chrome.button(5).center());
    const std::optional<Window> menu = waitForMenu(beforeMenu, moreMenu);
    ASSERT_TRUE(menu.has_value()) << describeWindows();
    moveTo(menu->frame.topLeft() + QPoint(menu->frame.width() / 2, menuRowY(moreMenu, 7)));
    EXPECT_FALSE(waitUntil([&] { return !toolbarShows(chrome); }, 6000)) << "the toolbar hid under the open menu";
    screenshot(QStringLiteral("toolbar-under-the-menu"));
    click(centre); // a click outside the menu closes it
    ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == menu->id; }));
    ASSERT_TRUE(waitForToolbar(chrome, chrome.gap(4).center()));
    shot = look();
    for (int i = 0; i < 6; ++i)
        EXPECT_GT(brightPixels(shot, chrome.button(i), 55), 8) << "toolbar button " << i << " is not drawn";
    screenshot(QStringLiteral("menu-closed"));

    // The market's button stays drawn while the market is open beside the window, and after it closes.
    const QList<Window> beforeMarket = windows();
    click(chrome.button(4).center());
    const std::optional<Window> market = waitForNewWindow(beforeMarket);
    ASSERT_TRUE(market.has_value()) << describeWindows();
    ASSERT_TRUE(waitForToolbar(chrome, chrome.gap(3).center()));
    EXPECT_GT(brightPixels(look(), chrome.button(4), 55), 8) << "the market button went missing with the market open";
    screenshot(QStringLiteral("market-open"));
    click(chrome.button(4).center());
    ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == market->id; }));
    ASSERT_TRUE(waitForToolbar(chrome, chrome.gap(3).center()));
    EXPECT_GT(brightPixels(look(), chrome.button(4), 55), 8) << "the market button went missing after the market";
}

// Three pictures: the filmstrip picks one, the toolbar compares two side by side and under the slider with every
// button drawn in its own place, and the information panel describes the picture under the pointer.
TEST_F(InspectorJourney, ThreePicturesInTheFilmstripComparedSideBySideAndUnderTheSlider)
{
    openInspector({path(Fixture::harbor), path(Fixture::forest), path(Fixture::meadow)});
    const Window first = fittedInspector(QSize(1600, 1000));
    ASSERT_TRUE(waitForToolbar(Chrome(first.frame), Chrome(first.frame).canvas.center().toPoint() + first.frame.topLeft()));
    screenshot(QStringLiteral("filmstrip"));

    // The third tile shows the meadow (yellow-green; the window fits itself to it), not the harbor (blue to
    // orange). Pixels are read below the pictures' names, which are written across their middles.
    ASSERT_TRUE(press(QStringLiteral("meadow.png"), QStringLiteral("push button"), first.frame)) << describeAccessibles();
    const Window inspector = fittedInspector(QSize(800, 600));
    const Chrome chrome(inspector.frame);
    const QPoint centre = chrome.canvas.center().toPoint() + inspector.frame.topLeft();
    const QPoint belowName(0, 45);
    QImage shot;
    auto isMeadow = [](QRgb p) { return qGreen(p) > qBlue(p) + 40 && qRed(p) > 100; };
    ASSERT_TRUE(waitUntil([&] {
        shot = look();
        return isMeadow(shot.pixel(centre + belowName));
    })) << "the third tile did not show the meadow";
    screenshot(QStringLiteral("third-tile"));

    // Side by side: the meadow (focused) on the left, the first other picture (the harbor) on the right.
    click(chrome.button(1).center());
    const QPoint left = centre - QPoint(int(chrome.canvas.width() / 4), 0);
    const QPoint right = centre + QPoint(int(chrome.canvas.width() / 4), 0);
    ASSERT_TRUE(waitUntil([&] {
        shot = look();
        return isMeadow(shot.pixel(left + belowName)) && !isMeadow(shot.pixel(right + belowName));
    })) << "side by side did not show the meadow beside the harbor";
    moveTo(centre + QPoint(0, int(chrome.canvas.height() / 3)));
    ASSERT_TRUE(waitForToolbar(chrome, chrome.gap(4).center()));
    const QImage sideBySide = look();
    screenshot(QStringLiteral("side-by-side"));

    // Zooming in changes nothing on the toolbar: every button stays where it was, nothing stray appears.
    moveTo(left);
    key(QStringLiteral("plus"));
    ASSERT_TRUE(waitForToolbar(chrome, chrome.gap(4).center()));
    const QRect aroundLeft(left - QPoint(50, 50), QSize(100, 100));
    ASSERT_TRUE(waitUntil([&] { return largestDifference(look().copy(aroundLeft), sideBySide.copy(aroundLeft)) > 30; }))
        << "the zoom did not show";
    const QImage zoomed = look();
    screenshot(QStringLiteral("side-by-side-zoomed"));
    // (The plate lets a tenth of the picture under it through: a small difference is the picture's.)
    for (int i = 0; i < 6; ++i) {
        const QRect tile = chrome.button(i).adjusted(2, 2, -2, -2);
        EXPECT_LT(largestDifference(zoomed.copy(tile), sideBySide.copy(tile)), 40)
            << "toolbar button " << i << " was drawn differently after the zoom";
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_LT(largestDifference(zoomed.copy(chrome.gap(i)), sideBySide.copy(chrome.gap(i))), 40)
            << "something new is drawn between buttons " << i << " and " << i + 1;

    // The slider: its button is the active one, and each button is drawn in its own tile, the gaps empty.
    click(chrome.button(2).center());
    moveTo(chrome.gap(4).center());
    ASSERT_TRUE(waitUntil([&] {
        shot = look();
        const QRgb active = shot.pixel(chrome.button(2).topLeft() + QPoint(5, 19));
        return qRed(active) > qBlue(active) + 8; // the warm tile of the active mode
    })) << "the slider button does not show as active";
    screenshot(QStringLiteral("slider"));
    for (int i = 0; i < 6; ++i)
        EXPECT_GT(brightPixels(shot, chrome.button(i), 55), 8) << "toolbar button " << i << " is not drawn";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(brightPixels(shot, chrome.gap(i), 55), 0) << "something is drawn between buttons " << i << " and "
                                                             << i + 1;

    // Back side by side; the information panel follows the picture under the pointer.
    click(chrome.button(1).center());
    moveTo(right);
    const QList<Window> before = windows();
    key(QStringLiteral("ctrl+i"));
    const std::optional<Window> panel =
        waitForNewWindow(before, [](const Window &window) { return window.frame.size() == QSize(372, 396); });
    ASSERT_TRUE(panel.has_value()) << describeWindows();
    const QRect facts = panel->frame.adjusted(20, 40, -20, -120);
    auto factsShown = [&] { return look().copy(facts); };
    moveTo(right + QPoint(4, 4));
    ASSERT_TRUE(waitUntil([&] { return !factsShown().isNull(); }));
    const QImage overRight = factsShown();
    moveTo(left);
    moveTo(left + QPoint(4, 4));
    QImage overLeft;
    EXPECT_TRUE(waitUntil([&] {
        overLeft = factsShown();
        return largestDifference(overLeft, overRight) > 100;
    })) << "the information did not follow the pointer to the left picture";
    screenshot(QStringLiteral("information-over-the-left"));
    // Clicking the left picture chooses it: the panel then shows what it showed while the pointer was there.
    click(left + QPoint(4, 4));
    EXPECT_TRUE(waitUntil([&] { return largestDifference(factsShown(), overLeft) < 30; }));
    moveTo(right);
    moveTo(right + QPoint(4, 4));
    EXPECT_TRUE(waitUntil([&] { return largestDifference(factsShown(), overRight) < 30; }))
        << "the information did not follow the pointer back to the right picture";
    screenshot(QStringLiteral("information-over-the-right"));
}

// "Export" writes each format, with the format's extension added to a name typed without one and a typed
// extension kept.
TEST_F(InspectorJourney, ExportWritesEachFormatWithItsExtension)
{
    openInspector({path(Fixture::forest)});
    const Window inspector = fittedInspector(QSize(800, 600));
    const Chrome chrome(inspector.frame);
    const QString folder = path(QStringLiteral("Exports"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Export {
        const char *entry; // in the Export submenu
        const char *typed;
        const char *written;
        QByteArray magic; // the file's first bytes
    };
    const Export exports[] = {
        {"Save as PNG…", "plain-png", "plain-png.png", QByteArray("\x89PNG", 4)},
        {"Save as PNG…", "typed.png", "typed.png", QByteArray("\x89PNG", 4)},
        {"Save as JPG…", "plain-jpg", "plain-jpg.jpg", QByteArray("\xFF\xD8\xFF", 3)},
        {"Save as JPG…", "typed.jpeg", "typed.jpeg", QByteArray("\xFF\xD8\xFF", 3)},
        {"Save as WebP…", "plain-webp", "plain-webp.webp", QByteArray("RIFF")},
        {"Save as WebP…", "typed.webp", "typed.webp", QByteArray("RIFF")},
        {"Save as Icon…", "plain-icon", "plain-icon.icns", QByteArray("icns")},
        {"Save as Icon…", "typed.icns", "typed.icns", QByteArray("icns")},
    };
    for (const Export &e : exports) {
        SCOPED_TRACE(e.typed);
        ASSERT_TRUE(waitForToolbar(chrome, chrome.canvas.center().toPoint() + inspector.frame.topLeft()));
        const QList<Window> before = windows();
        ASSERT_TRUE(chooseMenuItem([&] { press(QStringLiteral("More"), QStringLiteral("push button"), inspector.frame); },
                                   {QStringLiteral("Export"), QString::fromUtf8(e.entry)}))
            << describeAccessibles();
        const std::optional<Window> dialog = waitForNewWindow(before, [](const Window &window) {
            return window.title == QStringLiteral("Save As");
        });
        ASSERT_TRUE(dialog.has_value()) << describeWindows();
        if (QByteArray(e.typed) == "plain-png")
            screenshot(QStringLiteral("save-dialog"));
        // The name field has the focus, the proposed name in it, once the window manager made the dialog active: a
        // key sent before (the first dialog, on a busy machine) goes to the window under it.
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == dialog->id; })) << activeWindow().toStdString();
        key(QStringLiteral("ctrl+a"));
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
                                        folder + u'/' + QLatin1String(e.typed)});
        key(QStringLiteral("Return"));
        const QString written = folder + u'/' + QLatin1String(e.written);
        EXPECT_TRUE(waitUntil([&] {
            QFile file(written);
            return file.open(QIODevice::ReadOnly) && file.read(e.magic.size()) == e.magic;
        })) << QDir(folder).entryList(QDir::Files).join(QStringLiteral(", ")).toStdString();
        ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == dialog->id; }));
    }
    screenshot(QStringLiteral("exported"));
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 8) << files.join(QStringLiteral(", ")).toStdString();
    for (const char *extensionless : {"plain-png", "plain-jpg", "plain-webp", "plain-icon"})
        EXPECT_FALSE(QFileInfo::exists(folder + u'/' + QLatin1String(extensionless))) << extensionless;
}

// Ctrl+C puts the shown picture on the clipboard, whole.
TEST_F(InspectorJourney, CopyPutsThePictureOnTheClipboard)
{
    openInspector({path(Fixture::harbor)});
    fittedInspector(QSize(1600, 1000));
    QImage copied;
    ASSERT_TRUE(waitUntil([&] {
        key(QStringLiteral("ctrl+c"));
        return waitUntil([&] {
            const std::optional<QString> types = run(QStringLiteral("xclip"),
                                                     {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                      QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                      QStringLiteral("TARGETS")});
            if (!types || !types->contains(QStringLiteral("image/png")))
                return false;
            QProcess xclip;
            xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                  QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                  QStringLiteral("image/png")});
            xclip.waitForFinished(5000);
            copied = QImage::fromData(xclip.readAllStandardOutput(), "PNG");
            return copied.size() == QSize(1600, 1000);
        }, 3000);
    }, 20000)) << "clipboard picture: " << copied.width() << "x" << copied.height();
    screenshot(QStringLiteral("copied"));
    // The harbor's top-left is its dark blue, its bottom-right its orange.
    const QRgb topLeft = copied.pixel(20, 20), bottomRight = copied.pixel(1580, 980);
    EXPECT_GT(qBlue(topLeft), qRed(topLeft));
    EXPECT_GT(qRed(bottomRight), qBlue(bottomRight));
}

// "Recognize Text" reads English and Simplified Chinese, in a dark panel of the program's own right beside the
// inspector.
TEST_F(InspectorJourney, TextRecognitionReadsEnglishAndChineseBesideTheInspector)
{
    const QString receipt = path(QStringLiteral("Pictures/receipt.png"));
    {
        QImage page(600, 260, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(40);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(30, 30, 560, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Invoice 2026"));
        painter.drawText(QRect(30, 140, 560, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("截图工具"));
        painter.end();
        ASSERT_TRUE(page.save(receipt));
    }
    openInspector({receipt});
    const Window inspector = fittedInspector(QSize(600, 260));
    const Chrome chrome(inspector.frame);
    ASSERT_TRUE(waitForToolbar(chrome, chrome.canvas.center().toPoint() + inspector.frame.topLeft()));
    ASSERT_TRUE(chooseMenuItem([&] { press(QStringLiteral("More"), QStringLiteral("push button"), inspector.frame); },
                               {QStringLiteral("Tools"), QStringLiteral("Recognize Text")}))
        << describeAccessibles();
    const std::optional<Window> panel = waitForTitle(QStringLiteral("Recognize Text"));
    ASSERT_TRUE(panel.has_value()) << describeWindows();
    // Placed once it has slid in: 2 right of the inspector, as tall as it (at least its 200), 320 wide, with no
    // frame of the window manager's.
    const QRect expected(inspector.frame.right() + 1 + 2, inspector.frame.top(), 320,
                         std::max(inspector.frame.height(), 200));
    const std::optional<Window> placed = waitForWindow([&](const Window &window) {
        return window.title == QStringLiteral("Recognize Text") && window.frame == expected;
    });
    EXPECT_TRUE(placed.has_value()) << describeWindows();
    const std::optional<Window> shown = waitForTitle(QStringLiteral("Recognize Text"));
    EXPECT_TRUE(shown && !shown->decorated) << describeWindows();

    // "Copy All" copies what was read.
    QString text;
    // The button is pressed once and the clipboard watched for a while: a toolkit button pressed through the tree
    // clicks 100 ms after its last press, so pressing it again and again would put the click off.
    EXPECT_TRUE(waitUntil([&] {
        press(QStringLiteral("Copy All"), QStringLiteral("push button"), expected, 5000);
        return waitUntil([&] {
            text = run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                 QStringLiteral("clipboard")})
                       .value_or(QString());
            return text.contains(QStringLiteral("Invoice"));
        }, 3000);
    }, 30000)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2026"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("截图工具"))) << text.toStdString();
    const QImage shot = screenshot(QStringLiteral("recognized"));
    // The panel is dark, its title strip too.
    const QRgb strip = shot.pixel(expected.center().x(), expected.top() + 3);
    EXPECT_LT(qMax(qRed(strip), qMax(qGreen(strip), qBlue(strip))), 60);
}

// Ctrl+Shift+X: a region drawn over the picture is saved as a PNG of that many pixels in Pictures/Tobrel and opens
// in a new inspector.
TEST_F(InspectorJourney, CropCaptureSavesTheSelectedRegion)
{
    openInspector({path(Fixture::forest)});
    const Window inspector = fittedInspector(QSize(800, 600));
    key(QStringLiteral("ctrl+shift+x"));
    // The editor's first selection is a centred square; a new one is drawn from the top-left, outside it.
    const QPoint from = inspector.frame.topLeft() + QPoint(40, 40);
    const QPoint to = from + QPoint(200, 150);
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = look();
        // The editor dims the picture outside its selection.
        return qGreen(shot.pixel(from)) < 60;
    })) << "the crop editor did not open";
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                                    QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 10; ++step) {
        const QPoint p = from + (to - from) * step / 10;
        moveTo(p);
    }
    run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    screenshot(QStringLiteral("selection"));
    const QList<Window> before = windows();
    key(QStringLiteral("Return"));
    const QString folder = path(QStringLiteral("Pictures/Tobrel"));
    QString saved;
    ASSERT_TRUE(waitUntil([&] {
        // The name is taken first (an empty file), the picture written into it after.
        const QStringList files = QDir(folder).entryList({QStringLiteral("forest-capture-*.png")}, QDir::Files);
        saved = files.value(0);
        return !saved.isEmpty() && !QImage(folder + u'/' + saved).isNull();
    })) << logTail();
    // The pixel size is in the name and in the file: 200 × 150 points over the 800 × 600 picture as fitted into
    // the canvas.
    const Chrome chrome(inspector.frame);
    const double fit = std::min(chrome.canvas.width() / 800, chrome.canvas.height() / 600);
    const QImage crop(folder + u'/' + saved);
    ASSERT_FALSE(crop.isNull());
    EXPECT_EQ(saved, QStringLiteral("forest-capture-%1x%2.png").arg(crop.width()).arg(crop.height()));
    EXPECT_NEAR(crop.width(), 200 / fit, 4);
    EXPECT_NEAR(crop.height(), 150 / fit, 4);
    // The crop opens in a new inspector.
    EXPECT_TRUE(waitForNewWindow(before, [](const Window &window) {
        return window.title == QStringLiteral("Image Inspect");
    }).has_value()) << describeWindows();
    screenshot(QStringLiteral("capture-opened"));
}

// A tap on the title strip (press and release at once, as touchpads send it) leaves the window where it is; a drag
// moves it.
TEST_F(InspectorJourney, ATapOnTheTitleStripLeavesTheWindowAndADragMovesIt)
{
    openInspector({path(Fixture::forest)});
    const Window inspector = fittedInspector(QSize(800, 600));
    const QPoint strip = inspector.frame.topLeft() + QPoint(inspector.frame.width() / 2 + 120, 10);
    for (int tap = 0; tap < 6; ++tap) {
        click(strip);
        moveTo(strip + QPoint(150, 120));
        moveTo(strip + QPoint(160, 130));
        const std::optional<Window> now = waitForTitle(QStringLiteral("Image Inspect"));
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(now->frame, inspector.frame) << "tap " << tap << " left the window following the pointer";
        moveTo(strip);
    }
    screenshot(QStringLiteral("after-taps"));
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(strip.x()), QString::number(strip.y()),
                                    QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 10; ++step)
        moveTo(strip + QPoint(-10 * step, 6 * step));
    run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(waitForWindow([&](const Window &window) {
        return window.title == QStringLiteral("Image Inspect") &&
               (window.frame.topLeft() - inspector.frame.topLeft()).manhattanLength() > 60;
    }).has_value()) << describeWindows();
    moveTo(strip + QPoint(200, 200));
    screenshot(QStringLiteral("after-drag"));
}

namespace {

// A widget installed in the settings (its command takes an image and a mask), a signed-in session in the keyring
// and a backend address where nothing answers: the session is kept (a refresh that cannot reach the backend signs
// no one out), so a widget command opens its input panel. The session leaves the keyring with this object.
class SignedInWithAMaskWidget {
public:
    explicit SignedInWithAMaskWidget(const QString &home)
    {
        const QJsonObject command{
            {"id", "inpaint"}, {"name", "Inpaint"}, {"description", "Repaints the masked area"},
            {"inputTypes", QJsonArray{"image", "mask"}}, {"inputMimeTypes", QJsonArray{"image/png", "image/jpeg"}},
            {"outputs", QJsonArray{"image"}}, {"taskType", "inpaint"}, {"requiresUpload", true},
            {"parameterSchema", QJsonObject()}};
        const QJsonObject manifest{
            {"schemaVersion", 1}, {"id", "journey.retouch"}, {"version", "1.0.0"}, {"name", "Retouch"},
            {"summary", "Paints over an area"}, {"author", "Journey"}, {"official", false},
            {"execution", QJsonObject{{"mode", "remote"}}}, {"commands", QJsonArray{command}},
            {"privacy", QJsonObject{{"uploadsMedia", true}, {"notice", "Uploads the image."}}},
            {"minimumTobrelVersion", "1.0"}, {"updatedAt", "2026-01-01T00:00:00Z"},
            {"signature", QJsonObject{{"algorithm", "Ed25519"}, {"keyID", "journey"}, {"value", "AA"}}},
            {"creditCost", 2}};
        const QByteArray installed = QJsonDocument(QJsonArray{manifest}).toJson(QJsonDocument::Compact);
        const QJsonObject defaults{
            {"com.tobrel.serviceBaseURL", "http://127.0.0.1:9"},
            {"tobrel.widgets.installed.v2", QJsonObject{{"$data", QString::fromLatin1(installed.toBase64())}}}};
        const QString config = home + QStringLiteral("/.config/Tobrel");
        QDir().mkpath(config);
        QFile file(config + QStringLiteral("/defaults.json"));
        ok = file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(defaults).toJson()) > 0;
        file.close();

        const QJsonObject user{{"id", 7}, {"credits", 40}, {"email", "journey@example.org"}, {"role", "user"},
                               {"auth_provider", "email"}, {"email_verified", true}, {"status", "active"},
                               {"created_at", "2026-01-01T00:00:00Z"}, {"updated_at", "2026-01-01T00:00:00Z"}};
        const QJsonObject session{{"user", user}, {"token", "journey-token"}, {"expires_at", "2099-01-01T00:00:00Z"}};
        ok = ok && SecretStore::system().store(kService, kAccount, QStringLiteral("Tobrel journey session"),
                                               QJsonDocument(session).toJson(QJsonDocument::Compact)) ==
                       SecretStore::Status::ok;
    }
    ~SignedInWithAMaskWidget() { SecretStore::system().remove(kService, kAccount); }
    bool ok = false;

private:
    inline static const QString kService = QStringLiteral("ai.vornalix.tobrel.auth");
    inline static const QString kAccount = QStringLiteral("tobrel.auth.session");
};

} // namespace

// A mask painted over a large picture right after it opened, before its full decode is in, has the picture's own
// pixel size.
TEST_F(InspectorJourney, AMaskDrawnAtOnceOnALargePictureHasThePicturesSize)
{
    // Large and progressive, so its full decode takes a while after the preview (decoded reduced) shows.
    const QSize size(10000, 7500);
    const QString large = path(QStringLiteral("Pictures/panorama.jpg"));
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, QColor(30, 70, 120));
        gradient.setColorAt(1, QColor(220, 160, 80));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        QImageWriter writer(large, "jpeg");
        writer.setQuality(85);
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    }
    SignedInWithAMaskWidget widget(home());
    ASSERT_TRUE(widget.ok) << "the journey's session or settings could not be stored";
    launch();
    selectInXterm(large);
    pressHotkey();
    const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"), 60000);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    const QPoint centre = inspector->frame.center();

    // The preview shows (the picture's colours, not the dark canvas).
    const bool previewShown = waitUntil([&] {
        const QRgb p = look().pixel(centre);
        return qRed(p) > 60 && qGreen(p) > 60;
    }, 30000);
    screenshot(QStringLiteral("preview"));
    ASSERT_TRUE(previewShown) << "the preview did not show" << describeWindows();
    // The context menu's "Widgets" submenu: the widget's row runs its one command. It is chosen as soon as the menu
    // is there: the full decode is still running.
    const std::optional<Window> beforeChoice = waitForTitle(QStringLiteral("Image Inspect"));
    const bool fittedBeforeTheChoice =
        beforeChoice && std::abs(double(beforeChoice->frame.width()) / beforeChoice->frame.height() - 4.0 / 3.0) < 0.02;
    ASSERT_TRUE(chooseMenuItem([&] { click(centre, 3); }, {QStringLiteral("Widgets"), QStringLiteral("Retouch")}))
        << describeAccessibles() << logTail();
    const std::optional<Window> panel =
        waitForWindow([](const Window &window) { return window.frame.size() == QSize(1054, 788); }, 30000);
    ASSERT_TRUE(panel) << describeWindows() << logTail();
    if (fittedBeforeTheChoice)
        std::cout << "[ note ] the full decode was in before the widget was chosen this time\n";
    screenshot(QStringLiteral("input-panel"));

    // "Draw mask", a stroke across the middle, "Use mask".
    const QList<Window> beforeEditor = windows();
    std::optional<Window> editor;
    ASSERT_TRUE(waitUntil([&] {
        press(QStringLiteral("Draw mask"), QStringLiteral("push button"), panel->frame, 5000);
        editor = waitForNewWindow(beforeEditor, [](const Window &window) {
            return window.frame.size() == QSize(1210, 760);
        }, 2000);
        return editor.has_value();
    }, 30000)) << describeWindows();
    const QPoint from = editor->frame.topLeft() + QPoint(337, 378), to = from + QPoint(200, 0);
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                                    QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 10; ++step)
        moveTo(from + (to - from) * step / 10);
    run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    screenshot(QStringLiteral("mask-painted"));
    ASSERT_TRUE(press(QStringLiteral("Use mask"), QStringLiteral("push button"), editor->frame)) << describeAccessibles();

    const QString masks = path(QStringLiteral(".local/share/Tobrel/Widget Masks"));
    QString mask;
    ASSERT_TRUE(waitUntil([&] {
        mask = QDir(masks).entryList({QStringLiteral("mask-*.png")}, QDir::Files).value(0);
        return !mask.isEmpty() && QImageReader(masks + u'/' + mask).size().isValid();
    }, 30000)) << logTail();
    EXPECT_EQ(QImageReader(masks + u'/' + mask).size(), size);
    screenshot(QStringLiteral("mask-used"));
}
