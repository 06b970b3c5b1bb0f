#include "WidgetWindows/WidgetMarketIconLoader.h"

#include "Media/ImageDecoder.h"
#include "Media/NetworkSession.h"
#include "Media/PictureHelper.h"
#include "Platform/Dispatch.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPointer>

namespace {

QHash<QString, QImage> &cache()
{
    static QHash<QString, QImage> icons;
    return icons;
}

std::function<QUrl(const QUrl &)> &addressMap()
{
    static std::function<QUrl(const QUrl &)> map;
    return map;
}

NetworkSession &session()
{
    static NetworkSession shared(15000, 60000);
    return shared;
}

} // namespace

bool WidgetMarketIconLoader::isFetchable(const QString &iconURL)
{
    return iconURL.startsWith(QLatin1String("https:")) && QUrl(iconURL, QUrl::StrictMode).isValid();
}

std::optional<QImage> WidgetMarketIconLoader::cached(const QString &iconURL)
{
    const auto found = cache().constFind(iconURL);
    if (found == cache().constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QImage> WidgetMarketIconLoader::decode(const QByteArray &body)
{
    if (body.isEmpty() || body.size() > maximumBodyBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // An SVG icon is drawn by the picture helper: its renderer cannot be bounded here.
    if (PictureHelper::isHelperFormat(reader.format().toLower()))
        return ImageDecoder::decodeSingle(ImageDecoder::Source::bytes(body), maximumKeptSide);
    // The header's size decides before any pixel is decoded; a format that cannot tell is not trusted.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > maximumSourceSide || size.height() > maximumSourceSide)
        return std::nullopt;
    if (std::max(size.width(), size.height()) > maximumKeptSide)
        reader.setScaledSize(size.scaled(maximumKeptSide, maximumKeptSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

void WidgetMarketIconLoader::load(const QString &iconURL, QObject *context, std::function<void(const QImage &)> done)
{
    if (!isFetchable(iconURL))
        return;
    if (const auto image = cached(iconURL)) {
        done(*image);
        return;
    }
    QUrl url(iconURL);
    if (addressMap())
        url = addressMap()(url);
    NetworkSession::Request request;
    request.url = url;
    request.maxBytes = maximumBodyBytes;
    QPointer<QObject> receiver(context);
    session().get(request, [iconURL, receiver, done](NetworkSession::Response response) {
        // Any body that arrives is tried, whatever the status says; only a picture is kept.
        if (!response.errorText.isEmpty() || response.data.isEmpty())
            return;
        Dispatch::background([iconURL, receiver, done, body = response.data] {
            const auto image = decode(body);
            if (!image)
                return;
            Dispatch::main([iconURL, receiver, done, image = *image] {
                cache().insert(iconURL, image);
                if (receiver)
                    done(image);
            });
        });
    });
}

void WidgetMarketIconLoader::setAddressMapForTesting(std::function<QUrl(const QUrl &)> map)
{
    addressMap() = std::move(map);
}

void WidgetMarketIconLoader::clearCacheForTesting()
{
    cache().clear();
}
