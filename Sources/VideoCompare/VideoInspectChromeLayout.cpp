#include "VideoCompare/VideoInspectChromeLayout.h"

#include <algorithm>

VideoInspectChromeLayout::VideoInspectChromeLayout(const QSizeF &size, int videoCount, qreal currentTextWidth,
    qreal durationTextWidth)
{
    const qreal width = size.width();
    const qreal height = size.height();
    const qreal scale = std::clamp(std::min(width / designWidth, height / designHeight), 0.62, 1.25);
    const qreal tile = 61.44 * scale;
    const qreal gap = 8 * scale;

    // Narrow windows leave room above the toolbar for the title strip's traffic lights.
    const qreal top = width < 520 ? 56 : 24;
    toolbarFrame = QRectF((width - 274) / 2, top, 274, 54);

    const qreal bar = std::min(width - 48, 1306.0);
    const qreal barHeight = 64;
    playbackBarFrame = QRectF((width - bar) / 2, height - 24 - barHeight, bar, barHeight);
    // From the right: the duration, "/", the current time, each 2 apart; the timeline ends 16 before them.
    const qreal labelTop = barHeight - 24 - 16;
    const qreal durationWidth = std::max<qreal>(52, durationTextWidth);
    const qreal currentWidth = std::max<qreal>(42, currentTextWidth);
    durationLabelFrame = QRectF(bar - 16 - durationWidth, labelTop, durationWidth, 16);
    separatorLabelFrame = QRectF(durationLabelFrame.left() - 2 - 12, labelTop, 12, 16);
    currentLabelFrame = QRectF(separatorLabelFrame.left() - 2 - currentWidth, labelTop, currentWidth, 16);
    timelineFrame = QRectF(70, barHeight - 20 - 24, std::max<qreal>(0, currentLabelFrame.left() - 16 - 70), 24);

    qreal strip = 0;
    if (videoCount > 8) {
        strip = 8.5 * tile + 8 * gap;
    } else {
        const int shown = std::max(videoCount, 1);
        strip = shown * tile + (shown - 1) * gap;
    }
    const qreal filmstrip = std::min(std::max(width - 48, 1.0), strip);
    filmstripFrame = QRectF((width - filmstrip) / 2, height - 108 - tile, filmstrip, tile);
}
