#include "App/RequestRouting.h"

#include "Platform/StandardPaths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace RequestRouting {

QString disambiguationHint(const QUrl &fileURL, const QString &homePath)
{
    const QString hint = StandardPaths::tildeAbbreviated(QFileInfo(fileURL.path()).path(), homePath);
    if (hint.size() < maxHintLength)
        return hint;
    const QStringList components = hint.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.size() < 3)
        return hint;
    return QStringLiteral("…/") + components.mid(components.size() - 2).join(QLatin1Char('/'));
}

QList<QPair<int, int>> fairMergeOrder(const QList<int> &matchCounts, int locatedCount)
{
    QList<QPair<int, int>> order;
    const int room = maxItemsPerRequest - locatedCount;
    if (room <= 0)
        return order;
    QList<int> cursors(matchCounts.size(), 0);
    bool tookAny = true;
    while (tookAny) {
        tookAny = false;
        for (int token = 0; token < matchCounts.size(); ++token) {
            if (cursors[token] >= matchCounts[token])
                continue;
            order.append({token, cursors[token]++});
            tookAny = true;
            if (order.size() >= room)
                return order;
        }
    }
    return order;
}

MediaRoute routeFor(const QList<MediaInfo::Kind> &kinds)
{
    MediaRoute route;
    if (kinds.isEmpty())
        return route;
    const auto count = [&](MediaInfo::Kind kind) { return int(std::count(kinds.begin(), kinds.end(), kind)); };
    const int images = count(MediaInfo::Kind::image);
    const int videos = count(MediaInfo::Kind::video);
    if (images == kinds.size()) {
        route.target = MediaRoute::Target::imageInspector;
        route.mode = images == 2 ? MediaRoute::InspectMode::compare : MediaRoute::InspectMode::focus;
    } else if (videos == kinds.size()) {
        route.target = MediaRoute::Target::videoCompare;
    } else if (images + videos > 0) {
        route.target = MediaRoute::Target::imageInspector;
        route.mode = MediaRoute::InspectMode::browse;
    } else {
        route.target = MediaRoute::Target::previewPanel;
    }
    return route;
}

bool isUnderProtectedDirectory(const QUrl &url, const QString &homePath)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    for (const char *folder : {"/Desktop", "/Documents", "/Downloads", "/Library"}) {
        if (path.startsWith(homePath + QLatin1String(folder)))
            return true;
    }
    return false;
}

QString batchIdentity(const QUrl &url)
{
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : url.toString(QUrl::FullyEncoded);
}

} // namespace RequestRouting
