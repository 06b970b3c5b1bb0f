#pragma once

#include <QRectF>
#include <QSizeF>

// The chrome rectangles of the video window, computed from the content size, the number of loaded videos and the
// widths the two time texts need. All rectangles are y-down: the toolbar, the transport bar and the filmstrip in the
// canvas's coordinates, the timeline and the three time labels in the transport bar's. A time text wider than its
// label's design width widens the label leftwards and the timeline gives way, so a text is never cut.
struct VideoInspectChromeLayout {
    VideoInspectChromeLayout(const QSizeF &size, int videoCount, qreal currentTextWidth = 0,
        qreal durationTextWidth = 0);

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
