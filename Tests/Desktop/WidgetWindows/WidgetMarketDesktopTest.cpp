// The widget market on a real X desktop, over the fake service: a plain host window the test makes, the shared
// panel beside it, and screenshots of every state in build/desktop-screens (market-*.png).
#include "Core/Preferences.h"
#include "FakeBackend/CatalogRoutes.h"
#include "Support/TestEnvironment.h"
#include "WidgetWindows/WidgetMarketFixtures.h"
#include "Widgets/WidgetManifest.h"
#include "Widgets/WidgetRegistry.h"
#include "Widgets/WidgetSettings.h"
#include "UI/HistoryTextField.h"
#include "WidgetWindows/TaskSearchBox.h"
#include "WidgetWindows/WidgetMarketActionButton.h"
#include "WidgetWindows/WidgetMarketBackButton.h"
#include "WidgetWindows/WidgetMarketDetailView.h"
#include "WidgetWindows/WidgetMarketPanel.h"
#include "WidgetWindows/WidgetMarketRowView.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using TestEnvironment::waitFor;
using Filter = WidgetMarketCatalog::Filter;

namespace {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

bool moveMouse(const QPoint &at)
{
    return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
}

bool click(const QPoint &at)
{
    return moveMouse(at) && xdotool({"click", "1"});
}

void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

void screenshot(const QString &name)
{
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR "/desktop-screens");
    QDir().mkpath(folder);
    pause(150);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/market-" + name + ".png");
}

WidgetMarketRowView *rowFor(WidgetMarketPanel &panel, const QString &id)
{
    for (WidgetMarketRowView *row : panel.rows())
        if (row->manifest().id == id)
            return row;
    return nullptr;
}

QPoint centreOf(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

class WidgetMarketDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.start());
        Preferences::shared().setServiceBaseURL(backend.baseUrl().toString());
        WidgetSettings::shared().setCatalogPublicKey(catalog.marketKey().publicKeyBase64());
        WidgetSettings::shared().setDeveloperPublicKey(catalog.developerKey().publicKeyBase64());
    }
    void TearDown() override { backend.stop(); }

    QJsonObject widget(const QString &id, const QString &name, const QString &version, int commands)
    {
        QJsonObject json = CatalogRoutes::sampleManifest(id, name);
        json["version"] = version;
        json.remove("iconURL");
        QJsonArray list;
        const QJsonObject first = json["commands"].toArray()[0].toObject();
        const char *inputs[] = {"image", "video", "image"};
        for (int i = 0; i < commands; ++i) {
            QJsonObject command = first;
            command["id"] = QStringLiteral("c%1").arg(i);
            command["name"] = QStringLiteral("%1 step %2").arg(name).arg(i + 1);
            command["inputTypes"] = QJsonArray{QString::fromLatin1(inputs[i % 3])};
            list.append(command);
        }
        json["commands"] = list;
        return catalog.signedManifest(json);
    }

    FakeBackend backend;
    CatalogRoutes catalog{backend};
};

