#include "Core/Preferences.h"
#include "WidgetMarketFixtures.h"
#include "WidgetWindows/WidgetMarketCatalog.h"
#include "WidgetWindows/WidgetMarketRowView.h"
#include "WidgetWindows/WidgetMarketScrollIndicator.h"

#include <gtest/gtest.h>

using WidgetMarketFixtures::manifest;
using Filter = WidgetMarketCatalog::Filter;

namespace {

QStringList ids(const QList<WidgetManifest> &list)
{
    QStringList result;
    for (const WidgetManifest &m : list)
        result.append(m.id);
    return result;
}

QStringList names(const QList<WidgetManifest> &list)
{
    QStringList result;
    for (const WidgetManifest &m : list)
        result.append(m.name);
    return result;
}

} // namespace

TEST(WidgetMarketCatalogTest, CatalogComesFirstAndInstalledWidgetsMissingFromItFollowInRegistryOrder)
{
    const QList<WidgetManifest> catalog = {manifest("a"), manifest("b")};
    const QList<WidgetManifest> installed = {manifest("c"), manifest("a", "Old A"), manifest("d")};
    const QList<WidgetManifest> merged = WidgetMarketCatalog::mergeInstalled(catalog, installed);
    EXPECT_EQ(ids(merged), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(merged[0].name, "Upscale") << "an id in both keeps the catalog's manifest";
}

TEST(WidgetMarketCatalogTest, OnlyWhatTheUserSeesOrRunsMakesAnUpdate)
{
    using Change = std::function<void(WidgetManifest &)>;
    const auto cost = [](std::optional<qint64> value) { return Change([value](WidgetManifest &m) { m.creditCost = value; }); };
    struct Row {
        const char *name;
        Change catalog;
        Change installed;
        bool update;
    };
    const Row rows[] = {
        {"identical", {}, {}, false},
        {"publication time", [](WidgetManifest &m) { m.updatedAt = "2027-01-01T00:00:00Z"; }, {}, false},
        {"signature", [](WidgetManifest &m) { m.signature.value = "other"; }, {}, false},
        {"upload flag", [](WidgetManifest &m) { m.privacy.uploadsMedia = false; }, {}, false},
        {"higher version", [](WidgetManifest &m) { m.version = "2.0.0"; }, {}, true},
        {"lower version", [](WidgetManifest &m) { m.version = "0.9.0"; }, {}, true},
        {"privacy notice", [](WidgetManifest &m) { m.privacy.notice = "Nothing leaves."; }, {}, true},
        {"command text", [](WidgetManifest &m) { m.commands[0].description = "New."; }, {}, true},
        {"cost absent against 1", cost(std::nullopt), cost(1), false},
        {"cost absent against 0", cost(std::nullopt), cost(0), true},
        {"cost -5 against 0", cost(-5), cost(0), false},
        {"localizations absent against empty", [](WidgetManifest &m) { m.localizations.reset(); },
         [](WidgetManifest &m) { m.localizations = QMap<QString, WidgetLocalization>(); }, true},
        {"icon absent against present", [](WidgetManifest &m) { m.iconURL.reset(); }, {}, true},
    };
    for (const Row &row : rows) {
        const WidgetManifest catalog = manifest("w", "Upscale", row.catalog);
        const WidgetManifest installed = manifest("w", "Upscale", row.installed);
        EXPECT_EQ(WidgetMarketCatalog::updatesAvailable({catalog}, {"w"}, {installed}).contains("w"), row.update)
            << row.name;
    }

    const WidgetManifest newer = manifest("w", "Upscale", [](WidgetManifest &m) { m.version = "9"; });
    EXPECT_TRUE(WidgetMarketCatalog::updatesAvailable({newer}, {}, {manifest("w")}).isEmpty())
        << "no updates while the catalog is unknown";
    EXPECT_TRUE(WidgetMarketCatalog::updatesAvailable({newer}, {"w"}, {}).isEmpty()) << "not installed";
}

TEST(WidgetMarketCatalogTest, FiltersByPillAndSearchAndSortsStablyByName)
{
    const QList<WidgetManifest> all = {manifest("1", "beta"), manifest("2", "Alpha"), manifest("3", "alpha"),
                                       manifest("4", "Remove Background")};
    const QSet<QString> every = {"1", "2", "3", "4"};

    EXPECT_EQ(names(WidgetMarketCatalog::visibleManifests(all, every, QString(), true)),
              QStringList({"Alpha", "alpha", "beta", "Remove Background"}));
    EXPECT_EQ(names(WidgetMarketCatalog::visibleManifests(all, every, QString(), false)),
              QStringList({"beta", "Alpha", "alpha", "Remove Background"}));
    EXPECT_EQ(ids(WidgetMarketCatalog::visibleManifests(all, {"2", "4"}, QString(), false)), QStringList({"2", "4"}));
    EXPECT_EQ(WidgetMarketCatalog::visibleManifests(all, every, "   \n", false).size(), 4) << "spaces are no search";
    EXPECT_EQ(ids(WidgetMarketCatalog::visibleManifests(all, every, "  BACKGROUND ", false)), QStringList({"4"}));
    EXPECT_TRUE(WidgetMarketCatalog::visibleManifests(all, every, "zebra", false).isEmpty());
}

TEST(WidgetMarketCatalogTest, EveryStateHasItsTexts)
{
    using State = WidgetMarketCatalog::State;
    struct Row {
        const char *name;
        State state;
        const char *subtitle, *footer, *placeholder;
        bool counts;
        const char *emptyTitle, *emptyHint; // null: no empty state
    };
    const Row rows[] = {
        {"before the first showing", {false, false, false, 0, 2, 0, 0, Filter::marketplace, {}},
         "0 available  ·  2 installed  ·  0 updates", "0 widgets  •  Marketplace", "Search 0 widgets", true, nullptr,
         nullptr},
        {"first load", {true, false, false, 0, 2, 0, 0, Filter::marketplace, {}}, "Loading…", "Loading…",
         "Search widgets", false, nullptr, nullptr},
        {"quiet reload", {true, true, false, 5, 2, 1, 5, Filter::marketplace, {}},
         "5 available  ·  2 installed  ·  1 updates", "Loading…", "Search 5 widgets", true, nullptr, nullptr},
        {"loaded list", {false, true, false, 5, 2, 1, 2, Filter::installed, {}},
         "5 available  ·  2 installed  ·  1 updates", "2 widgets  •  Installed", "Search 5 widgets", true, nullptr,
         nullptr},
        {"failed load", {false, true, true, 0, 0, 0, 0, Filter::marketplace, {}},
         "0 available  ·  0 installed  ·  0 updates", "0 widgets  •  Marketplace", "Search 0 widgets", true,
         "Could not load widgets", "Refresh to load the catalog."},
        {"empty catalog", {false, true, false, 0, 0, 0, 0, Filter::marketplace, {}},
         "0 available  ·  0 installed  ·  0 updates", "0 widgets  •  Marketplace", "Search 0 widgets", true,
         "No widgets available", "Refresh to load the catalog."},
        {"no match", {false, true, false, 3, 0, 0, 0, Filter::marketplace, " zebra "},
         "3 available  ·  0 installed  ·  0 updates", "0 widgets  •  Marketplace", "Search 3 widgets", true,
         "No matching widgets", "Try a different search, or clear it to see every widget."},
        {"no updates, spaces only", {false, true, false, 3, 1, 0, 0, Filter::updates, "   "},
         "3 available  ·  1 installed  ·  0 updates", "0 widgets  •  Updates", "Search 3 widgets", true,
         "No widgets available", "Refresh to load the catalog."},
    };
    for (const Row &row : rows) {
        const auto texts = WidgetMarketCatalog::texts(row.state);
        EXPECT_EQ(texts.subtitle, QString::fromUtf8(row.subtitle)) << row.name;
        EXPECT_EQ(texts.footer, QString::fromUtf8(row.footer)) << row.name;
        EXPECT_EQ(texts.placeholder, QString::fromUtf8(row.placeholder)) << row.name;
        EXPECT_EQ(texts.showsCounts, row.counts) << row.name;
        EXPECT_EQ(texts.showsEmptyState, row.emptyTitle != nullptr) << row.name;
        if (row.emptyTitle) {
            EXPECT_EQ(texts.emptyTitle, QString::fromUtf8(row.emptyTitle)) << row.name;
            EXPECT_EQ(texts.emptyHint, QString::fromUtf8(row.emptyHint)) << row.name;
        }
    }
    EXPECT_EQ(WidgetMarketCatalog::fill("%d of %@", {"%@", "x"}), "%@ of x") << "inserted text is not scanned";
}

TEST(WidgetMarketCatalogTest, MonogramsComeFromTheEnglishName)
{
    struct Row {
        const char *name;
        const char *base;
        const char *english; // the "en" localization's name, when set
        const char *expected;
    };
    const Row rows[] = {
        {"two words", "Remove Background", nullptr, "RB"},
        {"one word", "Upscale", nullptr, "UP"},
        {"hyphen is not a separator", "remove-bg Pro", nullptr, "RP"},
        {"runs of spaces", "  Magic   Eraser  ", nullptr, "ME"},
        {"short name", "AI", nullptr, "AI"},
        {"digit falls back to the display name", "4K Upscale", nullptr, "4"},
        {"non-Latin name", "去除背景", nullptr, "去"},
        {"English localization wins", "去除背景", "Remove Background", "RB"},
    };
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::chinese);
    for (const Row &row : rows) {
        const WidgetManifest m = manifest("id", QString::fromUtf8(row.base), [&](WidgetManifest &w) {
            if (row.english) {
                WidgetLocalization english;
                english.name = QString::fromUtf8(row.english);
                w.localizations = QMap<QString, WidgetLocalization>{{"en", english}};
            }
        });
        EXPECT_EQ(WidgetMarketRowView::monogram(m), QString::fromUtf8(row.expected)) << row.name;
    }
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
}

