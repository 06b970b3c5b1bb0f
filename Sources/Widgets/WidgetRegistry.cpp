#include "Widgets/WidgetRegistry.h"

#include "Core/Logger.h"
#include "Platform/JsonFileStore.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include <QJsonDocument>
#include <QSet>

namespace {

// Widgets published under reverse-domain ids by earlier versions, and the catalog ids that replaced them.
const QMap<QString, QString> &legacyIDs()
{
    static const QMap<QString, QString> map {
        {QStringLiteral("com.tobrel.remove-background"), QStringLiteral("a0d3311a-b952-4831-8ee4-69f72c381a88")},
        {QStringLiteral("com.tobrel.remove-bg-pro"), QStringLiteral("7cc3967a-60ac-4677-9817-72f57f5ef5fa")},
        {QStringLiteral("com.tobrel.upscale"), QStringLiteral("ddd803cf-e9f2-4bd7-ad2e-1e6887188f7f")},
    };
    return map;
}

struct CanonicalTexts {
    QString name;
    QString summary;
    QString commandID;
    QString commandName;
    QString commandDescription;
    QString taskType;
};

// The texts the catalog publishes for the replaced widgets, written into the migrated manifests as they stand
// (their own localizations still override them for display).
const QMap<QString, CanonicalTexts> &canonicalTexts()
{
    static const QMap<QString, CanonicalTexts> map {
        {QStringLiteral("a0d3311a-b952-4831-8ee4-69f72c381a88"),
         {QStringLiteral("Remove Background"),
          QStringLiteral("Remove an image background while preserving fine subject edges."),
          QStringLiteral("remove-background"), QStringLiteral("Remove Background"),
          QStringLiteral("Create a transparent-background copy of the selected image."),
          QStringLiteral("image.remove-background.v1")}},
        {QStringLiteral("7cc3967a-60ac-4677-9817-72f57f5ef5fa"),
         {QStringLiteral("RemoveBG 高级"), QStringLiteral("图生图高级背景移除，保留精细主体边缘。"),
          QStringLiteral("remove-bg-pro"), QStringLiteral("RemoveBG 高级"),
          QStringLiteral("上传一张图片，高级移除背景并生成透明背景副本。"), QStringLiteral("image.remove-bg-pro.v1")}},
        {QStringLiteral("ddd803cf-e9f2-4bd7-ad2e-1e6887188f7f"),
         {QStringLiteral("超分"), QStringLiteral("图生图超分辨率，提升图片清晰度与细节。"), QStringLiteral("upscale"),
          QStringLiteral("超分"), QStringLiteral("上传一张图片，生成更高分辨率的清晰版本。"),
          QStringLiteral("image.upscale.v1")}},
    };
    return map;
}

const QString kResultURLWidgetID = QStringLiteral("55e64c7e-f079-448a-b5bd-7315b2589019");

} // namespace

WidgetRegistry &WidgetRegistry::shared()
{
    static WidgetRegistry instance(UserDefaults::standard());
    return instance;
}

WidgetRegistry::WidgetRegistry(UserDefaults &defaults)
    : m_defaults(defaults)
{
    load();
}

QByteArray WidgetRegistry::encode(const QList<WidgetManifest> &list)
{
    return JsonFileStore::encodeList(list, &WidgetManifest::toJSONObject, QJsonDocument::Compact);
}

std::optional<QList<WidgetManifest>> WidgetRegistry::decode(const QByteArray &data)
{
    return JsonFileStore::decodeList<WidgetManifest>(
        data, [](const QJsonValue &value) { return WidgetManifest::fromJSONValue(value); });
}

void WidgetRegistry::load()
{
    const auto isData = [this](const QString &key) {
        return m_defaults.value(key).metaType().id() == QMetaType::QByteArray;
    };
    QByteArray data;
    bool fromCurrentKey = false;
    if (isData(storageKey)) {
        data = m_defaults.data(storageKey);
        fromCurrentKey = true;
    } else if (isData(legacyStorageKey)) {
        data = m_defaults.data(legacyStorageKey);
    }

    QList<WidgetManifest> decoded;
    if (!data.isEmpty()) {
        if (auto list = decode(data)) {
            decoded = *list;
        } else if (fromCurrentKey) {
            // The next save replaces the stored list; keep the unreadable one so no installed widget is lost
            // for good.
            m_defaults.setValue(corruptStorageKey, data);
            Logger::warning(QStringLiteral("WidgetRegistry: stored widget list did not decode; kept aside under ") +
                            corruptStorageKey);
        } else {
            Logger::warning(QStringLiteral("WidgetRegistry: legacy widget list did not decode"));
        }
    }

    QList<WidgetManifest> migrated;
    QSet<QString> seen;
    for (const WidgetManifest &manifest : decoded) {
        const QString canonicalID = legacyIDs().value(manifest.id, manifest.id);
        if (seen.contains(canonicalID))
            continue;
        seen.insert(canonicalID);
        const WidgetManifest canonical =
            canonicalID == manifest.id ? manifest : canonicalManifest(manifest, canonicalID);
        migrated.append(migrateResultURLPreference(canonical));
    }
    m_installed = migrated;
    if (migrated != decoded)
        save();
}

WidgetManifest WidgetRegistry::canonicalManifest(const WidgetManifest &manifest, const QString &id)
{
    const auto texts = canonicalTexts().constFind(id);
    if (texts == canonicalTexts().constEnd())
        return manifest;
    WidgetManifest result = manifest;
    result.id = id;
    result.name = texts->name;
    result.summary = texts->summary;
    for (WidgetCommand &command : result.commands) {
        command.id = texts->commandID;
        command.name = texts->commandName;
        command.description = texts->commandDescription;
        command.taskType = texts->taskType;
    }
    return result;
}

WidgetManifest WidgetRegistry::migrateResultURLPreference(const WidgetManifest &manifest)
{
    if (manifest.id != kResultURLWidgetID)
        return manifest;
    const auto needsValue = [](const WidgetCommand &command) {
        return !command.showResultURL && command.outputs.contains(QLatin1String("image"));
    };
    if (std::none_of(manifest.commands.begin(), manifest.commands.end(), needsValue))
        return manifest;
    WidgetManifest result = manifest;
    for (WidgetCommand &command : result.commands)
        if (!command.showResultURL)
            command.showResultURL = command.outputs.contains(QLatin1String("image"));
    return result;
}

void WidgetRegistry::save()
{
    m_defaults.setValue(storageKey, encode(m_installed));
}

void WidgetRegistry::install(const WidgetManifest &manifest)
{
    m_installed.removeIf([&manifest](const WidgetManifest &entry) { return entry.id == manifest.id; });
    m_installed.append(manifest);
    save();
    NotificationCenter::defaultCenter().post(didChange);
}

void WidgetRegistry::uninstall(const QString &id)
{
    m_installed.removeIf([&id](const WidgetManifest &entry) { return entry.id == id; });
    save();
    NotificationCenter::defaultCenter().post(didChange);
}

QList<WidgetManifest> WidgetRegistry::compatible(const QString &kind) const
{
    QList<WidgetManifest> result;
    for (const WidgetManifest &manifest : m_installed) {
        const bool accepts =
            std::any_of(manifest.commands.begin(), manifest.commands.end(),
                        [&kind](const WidgetCommand &command) { return command.inputTypes.contains(kind); });
        if (accepts)
            result.append(manifest);
    }
    return result;
}
