#include "Core/Logger.h"
#include "FakeBackend/CatalogRoutes.h"
#include "Platform/UserDefaults.h"
#include "Support/TestEnvironment.h"
#include "Widgets/WidgetCatalogClient.h"
#include "Widgets/WidgetRegistry.h"
#include "UI/HistoryTextField.h"
#include "WidgetWindows/TaskGhostButton.h"
#include "WidgetWindows/WidgetMarketFixtures.h"
#include "WidgetWindows/TaskSearchBox.h"
#include "WidgetWindows/WidgetMarketActionButton.h"
#include "WidgetWindows/WidgetMarketBackButton.h"
#include "WidgetWindows/WidgetMarketDetailView.h"
#include "WidgetWindows/WidgetMarketIconLoader.h"
#include "WidgetWindows/WidgetMarketIconTile.h"
#include "WidgetWindows/WidgetMarketPanel.h"
#include "WidgetWindows/WidgetMarketRowView.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using TestEnvironment::waitFor;
using WidgetMarketFixtures::png;
using Filter = WidgetMarketCatalog::Filter;

namespace {

QStringList ids(const QList<WidgetMarketRowView *> &rows)
{
    QStringList result;
    for (const WidgetMarketRowView *row : rows)
        result.append(row->manifest().id);
    return result;
}

QString logText()
{
    Logger::shared().flush();
    QFile log(Logger::shared().logFilePath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace

class WidgetMarketPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.start());
        defaults = std::make_unique<UserDefaults>(
            QDir(TestEnvironment::makeFolder(QStringLiteral("market-defaults"))).filePath("defaults.json"));
        registry = std::make_unique<WidgetRegistry>(*defaults);
        WidgetCatalogClient::Configuration configuration;
        configuration.serviceBaseURL = backend.baseUrl().toString();
        configuration.marketPublicKey = catalog.marketKey().publicKey();
        configuration.developerPublicKey = catalog.developerKey().publicKey();
        configuration.timeoutMs = 3000;
        client = std::make_unique<WidgetCatalogClient>(configuration);
        parent.setGeometry(100, 100, 500, 500);
    }
    void TearDown() override
    {
        panel.reset();
        backend.stop();
    }

    void publish(const QString &id, const QString &name = QStringLiteral("Upscale"))
    {
        catalog.publish(catalog.signedManifest(CatalogRoutes::sampleManifest(id, name)));
    }
    WidgetManifest verified(const QString &id, const QString &name = QStringLiteral("Upscale"))
    {
        return *WidgetManifest::fromJSONValue(catalog.signedManifest(CatalogRoutes::sampleManifest(id, name)));
    }
    WidgetMarketPanel &openPanel()
    {
        panel = std::make_unique<WidgetMarketPanel>(*client, *registry);
        panel->toggle(&parent);
        return *panel;
    }
    bool waitForLoad() { return waitFor([&] { return !panel->isLoading(); }); }

    FakeBackend backend;
    CatalogRoutes catalog{backend};
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<WidgetRegistry> registry;
    std::unique_ptr<WidgetCatalogClient> client;
    QWidget parent;
    std::unique_ptr<WidgetMarketPanel> panel;
};

