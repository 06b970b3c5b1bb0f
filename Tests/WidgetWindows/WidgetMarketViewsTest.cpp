#include "Core/Preferences.h"
#include "Support/TestEnvironment.h"
#include "UI/PanelStyle.h"
#include "WidgetMarketFixtures.h"
#include "WidgetWindows/WidgetMarketActionButton.h"
#include "WidgetWindows/WidgetMarketBackButton.h"
#include "WidgetWindows/WidgetMarketDetailView.h"
#include "WidgetWindows/WidgetMarketIconLoader.h"
#include "WidgetWindows/WidgetMarketIconTile.h"
#include "WidgetWindows/WidgetMarketLoadingIndicator.h"
#include "WidgetWindows/WidgetMarketRowView.h"
#include "WidgetWindows/WidgetMarketTextView.h"
#include "WidgetWindows/WidgetResultURLButton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QBuffer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include "Support/HostilePictures.h"

#include <gtest/gtest.h>

using WidgetMarketFixtures::manifest;
using WidgetMarketFixtures::png;
using Style = WidgetMarketActionButton::Style;

namespace {

WidgetCommand command(const QString &id, const QStringList &inputs, const QStringList &outputs)
{
    WidgetCommand c = manifest("x").commands[0];
    c.id = id;
    c.name = id;
    c.inputTypes = inputs;
    c.outputs = outputs;
    return c;
}

WidgetMarketTextView *textStartingWith(const WidgetMarketDetailView &page, const QString &prefix)
{
    for (WidgetMarketTextView *text : page.texts()) {
        if (text->stringValue().startsWith(prefix))
            return text;
    }
    return nullptr;
}

} // namespace

TEST(WidgetMarketViewsTest, RowButtonSaysWhatAClickDoes)
{
    struct Row {
        const char *name;
        bool installed, update, removed;
        Style style;
        bool installs; // else the button opens the details
    };
    const Row rows[] = {
        {"not installed", false, false, false, Style::install, true},
        {"installed and current", true, false, false, Style::installed, false},
        {"installed with an update", true, true, false, Style::update, true},
        {"gone from the catalog, update flag set", true, true, true, Style::installed, false},
    };
    for (const Row &row : rows) {
        WidgetMarketRowView view(manifest("w"), row.installed, row.update, row.removed);
        view.resize(400, 84);
        view.show();
        int installs = 0, details = 0;
        view.onInstall = [&] { ++installs; };
        view.onShowDetails = [&] { ++details; };
        EXPECT_EQ(view.actionButton()->style(), row.style) << row.name;
        const int width = WidgetMarketActionButton::rowWidth(row.style);
        EXPECT_EQ(view.actionButton()->geometry(), QRect(400 - 12 - width, 26, width, 32)) << row.name;
        EXPECT_EQ(view.nameLabel()->geometry(), QRect(72, 22, 400 - 12 - width - 84, 16)) << row.name;
        QTest::mouseClick(view.actionButton(), Qt::LeftButton);
        EXPECT_EQ(installs, row.installs ? 1 : 0) << row.name;
        EXPECT_EQ(details, row.installs ? 0 : 1) << row.name << ": a button click never also opens the details";
    }
}

TEST(WidgetMarketViewsTest, ClicksOutsideTheButtonOpenTheDetails)
{
    WidgetMarketRowView view(manifest("w", "Remove Background"), false, false, false);
    view.resize(400, 84);
    view.show();
    int installs = 0, details = 0;
    view.onInstall = [&] { ++installs; };
    view.onShowDetails = [&] { ++details; };
    EXPECT_EQ(view.hitTarget(QPoint(330, 40)), view.actionButton());
    EXPECT_EQ(view.hitTarget(QPoint(30, 40)), &view) << "the tile";
    EXPECT_EQ(view.hitTarget(QPoint(100, 28)), &view) << "the name";
    EXPECT_EQ(view.hitTarget(QPoint(401, 40)), nullptr);
    for (const QPoint &at : {QPoint(30, 40), QPoint(100, 28), QPoint(100, 50)}) {
        QWidget *target = view.childAt(at) ? view.childAt(at) : &view;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&view, at));
    }
    EXPECT_EQ(details, 3);
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(view.iconTile()->monogram(), "RB");

    EXPECT_EQ(view.background(), PanelStyle::inspectChrome());
    view.setHovering(true);
    EXPECT_EQ(view.background(), QColor(28, 29, 34));
    EXPECT_EQ(view.borderColor(), PanelStyle::withAlpha(Qt::white, 0.14));
}

