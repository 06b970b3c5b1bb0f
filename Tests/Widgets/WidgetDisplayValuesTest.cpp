#include "Widgets/WidgetManifest.h"

#include "Core/Preferences.h"
#include "FakeBackend/CatalogRoutes.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

WidgetManifest manifestWith(const char *localizations)
{
    QJsonObject object = CatalogRoutes::sampleManifest(QStringLiteral("w"), QStringLiteral("Base"));
    if (localizations)
        object.insert(QStringLiteral("localizations"), QJsonDocument::fromJson(localizations).object());
    else
        object.remove(QStringLiteral("localizations"));
    auto manifest = WidgetManifest::fromJSON(QJsonDocument(object).toJson());
    EXPECT_TRUE(manifest);
    return manifest.value_or(WidgetManifest());
}

WidgetCommand commandWith(const QStringList &inputTypes, const char *schema)
{
    WidgetCommand command;
    command.inputTypes = inputTypes;
    command.parameterSchema = JSONValue::fromJson(QJsonDocument::fromJson(schema).object()).object();
    return command;
}

class WidgetDisplayValues : public ::testing::Test {
protected:
    void TearDown() override { Preferences::shared().setAppLanguage(Preferences::AppLanguage::english); }
    static void useLanguage(Preferences::AppLanguage language) { Preferences::shared().setAppLanguage(language); }
};

} // namespace

TEST_F(WidgetDisplayValues, PicksTheFirstLocalizationOfTheInterfaceLanguage)
{
    struct Row {
        const char *name;
        Preferences::AppLanguage language;
        const char *localizations;
        const char *displayName;
        const char *commandName;
    };
    using L = Preferences::AppLanguage;
    const Row rows[] = {
        {"zh-Hans before zh", L::chinese,
         R"({"zh":{"name":"Z","commands":{"upscale":{"name":"ZC"}}},"zh-Hans":{"name":"ZH","commands":{"upscale":{"name":"ZHC"}}}})",
         "ZH", "ZHC"},
        {"zh when there is no zh-Hans", L::chinese, R"({"zh":{"name":"Z"}})", "Z", "Base"},
        {"only en for a Chinese interface", L::chinese, R"({"en":{"name":"E"}})", "Base", "Base"},
        {"tag in another letter case", L::chinese, R"({"zh-hans":{"name":"lower"}})", "Base", "Base"},
        {"en for an English interface", L::english, R"({"en":{"name":"E","commands":{"upscale":{"name":"EC"}}}})", "E",
         "EC"},
        {"only zh-Hans for an English interface", L::english, R"({"zh-Hans":{"name":"ZH"}})", "Base", "Base"},
        {"only the first found is consulted", L::chinese,
         R"({"zh-Hans":{"name":"ZH"},"zh":{"commands":{"upscale":{"name":"ZC"}}}})", "ZH", "Base"},
        {"blank override keeps the base", L::chinese,
         R"({"zh-Hans":{"name":" \t\u3000\n","commands":{"upscale":{"name":""}}}})", "Base", "Base"},
        {"override is shown trimmed", L::chinese,
         R"({"zh-Hans":{"name":"  超分 \u2029","commands":{"upscale":{"name":"\t放大 "}}}})", "超分", "放大"},
        {"no localizations", L::chinese, nullptr, "Base", "Base"},
    };
    for (const Row &row : rows) {
        useLanguage(row.language);
        const WidgetManifest manifest = manifestWith(row.localizations);
        EXPECT_EQ(manifest.displayName(), QString::fromUtf8(row.displayName)) << row.name;
        ASSERT_EQ(manifest.localizedCommands().size(), 1) << row.name;
        const WidgetCommand command = manifest.localizedCommands().first();
        EXPECT_EQ(command.name, QString::fromUtf8(row.commandName)) << row.name;
        // Everything but the texts is copied.
        EXPECT_EQ(command.taskType, manifest.commands.first().taskType) << row.name;
        EXPECT_EQ(command.parameterSchema, manifest.commands.first().parameterSchema) << row.name;
    }
    useLanguage(L::chinese);
    EXPECT_EQ(WidgetManifest::preferredLanguageTags(), (QStringList {QStringLiteral("zh-Hans"), QStringLiteral("zh")}));
    useLanguage(L::english);
    EXPECT_EQ(WidgetManifest::preferredLanguageTags(), QStringList {QStringLiteral("en")});
}

TEST_F(WidgetDisplayValues, BaseTextsAreShownUntrimmedAndCommandsFoundByExactID)
{
    WidgetManifest manifest = manifestWith(nullptr);
    manifest.name = QStringLiteral("  Spaced  ");
    manifest.summary = QStringLiteral(" s ");
    EXPECT_EQ(manifest.displayName(), QStringLiteral("  Spaced  "));
    EXPECT_EQ(manifest.displaySummary(), QStringLiteral(" s "));

    WidgetCommand second = manifest.commands.first();
    second.name = QStringLiteral("Second");
    manifest.commands.append(second);
    EXPECT_EQ(manifest.localizedCommand(QStringLiteral("upscale"))->name, QStringLiteral("Base"));
    EXPECT_FALSE(manifest.localizedCommand(QStringLiteral("Upscale")));
}

