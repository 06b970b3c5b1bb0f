#pragma once

#include "FakeBackend/CatalogRoutes.h"
#include "Widgets/WidgetManifest.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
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

// A plain picture of `size` as PNG bytes.
inline QByteArray png(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The catalog list answer holding exactly `widgets`, one page.
inline FakeBackend::Response listAnswer(const QJsonArray &widgets, int delayMs = 0)
{
    const QJsonObject pagination{{"page", 1}, {"limit", 100}, {"total", widgets.size()}, {"totalPages", 1}};
    FakeBackend::Response response = CatalogRoutes::success(QJsonObject{{"widgets", widgets}, {"pagination", pagination}});
    response.delayMs = delayMs;
    return response;
}

} // namespace WidgetMarketFixtures
