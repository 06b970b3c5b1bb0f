#pragma once

#include "FakeBackend/CatalogRoutes.h"
#include "Widgets/WidgetManifest.h"

#include <QJsonObject>

#include <functional>

// Manifests for the widget market tests, from the fake catalog's sample.
namespace WidgetMarketFixtures {

inline WidgetManifest manifest(const QString &id, const QString &name = QStringLiteral("Upscale"),
                               const std::function<void(WidgetManifest &)> &change = {})
{
    QJsonObject json = CatalogRoutes::sampleManifest(id, name);
    json.remove(QStringLiteral("localizations"));
    WidgetManifest result = *WidgetManifest::fromJSONValue(json);
    if (change)
        change(result);
    return result;
}

} // namespace WidgetMarketFixtures