TEST(WidgetMarketViewsTest, DetailPagePlacesCommandsCostAndKinds)
{
    const WidgetManifest three = manifest("w", "Upscale", [](WidgetManifest &m) {
        m.commands = {command("a", {"video"}, {"image"}), command("b", {"image"}, {"image"}),
                      command("c", {"image"}, {"text"})};
        m.creditCost = 0;
    });
    WidgetMarketDetailView page(three, false, false, true);
    page.resize(448, 772);
    page.show();
    EXPECT_EQ(page.contentHeight(), 798);
    WidgetMarketTextView *input = textStartingWith(page, "Input: ");
    ASSERT_TRUE(input);
    EXPECT_EQ(input->stringValue(), "Input: Image, Video");
    EXPECT_EQ(input->geometry().y(), 608);
    const int columnWidth = page.column()->width();
    EXPECT_GE(columnWidth, 390) << "400 wide at this panel width, less a scroll bar";
    EXPECT_EQ(input->width(), columnWidth);
    EXPECT_EQ(textStartingWith(page, "Output: ")->stringValue(), "Output: Image, Text");
    EXPECT_TRUE(textStartingWith(page, "Free of charge"));
    EXPECT_TRUE(textStartingWith(page, "Not installed"));

    struct Cost {
        std::optional<qint64> cost;
        bool free;
    };
    for (const Cost &row : {Cost{std::nullopt, false}, Cost{-3, true}, Cost{2, false}}) {
        const WidgetManifest m = manifest("w", "Upscale", [&](WidgetManifest &w) { w.creditCost = row.cost; });
        WidgetMarketDetailView costPage(m, true, false, true);
        const QString expected = row.free ? QStringLiteral("Free of charge") : m.creditCostLabel();
        EXPECT_TRUE(textStartingWith(costPage, expected)) << expected.toStdString();
    }

    // Wider panel: every text but the tile stretches with the column.
    page.resize(548, 772);
    EXPECT_EQ(input->width(), columnWidth + 100);
}

