#pragma once

#include <QRectF>
#include <QSizeF>

// The chrome rectangles of the video window, computed from the content size and the number of loaded videos. All
// rectangles are y-down: the toolbar, the transport bar and the filmstrip in the canvas's coordinates, the timeline
// and the three time labels in the transport bar's.
struct VideoInspectChromeLayout {
    VideoInspectChromeLayout(const QSizeF &size, int videoCount);

    QRectF toolbarFrame;
    QRectF playbackBarFrame;
    QRectF timelineFrame;
    QRectF currentLabelFrame;
    QRectF separatorLabelFrame;
    QRectF durationLabelFrame;
    QRectF filmstripFrame;

    static constexpr qreal designWidth = 1554;
    static constexpr qreal designHeight = 1012;
};