TEST_F(WidgetMarketPanelTest, FirstLoadRunsUnderTheOverlayThenListsCatalogAndInstalled)
{
    publish("a", "Alpha");
    publish("b", "Beta");
    registry->install(verified("local", "Local Only"));
    QJsonArray items;
    for (const auto &[id, name] : {std::pair("a", "Alpha"), std::pair("b", "Beta")})
        items.append(catalog.signedManifest(CatalogRoutes::sampleManifest(id, name)));
    catalog.answerList(WidgetMarketFixtures::listAnswer(items, 400));

    WidgetMarketPanel &market = openPanel();
    EXPECT_TRUE(market.isVisible());
    EXPECT_TRUE(market.isLoadingOverlayShown());
    EXPECT_EQ(market.subtitleText(), "Loading…");
    EXPECT_EQ(market.footerText(), "Loading…");
    EXPECT_EQ(market.placeholderText(), "Search widgets");
    EXPECT_FALSE(market.isEmptyStateShown());
    market.selectFilter(int(Filter::installed));
    EXPECT_EQ(ids(market.rows()), QStringList({"local"})) << "installed widgets show at once";
    market.selectFilter(int(Filter::marketplace));

    ASSERT_TRUE(waitForLoad());
    EXPECT_FALSE(market.isLoadingOverlayShown());
    EXPECT_EQ(market.subtitleText(), "2 available  ·  1 installed  ·  0 updates");
    EXPECT_EQ(market.footerText(), "2 widgets  •  Marketplace");
    EXPECT_EQ(market.placeholderText(), "Search 2 widgets");
    EXPECT_EQ(ids(market.rows()), QStringList({"a", "b"}));
    EXPECT_EQ(market.rows()[0]->actionButton()->title(), "Install");
    market.selectFilter(int(Filter::installed));
    ASSERT_EQ(ids(market.rows()), QStringList({"local"}));
    EXPECT_EQ(market.rows()[0]->actionButton()->title(), "Installed") << "gone from the catalog";
    EXPECT_EQ(backend.requestCount("GET", "/api/v2/widgets"), 1);
}

TEST_F(WidgetMarketPanelTest, AFailedLoadKeepsTheListAndSaysSoWhenNothingShows)
{
    publish("a");
    WidgetMarketPanel &market = openPanel();
    ASSERT_TRUE(waitForLoad());
    ASSERT_EQ(ids(market.rows()), QStringList({"a"}));

    catalog.answerList(CatalogRoutes::failure("down", 503));
    market.refreshTapped();
    EXPECT_TRUE(market.isLoadingOverlayShown()) << "Refresh always shows the overlay";
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(ids(market.rows()), QStringList({"a"})) << "the previous list stays";
    EXPECT_TRUE(logText().contains("WidgetMarketPanel: catalog fetch failed: "));
    market.selectFilter(int(Filter::updates));
    EXPECT_TRUE(market.isEmptyStateShown());
    EXPECT_EQ(market.emptyTitleText(), "Could not load widgets");
    // The cause first, then what to do.
    const QString hint = market.emptyHintText();
    EXPECT_TRUE(hint.endsWith(" Check the connection, then refresh to load the catalog.")) << hint.toStdString();
    EXPECT_GT(hint.indexOf(QLatin1Char(' ')), 1) << hint.toStdString();
}

TEST_F(WidgetMarketPanelTest, SearchPillsAndSortRebuildTheList)
{
    for (const auto &[id, name] : {std::pair("1", "beta"), std::pair("2", "Alpha"), std::pair("3", "alpha")})
        publish(id, name);
    registry->install(verified("2", "Alpha"));
    WidgetMarketPanel &market = openPanel();
    ASSERT_TRUE(waitForLoad());

    market.toggleNameSort();
    EXPECT_EQ(ids(market.rows()), QStringList({"2", "3", "1"}));
    EXPECT_TRUE(market.sortButton()->isActive());
    market.searchBox()->field()->setText(QStringLiteral("  ALP "));
    EXPECT_EQ(ids(market.rows()), QStringList({"2", "3"}));
    market.searchBox()->field()->setText(QStringLiteral("zebra"));
    EXPECT_TRUE(market.isEmptyStateShown());
    EXPECT_EQ(market.emptyTitleText(), "No matching widgets");
    EXPECT_EQ(market.emptyHintText(), "Try a different search, or clear it to see every widget.");
    EXPECT_EQ(market.footerText(), "0 widgets  •  Marketplace");
    market.searchBox()->field()->clear();
    market.selectFilter(int(Filter::installed));
    EXPECT_EQ(ids(market.rows()), QStringList({"2"}));
}

TEST_F(WidgetMarketPanelTest, TheScrollHintShowsOnlyWhenTheListScrolls)
{
    for (int i = 0; i < 12; ++i)
        publish(QStringLiteral("w%1").arg(i));
    WidgetMarketPanel &market = openPanel();
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(market.isScrollHintShown());
    QScrollBar *bar = market.listScrollArea()->verticalScrollBar();
    bar->setValue(200);
    market.selectFilter(int(Filter::marketplace));
    EXPECT_EQ(bar->value(), 200) << "the pill already selected changes nothing";
    market.selectFilter(int(Filter::installed));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(market.isScrollHintShown());
}