TEST(WidgetMarketViewsTest, DetailButtonsFollowInstallState)
{
    struct Row {
        const char *name;
        bool installed, update, available;
        std::optional<QRectF> primary, remove;
    };
    const QSizeF page(448, 772);
    const QRectF full(24, 696, 400, 40);
    const Row rows[] = {
        {"available, not installed", false, false, true, full, std::nullopt},
        {"installed and current", true, false, true, std::nullopt, full},
        {"installed with an update", true, true, true, QRectF(24, 696, 268, 40), QRectF(304, 696, 120, 40)},
        {"gone from the catalog with an update flag", true, true, false, std::nullopt, full},
        {"neither installed nor available", false, false, false, std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        const auto [primary, remove] = WidgetMarketDetailView::actionFrames(page, row.installed, row.update,
                                                                            row.available);
        EXPECT_EQ(primary, row.primary) << row.name;
        EXPECT_EQ(remove, row.remove) << row.name;
    }

    WidgetMarketDetailView view(manifest("w"), true, true, true);
    view.resize(page.toSize());
    view.show();
    EXPECT_EQ(view.primaryAction()->title(), "Update");
    EXPECT_EQ(view.removeAction()->title(), "Remove");
    int installs = 0, removes = 0, backs = 0;
    view.onInstall = [&] { ++installs; };
    view.onRemove = [&] { ++removes; };
    view.onBack = [&] { ++backs; };
    QTest::mouseClick(view.primaryAction(), Qt::LeftButton);
    QTest::mouseClick(view.removeAction(), Qt::LeftButton);
    QTest::mousePress(view.backButton(), Qt::LeftButton);
    EXPECT_EQ(std::tuple(installs, removes, backs), std::tuple(1, 1, 1));
}

TEST(WidgetMarketViewsTest, DetailScrollOffsetIsKeptInRange)
{
    const WidgetManifest tall = manifest("w", "Upscale", [](WidgetManifest &m) {
        m.commands = {command("a", {"image"}, {"image"}), command("b", {"image"}, {"image"}),
                      command("c", {"image"}, {"image"}), command("d", {"image"}, {"image"})};
    });
    WidgetMarketDetailView page(tall, false, false, true);
    page.resize(448, 600);
    page.show();
    const int largest = page.column()->height() - page.scrollArea()->viewport()->height();
    ASSERT_GT(largest, 0);
    page.restoreScrollOffset(QPoint(0, -50));
    EXPECT_EQ(page.scrollOffset().y(), 0);
    page.restoreScrollOffset(QPoint(0, 120));
    EXPECT_EQ(page.scrollOffset().y(), 120);
    page.restoreScrollOffset(QPoint(0, 100000));
    EXPECT_EQ(page.scrollOffset().y(), largest);

    WidgetMarketDetailView shortPage(manifest("s"), false, false, true);
    shortPage.resize(448, 1400);
    shortPage.show();
    shortPage.restoreScrollOffset(QPoint(0, 300));
    EXPECT_EQ(shortPage.scrollOffset().y(), 0);
}

TEST(WidgetMarketViewsTest, CappedTextsMeasureTheirOwnHeight)
{
    const QFont font = PanelStyle::inspectFont(13, QFont::Normal);
    WidgetMarketTextView text(QStringLiteral("One short line"));
    text.setFont(font);
    text.setMaximumNumberOfLines(0);
    text.setMaximumTextHeight(48);
    text.setGeometry(0, 0, 400, 48);
    text.show();
    const int oneLine = text.height();
    EXPECT_GT(oneLine, 10);
    EXPECT_LT(oneLine, 48);
    text.setStringValue(QStringLiteral("line\n").repeated(10));
    EXPECT_EQ(text.height(), 48);
    text.resize(0, 10);
    EXPECT_EQ(WidgetMarketTextView::cappedHeight("word word", font, 0, 1000),
              WidgetMarketTextView::cappedHeight("word word", font, 1, 1000))
        << "width 0 measures at width 1";

    WidgetMarketTextView twoLines(QStringLiteral("many words ").repeated(40));
    twoLines.setFont(font);
    twoLines.setMaximumNumberOfLines(2);
    twoLines.resize(200, 200);
    EXPECT_LT(twoLines.drawingRect().height(), 60) << "two lines at most";
    EXPECT_TRUE(twoLines.testAttribute(Qt::WA_TransparentForMouseEvents));

    // Catalog texts are plain everywhere, tool tips included.
    text.setPlainToolTip(QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(text.toolTip(), "&lt;b&gt;bold&lt;/b&gt;");
}

TEST(WidgetMarketViewsTest, BackButtonActsOnReturnEnterAndSpaceOnly)
{
    WidgetMarketBackButton button;
    button.resize(400, 32);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        QTest::keyClick(&button, key);
    EXPECT_EQ(clicked.count(), 3);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&button, &other);
    EXPECT_FALSE(other.isAccepted()) << "other keys pass on";
    button.setEnabled(false);
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_EQ(button.label()->stringValue(), "Back to widgets");
}

TEST(WidgetMarketViewsTest, ActionTitlesFollowTheLanguage)
{
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::chinese);
    WidgetMarketActionButton button;
    const QList<std::pair<Style, QString>> titles = {{Style::install, "安装"}, {Style::installed, "已安装"},
                                                     {Style::update, "更新"}, {Style::remove, "移除"}};
    for (const auto &[style, title] : titles) {
        button.setStyle(style);
        button.applyAppearance();
        EXPECT_EQ(button.title(), title);
        EXPECT_EQ(button.accessibleName(), title);
    }
    EXPECT_EQ(WidgetMarketBackButton().label()->stringValue(), "返回 Widget 列表");
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);

    button.setStyle(Style::installed);
    button.applyAppearance();
    EXPECT_EQ(button.background(), PanelStyle::withAlpha(PanelStyle::success(), 0.14));
    EXPECT_EQ(button.borderWidth(), 1);
}

