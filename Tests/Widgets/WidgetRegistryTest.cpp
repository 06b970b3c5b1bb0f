#include "Widgets/WidgetRegistry.h"

#include "FakeBackend/CatalogRoutes.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

WidgetManifest manifest(const QString &id, const QStringList &inputTypes = {QStringLiteral("image")})
{
    auto decoded = WidgetManifest::fromJSON(QJsonDocument(CatalogRoutes::sampleManifest(id)).toJson());
    EXPECT_TRUE(decoded);
    WidgetManifest result = decoded.value_or(WidgetManifest());
    for (WidgetCommand &command : result.commands)
        command.inputTypes = inputTypes;
    return result;
}

QStringList ids(const QList<WidgetManifest> &list)
{
    QStringList result;
    for (const WidgetManifest &entry : list)
        result.append(entry.id);
    return result;
}

// Fresh user defaults in a file of their own for every test, and a count of registry notifications.
class WidgetRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = TestEnvironment::makeFolder(QStringLiteral("registry")) + QStringLiteral("/defaults.json");
        defaults = std::make_unique<UserDefaults>(path);
        NotificationCenter::defaultCenter().addObserver(WidgetRegistry::didChange, &context,
                                                        [this](const Notification &) { ++notifications; });
    }

    // Whether loading wrote the stored list: compare what the defaults hold before and after.
    QByteArray stored(const QString &key) const { return defaults->data(key); }

    QString path;
    std::unique_ptr<UserDefaults> defaults;
    QObject context;
    int notifications = 0;
};

} // namespace

TEST_F(WidgetRegistryTest, NothingStoredGivesAnEmptyListAndWritesNothing)
{
    WidgetRegistry registry(*defaults);
    EXPECT_TRUE(registry.installed().isEmpty());
    EXPECT_FALSE(defaults->hasStoredValue(WidgetRegistry::storageKey));
    EXPECT_EQ(notifications, 0);
}