TEST_F(WidgetMarketDesktopTest, EveryStateBesideAHostWindow)
{
    // Installed: an old "upscale" (the catalog has a newer one) and a widget the catalog no longer lists.
    WidgetRegistry::shared().install(*WidgetManifest::fromJSONValue(widget("upscale", "Upscale", "1.0", 1)));
    WidgetRegistry::shared().install(*WidgetManifest::fromJSONValue(widget("retired", "Retired Tool", "1.0", 1)));
    catalog.publish(widget("remove-bg", "Remove Background", "1.0", 1));
    catalog.publish(widget("upscale", "Upscale", "2.0", 3));
    catalog.publish(widget("magic", "Magic Eraser", "1.0", 2));

    QWidget host;
    host.setWindowTitle("Host");
    host.setGeometry(60, 60, 600, 500);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    WidgetMarketPanel &panel = WidgetMarketPanel::shared();
    // The first load fails: the list says so, and installed widgets still show under Installed.
    catalog.answerList(CatalogRoutes::failure("maintenance", 503));
    panel.toggle(&host);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(waitFor([&] { return !panel.isLoading(); }));
    EXPECT_EQ(panel.emptyTitleText(), "Could not load widgets");
    screenshot("error");
    const QRect area = host.screen()->availableGeometry();
    EXPECT_EQ(panel.geometry(), WidgetMarketPanel::panelFrame(host.frameGeometry(), area));
    EXPECT_EQ(panel.geometry().left(), host.frameGeometry().right() + 3) << "2 points right of the host";

    // Loading: the list answer is held back.
    QJsonArray items;
    for (const char *id : {"remove-bg", "upscale", "magic"})
        items.append(widget(id, id == QByteArray("remove-bg") ? "Remove Background" : id == QByteArray("upscale") ? "Upscale" : "Magic Eraser",
                            id == QByteArray("upscale") ? "2.0" : "1.0", id == QByteArray("upscale") ? 3 : id == QByteArray("magic") ? 2 : 1));
    catalog.answerList(WidgetMarketFixtures::listAnswer(items, 1500));
    panel.refreshTapped();
    pause(300);
    EXPECT_TRUE(panel.isLoadingOverlayShown());
    screenshot("loading");
    ASSERT_TRUE(waitFor([&] { return !panel.isLoading(); }));

    screenshot("list-marketplace");
    ASSERT_TRUE(rowFor(panel, "upscale"));
    EXPECT_EQ(rowFor(panel, "upscale")->actionButton()->title(), "Update");
    EXPECT_EQ(rowFor(panel, "remove-bg")->actionButton()->title(), "Install");
    ASSERT_TRUE(moveMouse(centreOf(rowFor(panel, "magic"))));
    pause(200);
    EXPECT_TRUE(rowFor(panel, "magic")->isHovering());
    screenshot("list-hover");
    moveMouse(QPoint(5, 790));
    panel.selectFilter(int(Filter::installed));
    screenshot("list-installed");
    panel.selectFilter(int(Filter::updates));
    screenshot("list-updates");
    panel.selectFilter(int(Filter::marketplace));

    panel.searchBox()->field()->setText("zebra");
    EXPECT_EQ(panel.emptyTitleText(), "No matching widgets");
    screenshot("empty-no-match");
    panel.searchBox()->field()->clear();

    // Detail of the updatable widget: three commands, Update and Remove.
    ASSERT_TRUE(click(rowFor(panel, "upscale")->mapToGlobal(QPoint(100, 30))));
    ASSERT_TRUE(waitFor([&] { return panel.detailView() != nullptr; }));
    EXPECT_TRUE(panel.detailView()->primaryAction()->isVisible());
    EXPECT_EQ(panel.detailView()->primaryAction()->title(), "Update");
    EXPECT_TRUE(panel.detailView()->removeAction()->isVisible());
    screenshot("detail");
    ASSERT_TRUE(click(centreOf(panel.detailView()->backButton())));
    ASSERT_TRUE(waitFor([&] { return panel.detailView() == nullptr; }));

    // Installing: the manifest answer is held back; the row stays as it was, then reads Installed.
    FakeBackend::Response held = CatalogRoutes::success(widget("remove-bg", "Remove Background", "1.0", 1));
    held.delayMs = 1200;
    catalog.answerManifest("remove-bg", held);
    ASSERT_TRUE(click(centreOf(rowFor(panel, "remove-bg")->actionButton())));
    pause(300);
    EXPECT_EQ(rowFor(panel, "remove-bg")->actionButton()->title(), "Install");
    screenshot("installing");
    ASSERT_TRUE(waitFor([&] { return rowFor(panel, "remove-bg") &&
                                     rowFor(panel, "remove-bg")->actionButton()->title() == "Installed"; }));
    EXPECT_EQ(panel.subtitleText(), "3 available  ·  3 installed  ·  1 updates");
    screenshot("installed");

    // The panel follows its host and hides on a second toggle.
    host.move(20, 40);
    ASSERT_TRUE(waitFor([&] { return panel.geometry().left() == host.frameGeometry().right() + 3; }));
    EXPECT_EQ(panel.geometry(), WidgetMarketPanel::panelFrame(host.frameGeometry(), area));
    panel.toggle(&host);
    EXPECT_FALSE(panel.isVisible());

    // An empty catalog.
    catalog.answerList(WidgetMarketFixtures::listAnswer(QJsonArray()));
    panel.toggle(&host);
    ASSERT_TRUE(waitFor([&] { return !panel.isLoading(); }));
    EXPECT_EQ(panel.emptyTitleText(), "No widgets available");
    screenshot("empty-catalog");
    catalog.answerList(WidgetMarketFixtures::listAnswer(items));

    // Chinese: a language change replaces the panel.
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::chinese);
    WidgetMarketPanel::discardForLanguageChange();
    WidgetMarketPanel &chinese = WidgetMarketPanel::shared();
    EXPECT_NE(&chinese, &panel);
    chinese.toggle(&host);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chinese));
    ASSERT_TRUE(waitFor([&] { return !chinese.isLoading(); }));
    EXPECT_EQ(chinese.catalogFilter(), Filter::marketplace);
    screenshot("list-zh");
    chinese.showDetails("upscale");
    screenshot("detail-zh");
    chinese.closePanel();
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
}