TEST(WidgetMarketViewsTest, SpinnerStandsStillWithReducedMotion)
{
    WidgetMarketLoadingIndicator spinner;
    qputenv("TOBREL_REDUCE_MOTION", "1");
    spinner.setAnimating(true);
    EXPECT_FALSE(spinner.isAnimating());
    qputenv("TOBREL_REDUCE_MOTION", "0");
    spinner.setAnimating(true);
    EXPECT_TRUE(spinner.isAnimating());
    spinner.setAnimating(false);
    EXPECT_FALSE(spinner.isAnimating());
    qunsetenv("TOBREL_REDUCE_MOTION");
}

TEST(WidgetMarketViewsTest, ResultURLButtonPressesOnMouseDownInsideAndForScreenReaders)
{
    WidgetResultURLButton button;
    button.resize(34, 34);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(17, 17)); // no onPress: nothing happens
    int presses = 0;
    button.onPress = [&] { ++presses; };
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(17, 17));
    EXPECT_EQ(presses, 1) << "acts on the press";
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(17, 17));
    EXPECT_EQ(presses, 1) << "the release does nothing more";
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 17));
    EXPECT_EQ(presses, 1) << "outside the bounds";

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&button);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return presses == 2; }, 2000));
    EXPECT_EQ(button.toolTip(), "Copy result URL");
    EXPECT_EQ(WidgetResultURLButton::iconRect(), QRectF(9, 9, 16, 16));
    EXPECT_EQ(button.background(), PanelStyle::inspectToolbar());
}

TEST(WidgetMarketViewsTest, IconsAreFetchedOnlyOverHttpsAndDecodedWithinLimits)
{
    struct Row {
        const char *url;
        bool fetchable;
    };
    for (const Row &row : {Row{"https://cdn.example.com/a.png", true}, Row{"http://cdn.example.com/a.png", false},
                           Row{"HTTPS://cdn.example.com/a.png", false}, Row{"//cdn.example.com/a.png", false},
                           Row{"cdn.example.com/a.png", false}})
        EXPECT_EQ(WidgetMarketIconLoader::isFetchable(QString::fromLatin1(row.url)), row.fetchable) << row.url;

    EXPECT_EQ(WidgetMarketIconLoader::decode(png(QSize(64, 32)))->size(), QSize(64, 32));
    EXPECT_EQ(WidgetMarketIconLoader::decode(png(QSize(1024, 512)))->size(), QSize(256, 128)) << "kept small";
    EXPECT_FALSE(WidgetMarketIconLoader::decode(png(QSize(2049, 16)))) << "refused before decoding";
    EXPECT_FALSE(WidgetMarketIconLoader::decode("<html>not a picture</html>"));
    // An SVG icon is drawn by the picture helper, kept as small; one the renderer cannot bear is no icon.
    EXPECT_EQ(WidgetMarketIconLoader::decode("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" "
                                             "height=\"512\"><rect width=\"9\" height=\"9\"/></svg>")
                  ->size(),
        QSize(256, 128));
    EXPECT_FALSE(WidgetMarketIconLoader::decode(HostilePictures::useChainForward(99990)));
}