TEST_F(WidgetRegistryTest, InstallReplacesAndMovesToTheEndUninstallAlwaysSavesAndAnnounces)
{
    WidgetRegistry registry(*defaults);
    registry.install(manifest(QStringLiteral("a")));
    registry.install(manifest(QStringLiteral("b")));
    WidgetManifest newer = manifest(QStringLiteral("a"));
    newer.version = QStringLiteral("2.0");
    registry.install(newer);
    EXPECT_EQ(ids(registry.installed()), (QStringList {QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(registry.installed().last().version, QStringLiteral("2.0"));
    EXPECT_EQ(notifications, 3);

    registry.uninstall(QStringLiteral("missing"));
    EXPECT_EQ(notifications, 4);
    registry.uninstall(QStringLiteral("b"));
    EXPECT_EQ(notifications, 5);

    // The stored list reads back the same in a new registry (the next launch).
    defaults->synchronize();
    UserDefaults reread(path);
    WidgetRegistry next(reread);
    EXPECT_EQ(next.installed(), registry.installed());
}

TEST_F(WidgetRegistryTest, CompatibleMatchesInputTypesExactly)
{
    WidgetRegistry registry(*defaults);
    registry.install(manifest(QStringLiteral("img"), {QStringLiteral("image")}));
    registry.install(manifest(QStringLiteral("vid"), {QStringLiteral("Video")}));
    registry.install(manifest(QStringLiteral("both"), {QStringLiteral("image"), QStringLiteral("video")}));
    EXPECT_EQ(ids(registry.compatible(QStringLiteral("image"))),
              (QStringList {QStringLiteral("img"), QStringLiteral("both")}));
    EXPECT_EQ(ids(registry.compatible(QStringLiteral("video"))), QStringList {QStringLiteral("both")});
    EXPECT_TRUE(registry.compatible(QStringLiteral("audio")).isEmpty());
}

TEST_F(WidgetRegistryTest, AnUndecodableStoredListIsKeptAsideNotOverwritten)
{
    // One bad entry makes the whole list unreadable; the legacy key is not consulted then.
    QJsonArray list {manifest(QStringLiteral("good")).toJSONObject(), QJsonObject {{QStringLiteral("id"), 1}}};
    const QByteArray bad = QJsonDocument(list).toJson(QJsonDocument::Compact);
    defaults->setValue(WidgetRegistry::storageKey, bad);
    defaults->setValue(WidgetRegistry::legacyStorageKey, WidgetRegistry::encode({manifest(QStringLiteral("old"))}));

    WidgetRegistry registry(*defaults);
    EXPECT_TRUE(registry.installed().isEmpty());
    EXPECT_EQ(stored(WidgetRegistry::storageKey), bad); // untouched by loading
    EXPECT_EQ(stored(WidgetRegistry::corruptStorageKey), bad);

    registry.install(manifest(QStringLiteral("new")));
    EXPECT_EQ(ids(*WidgetRegistry::decode(stored(WidgetRegistry::storageKey))), QStringList {QStringLiteral("new")});
    EXPECT_EQ(stored(WidgetRegistry::corruptStorageKey), bad);
}

TEST_F(WidgetRegistryTest, ALegacyListIsReadUntilTheFirstChange)
{
    const QByteArray legacy = WidgetRegistry::encode({manifest(QStringLiteral("x")), manifest(QStringLiteral("y"))});
    defaults->setValue(WidgetRegistry::legacyStorageKey, legacy);
    {
        WidgetRegistry registry(*defaults);
        EXPECT_EQ(ids(registry.installed()), (QStringList {QStringLiteral("x"), QStringLiteral("y")}));
        EXPECT_FALSE(defaults->hasStoredValue(WidgetRegistry::storageKey));
    }
    WidgetRegistry registry(*defaults);
    EXPECT_EQ(registry.installed().size(), 2);
    registry.uninstall(QStringLiteral("x"));
    EXPECT_EQ(ids(*WidgetRegistry::decode(stored(WidgetRegistry::storageKey))), QStringList {QStringLiteral("y")});
    EXPECT_EQ(stored(WidgetRegistry::legacyStorageKey), legacy); // never written
}

TEST_F(WidgetRegistryTest, LegacyIDsBecomeTheirCatalogWidgetsAndDuplicatesAreDropped)
{
    WidgetManifest legacy = manifest(QStringLiteral("com.tobrel.upscale"));
    WidgetCommand second = legacy.commands.first();
    second.id = QStringLiteral("second");
    legacy.commands.append(second);
    WidgetManifest withoutCommands = manifest(QStringLiteral("com.tobrel.remove-background"));
    withoutCommands.commands.clear();
    const QList<WidgetManifest> storedList {legacy, manifest(QStringLiteral("ddd803cf-e9f2-4bd7-ad2e-1e6887188f7f")),
                                            withoutCommands};
    defaults->setValue(WidgetRegistry::storageKey, WidgetRegistry::encode(storedList));

    WidgetRegistry registry(*defaults);
    ASSERT_EQ(registry.installed().size(), 2);
    const WidgetManifest &upscale = registry.installed().at(0);
    EXPECT_EQ(upscale.id, QStringLiteral("ddd803cf-e9f2-4bd7-ad2e-1e6887188f7f"));
    EXPECT_EQ(upscale.name, QStringLiteral("超分"));
    EXPECT_EQ(upscale.summary, QStringLiteral("图生图超分辨率，提升图片清晰度与细节。"));
    ASSERT_EQ(upscale.commands.size(), 2);
    for (const WidgetCommand &command : upscale.commands) {
        EXPECT_EQ(command.id, QStringLiteral("upscale"));
        EXPECT_EQ(command.name, QStringLiteral("超分"));
        EXPECT_EQ(command.description, QStringLiteral("上传一张图片，生成更高分辨率的清晰版本。"));
        EXPECT_EQ(command.taskType, QStringLiteral("image.upscale.v1"));
        EXPECT_EQ(command.parameterSchema, legacy.commands.first().parameterSchema);
    }
    // Everything else stays, the signature included (it is not checked again).
    EXPECT_EQ(upscale.signature, legacy.signature);
    EXPECT_EQ(upscale.localizations, legacy.localizations);
    EXPECT_EQ(upscale.creditCost, legacy.creditCost);

    const WidgetManifest &removeBackground = registry.installed().at(1);
    EXPECT_EQ(removeBackground.id, QStringLiteral("a0d3311a-b952-4831-8ee4-69f72c381a88"));
    EXPECT_EQ(removeBackground.name, QStringLiteral("Remove Background"));
    EXPECT_TRUE(removeBackground.commands.isEmpty());
    EXPECT_EQ(removeBackground.author, withoutCommands.author);

    EXPECT_EQ(*WidgetRegistry::decode(stored(WidgetRegistry::storageKey)), registry.installed());
    EXPECT_EQ(notifications, 0);
}

TEST_F(WidgetRegistryTest, ResultURLPreferenceIsMigratedOnlyWhereMissing)
{
    const QString id = QStringLiteral("55e64c7e-f079-448a-b5bd-7315b2589019");
    WidgetManifest widget = manifest(id);
    widget.commands[0].showResultURL.reset();
    widget.commands[0].outputs = {QStringLiteral("image")};
    WidgetCommand text = widget.commands[0];
    text.id = QStringLiteral("caption");
    text.outputs = {QStringLiteral("text")};
    widget.commands.append(text);
    defaults->setValue(WidgetRegistry::storageKey, WidgetRegistry::encode({widget}));
    {
        WidgetRegistry registry(*defaults);
        EXPECT_EQ(registry.installed().at(0).commands.at(0).showResultURL, true);
        EXPECT_EQ(registry.installed().at(0).commands.at(1).showResultURL, false);
        EXPECT_EQ(*WidgetRegistry::decode(stored(WidgetRegistry::storageKey)), registry.installed());
    }

    // Every command already says: nothing changes and nothing is written.
    widget.commands[0].showResultURL = false;
    widget.commands[1].showResultURL = true;
    const QByteArray settled = WidgetRegistry::encode({widget});
    defaults->remove(WidgetRegistry::storageKey);
    defaults->setValue(WidgetRegistry::legacyStorageKey, settled);
    WidgetRegistry registry(*defaults);
    EXPECT_EQ(registry.installed().at(0), widget);
    EXPECT_FALSE(defaults->hasStoredValue(WidgetRegistry::storageKey));
}