TEST_F(WidgetMarketPanelTest, TwoQuickInstallsLeaveOneEntryAtTheEnd)
{
    publish("new");
    publish("other");
    registry->install(verified("other"));
    WidgetMarketPanel &market = openPanel();
    ASSERT_TRUE(waitForLoad());
    ASSERT_EQ(ids(market.rows()), QStringList({"new", "other"}));
    WidgetMarketActionButton *install = market.rows()[0]->actionButton();
    ASSERT_EQ(install->title(), "Install");
    QTest::mouseClick(install, Qt::LeftButton);
    QTest::mouseClick(install, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return backend.requestCount("GET", "/api/v2/widgets/new") == 2; }));
    ASSERT_TRUE(waitFor([&] { return registry->installed().size() == 2; }));
    QTest::qWait(200);
    QStringList installed;
    for (const WidgetManifest &m : registry->installed())
        installed.append(m.id);
    EXPECT_EQ(installed, QStringList({"other", "new"}));
    EXPECT_EQ(market.subtitleText(), "2 available  ·  2 installed  ·  0 updates");
    EXPECT_EQ(market.rows()[0]->actionButton()->title(), "Installed");
}

TEST_F(WidgetMarketPanelTest, AManifestThatDoesNotVerifyIsOnlyLogged)
{
    QJsonObject tampered = catalog.signedManifest(CatalogRoutes::sampleManifest("bad"));
    tampered["summary"] = QStringLiteral("Changed after signing.");
    catalog.publish(tampered);
    WidgetMarketPanel &market = openPanel();
    ASSERT_TRUE(waitForLoad());
    ASSERT_EQ(ids(market.rows()), QStringList({"bad"}));
    QTest::mouseClick(market.rows()[0]->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return logText().contains("WidgetMarketPanel: install failed: "); }));
    EXPECT_TRUE(registry->installed().isEmpty());
    EXPECT_EQ(market.rows()[0]->actionButton()->title(), "Install");
}

TEST_F(WidgetMarketPanelTest, DetailPageFollowsTheRegistryUntilBack)
{
    publish("a");
    registry->install(verified("gone"));
    WidgetMarketPanel &market = openPanel();
    ASSERT_TRUE(waitForLoad());
    market.selectFilter(int(Filter::installed));
    ASSERT_EQ(ids(market.rows()), QStringList({"gone"}));
    QTest::mouseClick(market.rows()[0]->actionButton(), Qt::LeftButton); // "Installed" opens the details
    ASSERT_TRUE(market.detailView());
    EXPECT_EQ(market.subtitleText(), "Widget details");
    EXPECT_FALSE(market.searchBox()->isVisible());
    EXPECT_TRUE(market.detailView()->removeAction()->isVisible());
    EXPECT_FALSE(market.detailView()->primaryAction()->isVisible());

    QTest::mouseClick(market.detailView()->removeAction(), Qt::LeftButton);
    ASSERT_TRUE(market.detailView()) << "the page stays open";
    EXPECT_FALSE(market.detailView()->removeAction()->isVisible());
    EXPECT_FALSE(market.detailView()->primaryAction()->isVisible()) << "neither installed nor available";
    EXPECT_TRUE(registry->installed().isEmpty());

    QTest::mousePress(market.detailView()->backButton(), Qt::LeftButton);
    EXPECT_FALSE(market.detailView());
    EXPECT_TRUE(market.searchBox()->isVisible());
    EXPECT_TRUE(market.rows().isEmpty()) << "it left every pill";
}

TEST_F(WidgetMarketPanelTest, ToggleHidesFromTheSameParentAndMovesToAnother)
{
    publish("a");
    WidgetMarketPanel &market = openPanel();
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(market.attachedParent(), &parent);
    market.toggle(&parent);
    EXPECT_FALSE(market.isVisible());
    EXPECT_EQ(market.attachedParent(), nullptr);

    QWidget second;
    second.setGeometry(50, 50, 300, 300);
    market.toggle(&parent);
    EXPECT_TRUE(market.isLoading()) << "a quiet refresh on each later showing";
    EXPECT_FALSE(market.isLoadingOverlayShown()) << "the list stays visible meanwhile";
    market.toggle(&second);
    EXPECT_TRUE(market.isVisible()) << "from another window it moves there";
    EXPECT_EQ(market.attachedParent(), &second);
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(backend.requestCount("GET", "/api/v2/widgets"), 2) << "no second request while one runs";
    market.close();
    EXPECT_FALSE(market.isVisible());
    EXPECT_EQ(ids(market.rows()), QStringList({"a"})) << "closing only hides";
}

