#pragma once

#include "Media/MediaInfo.h"

#include <QList>
#include <QString>

// The words the quick-preview panel writes about its items: a tile's title, facts and location lines, a sidebar
// row's meta line and the navigation bar's title. Translated through the language service; sizes in decimal units.
class PreviewText {
public:
    PreviewText() = delete;

    struct TileText {
        QString title, facts, location;
    };
    static TileText tile(const MediaInfo &info);
    // The folder hint ("in ~/Documents"), dimensions and size joined by " · "; a folder has no size.
    static QString sidebarMeta(const MediaInfo &info);
    // The one item's name, else "N files".
    static QString navigationTitle(const QList<MediaInfo> &infos);
    // What the panel calls an item: the name searched for while the item stands in for a bare file name (its URL
    // is then only a placeholder, never shown), else the last component of its URL.
    static QString itemName(const MediaInfo &info);

    // The last component of a URL's path ("dir" for ".../dir/"), as the panel names items.
    static QString lastPathComponent(const QUrl &url);
    // "1920 × 1080", or empty when the size is missing or not positive.
    static QString dimensionsText(const MediaInfo &info);
};
