#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Fetches and keeps the widgets' own icons for the market's tiles. Only addresses whose scheme is written
// exactly "https" in the manifest's text are fetched (the text is checked, not a parsed URL, which would lower
// the scheme's case). An icon address comes from the unverified catalog list, so a body over 2 MiB is dropped
// unread, a picture over 2048 pixels a side is refused before it is decoded, and what is kept is at most 256
// pixels a side. Decoding runs on a worker; the cache lives on the main thread for the life of the process and
// serves every later tile at once. Failures leave the tile's monogram, silently. Main thread.
class WidgetMarketIconLoader {
public:
    WidgetMarketIconLoader() = delete;

    static constexpr qint64 maximumBodyBytes = 2 * 1024 * 1024;
    static constexpr int maximumSourceSide = 2048;
    static constexpr int maximumKeptSide = 256;

    // Whether the address may be fetched: it parses as a URL and its text starts with "https:".
    static bool isFetchable(const QString &iconURL);
    static std::optional<QImage> cached(const QString &iconURL);
    // Fetches the icon unless it is cached; `done` runs on the main thread with the image, only on success and
    // only while `context` lives (the cache is filled either way).
    static void load(const QString &iconURL, QObject *context, std::function<void(const QImage &)> done);

    // The decoding step, on any thread: nothing for a body that is not a picture or is too large a picture.
    static std::optional<QImage> decode(const QByteArray &body);

    // Tests: where a fetch really goes (the fake service speaks plain http), and a fresh cache.
    static void setAddressMapForTesting(std::function<QUrl(const QUrl &)> map);
    static void clearCacheForTesting();
};