TEST(WidgetMarketPanelFrameTest, SitsBesideTheParentInsideTheScreen)
{
    struct Row {
        const char *name;
        QRect parent, area, expected;
    };
    const Row rows[] = {
        {"room on the right", QRect(100, 100, 600, 500), QRect(0, 0, 1920, 1080), QRect(702, 100, 448, 824)},
        {"parent at the right edge", QRect(1200, 100, 600, 500), QRect(0, 0, 1920, 1080), QRect(1472, 100, 448, 824)},
        {"short screen", QRect(100, 10, 600, 500), QRect(0, 23, 1280, 777), QRect(702, 23, 448, 777)},
        {"parent low on the screen", QRect(100, 600, 600, 400), QRect(0, 0, 1920, 1080), QRect(702, 256, 448, 824)},
        {"narrow screen", QRect(0, 0, 300, 300), QRect(0, 0, 420, 700), QRect(0, 0, 420, 700)},
    };
    for (const Row &row : rows)
        EXPECT_EQ(WidgetMarketPanel::panelFrame(row.parent, row.area), row.expected) << row.name;
}

class WidgetMarketIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.start());
        WidgetMarketIconLoader::clearCacheForTesting();
        const QUrl base = backend.baseUrl();
        WidgetMarketIconLoader::setAddressMapForTesting([base](const QUrl &url) {
            QUrl local = base;
            local.setPath(url.path());
            return local;
        });
        backend.route("GET", "/icons/small\\.png", [](const FakeBackend::Request &) {
            FakeBackend::Response response;
            response.contentType = "image/png";
            response.body = png(QSize(96, 96));
            return response;
        });
        backend.route("GET", "/icons/huge\\.png", [](const FakeBackend::Request &) {
            FakeBackend::Response response;
            response.contentType = "image/png";
            response.body = png(QSize(4000, 40));
            return response;
        });
    }
    void TearDown() override
    {
        WidgetMarketIconLoader::setAddressMapForTesting({});
        WidgetMarketIconLoader::clearCacheForTesting();
        backend.stop();
    }

    FakeBackend backend;
};

TEST_F(WidgetMarketIconTest, AnArrivedIconServesLaterTilesWithoutARequest)
{
    const QString address = QStringLiteral("https://cdn.example.com/icons/small.png");
    WidgetMarketIconTile first;
    first.configure("UP", Qt::black, address);
    ASSERT_TRUE(waitFor([&] { return first.showsIcon(); }));
    EXPECT_EQ(backend.requestCount("GET", "/icons/small.png"), 1);

    WidgetMarketIconTile second;
    second.configure("UP", Qt::black, address);
    EXPECT_TRUE(second.showsIcon()) << "at once, from the cache";
    EXPECT_EQ(backend.requestCount("GET", "/icons/small.png"), 1);
}

TEST_F(WidgetMarketIconTest, UnsafeAndOversizedIconsLeaveTheMonogram)
{
    WidgetMarketIconTile plain, capitals, huge;
    plain.configure("UP", Qt::black, QStringLiteral("http://cdn.example.com/icons/small.png"));
    capitals.configure("UP", Qt::black, QStringLiteral("HTTPS://cdn.example.com/icons/small.png"));
    huge.configure("UP", Qt::black, QStringLiteral("https://cdn.example.com/icons/huge.png"));
    ASSERT_TRUE(waitFor([&] { return backend.requestCount("GET", "/icons/huge.png") == 1; }));
    QTest::qWait(300);
    EXPECT_FALSE(huge.showsIcon());
    EXPECT_FALSE(plain.showsIcon());
    EXPECT_FALSE(capitals.showsIcon());
    EXPECT_EQ(backend.requestCount("GET", "/icons/small.png"), 0) << "never fetched";
    EXPECT_EQ(huge.monogram(), "UP");
}