TEST_F(WidgetDisplayValues, CreditCostLabel)
{
    WidgetManifest manifest = manifestWith(nullptr);
    const std::optional<qint64> costs[] = {std::nullopt, 1, 0, 2, -5};
    const char *labels[] = {"1 credit / task", "1 credit / task", "0 credits / task", "2 credits / task",
                            "0 credits / task"};
    for (size_t i = 0; i < std::size(costs); ++i) {
        manifest.creditCost = costs[i];
        EXPECT_EQ(manifest.creditCostLabel(), QString::fromLatin1(labels[i])) << labels[i];
    }
    useLanguage(Preferences::AppLanguage::chinese);
    manifest.creditCost = 3;
    EXPECT_EQ(manifest.creditCostLabel(), QStringLiteral("3 积分 / 次"));
}

TEST_F(WidgetDisplayValues, SearchableTextJoinsBaseAndEveryLocalization)
{
    WidgetManifest manifest = manifestWith(nullptr);
    manifest.commands.clear();
    manifest.summary.clear();
    EXPECT_EQ(manifest.searchableText(), QStringLiteral("Base  Vornalix"));

    manifest =
        manifestWith(R"({"en":{"summary":"ES"},"zh":{"name":"ZN","commands":{"upscale":{"description":"ZD"}}}})");
    const QString text = manifest.searchableText();
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Base Sharper images, four times larger. Vornalix Base Make a sharper")));
    for (const char *part : {"ES", "ZN", "ZD"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part;
}

TEST(WidgetInputCapabilities, ReadsKeywordsAndTheParameterSchema)
{
    struct Row {
        const char *name;
        QStringList inputTypes;
        const char *schema;
        WidgetInputCapabilities expected; // prompt, mask, minImages, maxImages, maxVideos
    };
    const QStringList image {QStringLiteral("image")};
    const Row rows[] = {
        {"empty schema, image only", image, "{}", {false, false, 1, 1, 1}},
        {"text keyword", {QStringLiteral("image"), QStringLiteral("text")}, "{}", {true, false, 1, 1, 1}},
        {"keyword letter case matters",
         {QStringLiteral("image"), QStringLiteral("Text")},
         "{}",
         {false, false, 1, 1, 1}},
        {"prompt and mask members", image, R"({"prompt":{"type":"string"},"mask":{}})", {true, true, 1, 1, 1}},
        {"mask keyword", {QStringLiteral("mask")}, "{}", {false, true, 1, 1, 1}},
        {"images 2 to 3", image, R"({"properties":{"images":{"maxItems":3,"minItems":2}}})", {false, false, 2, 3, 1}},
        {"images clamped", image, R"({"properties":{"images":{"maxItems":10,"minItems":0}}})", {false, false, 1, 4, 1}},
        {"minItems above maxItems",
         image,
         R"({"properties":{"images":{"maxItems":2,"minItems":5}}})",
         {false, false, 2, 2, 1}},
        {"fractional maxItems", image, R"({"properties":{"images":{"maxItems":2.9}}})", {false, false, 1, 2, 1}},
        {"negative maxItems", image, R"({"properties":{"images":{"maxItems":-1}}})", {false, false, 1, 1, 1}},
        {"empty properties hide top-level prompt", image, R"({"properties":{},"prompt":{}})", {false, false, 1, 1, 1}},
        {"properties as text", image, R"({"properties":"x","prompt":{}})", {true, false, 1, 1, 1}},
        {"images true", image, R"({"images":true})", {false, false, 1, 4, 1}},
        {"images empty object", image, R"({"images":{}})", {false, false, 1, 4, 1}},
        {"maxItems as digits", image, R"({"images":{"maxItems":"2"}})", {false, false, 1, 4, 1}},
        {"imageUrls when images absent", image, R"({"imageUrls":{"maxItems":2}})", {false, false, 1, 2, 1}},
        {"multi-image keyword", {QStringLiteral("multi-image")}, "{}", {false, false, 1, 4, 1}},
        {"member name is no keyword", {QStringLiteral("multipleImages")}, "{}", {false, false, 1, 1, 1}},
        {"videoUrls member", image, R"({"videoUrls":null})", {false, false, 1, 1, 4}},
        {"multi_video keyword",
         {QStringLiteral("video"), QStringLiteral("multi_video")},
         "{}",
         {false, false, 1, 1, 4}},
    };
    for (const Row &row : rows) {
        const WidgetInputCapabilities capabilities = commandWith(row.inputTypes, row.schema).inputCapabilities();
        EXPECT_EQ(capabilities.acceptsPrompt, row.expected.acceptsPrompt) << row.name;
        EXPECT_EQ(capabilities.acceptsMask, row.expected.acceptsMask) << row.name;
        EXPECT_EQ(capabilities.minImages, row.expected.minImages) << row.name;
        EXPECT_EQ(capabilities.maxImages, row.expected.maxImages) << row.name;
        EXPECT_EQ(capabilities.maxVideos, row.expected.maxVideos) << row.name;
    }
}
