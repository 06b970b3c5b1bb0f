#pragma once

#include <QRectF>
#include <QSizeF>

// How a preview tile looks: a large card (the single card and the content pane) or a rounded cell of the image grid.
enum class MediaTileStyle { singleCard, masonry };

// Where a media tile's children go for a tile of a given size, y-down in points. All frames are in the tile's
// coordinates except `scrim` and `failureMark`, which sit in the media container. Hidden children (the location line
// of a single card) get an empty frame. Pure, any thread.
struct MediaTileLayout {
    QRectF container, scrim, loading, title, facts, location, download, downloadIndicator, locate, failureMark,
        documentIcon;

    // `hasHint`: the item carries a displayable folder hint, which takes a second facts line.
    static MediaTileLayout frames(MediaTileStyle style, const QSizeF &tile, bool hasHint);
};