TEST(WidgetMarketCatalogTest, TintsDependOnTheIdAlone)
{
    EXPECT_EQ(WidgetMarketRowView::tint(manifest("abc")), QColor("#2F2A3A"));
    EXPECT_EQ(WidgetMarketRowView::tint(manifest("a")), QColor("#2E2A22"));
    EXPECT_EQ(WidgetMarketRowView::tint(manifest("")), QColor("#2F2A3A"));

    // A long id wraps past 2^31 and keeps the low 31 bits at every step.
    const QString longID = QStringLiteral("com.example.a-rather-long-widget-identifier.v2");
    quint64 h = 0;
    for (const char32_t s : longID.toUcs4())
        h = (31 * h + s) % (quint64(1) << 31);
    const QColor palette[9] = {"#2F2A3A", "#22312D", "#342522", "#202C38", "#32273A",
                               "#303022", "#26313A", "#2E2A22", "#223034"};
    EXPECT_EQ(WidgetMarketRowView::tint(manifest(longID)), palette[h % 9]);
}

TEST(WidgetMarketCatalogTest, ScrollThumbFollowsTheScrolledFraction)
{
    struct Row {
        const char *name;
        qreal content, viewport, offset;
        std::optional<QRectF> thumb;
    };
    const Row rows[] = {
        {"middle", 1000, 250, 375, QRectF(0, 93.75, 3, 62.5)},
        {"minimum height", 1000, 10, 0, QRectF(0, 0, 3, 34)},
        {"content fits", 250, 250, 0, std::nullopt},
        {"no viewport", 1000, 0, 0, std::nullopt},
        {"rubber band above the top", 1000, 250, -40, QRectF(0, 0, 3, 62.5)},
        {"past the end", 1000, 250, 900, QRectF(0, 187.5, 3, 62.5)},
        {"range under a point uses the offset", 250.5, 250, 0.25, QRectF(0, 0.25 * (250 - 249.500998), 3, 249.500998)},
    };
    for (const Row &row : rows) {
        const auto thumb =
            WidgetMarketScrollIndicator::thumbFrame(row.content, row.viewport, row.offset, QSizeF(3, 250));
        ASSERT_EQ(thumb.has_value(), row.thumb.has_value()) << row.name;
        if (thumb) {
            EXPECT_NEAR(thumb->y(), row.thumb->y(), 0.001) << row.name;
            EXPECT_NEAR(thumb->height(), row.thumb->height(), 0.001) << row.name;
            EXPECT_EQ(thumb->width(), 3) << row.name;
        }
    }
    EXPECT_FALSE(WidgetMarketScrollIndicator::thumbFrame(1000, 250, 0, QSizeF(3, 0))) << "no track";
}
