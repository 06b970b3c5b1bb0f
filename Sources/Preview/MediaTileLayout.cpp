#include "Preview/MediaTileLayout.h"

#include <algorithm>

namespace {

// The indicator's frame, larger than the visible sweep, is kept as drawn so the sweep lands on the button.
constexpr double indicatorWidth = 160;
constexpr double indicatorHeight = 173;

} // namespace

MediaTileLayout MediaTileLayout::frames(MediaTileStyle style, const QSizeF &tile, bool hasHint)
{
    const double w = tile.width();
    const double h = tile.height();
    const bool card = style == MediaTileStyle::singleCard;
    // Measured from the bottom edge, as the text sits on the scrim: y-down = height − bottom − child height.
    const auto fromBottom = [h](double x, double bottom, double width, double height) {
        return QRectF(x, h - bottom - height, width, height);
    };

    MediaTileLayout layout;
    const double bottomInset = card ? 0 : 14;
    layout.container = QRectF(0, 0, w, h - bottomInset);
    const double containerHeight = layout.container.height();

    const double scrimHeight = card ? (hasHint ? 120 : 96) : (hasHint ? 100 : 76);
    layout.scrim = QRectF(0, containerHeight - scrimHeight, w, scrimHeight);
    layout.loading = QRectF(w / 2 - indicatorWidth / 2, h / 2 + 86.5 - (card ? 8 : 6) - indicatorHeight,
                            indicatorWidth, indicatorHeight);

    if (card) {
        const double textWidth = w - 14 - 46;
        layout.title = fromBottom(14, hasHint ? 52 : 36, textWidth, hasHint ? 20 : 22);
        layout.facts = fromBottom(14, 14, textWidth, hasHint ? 34 : 18);
        layout.download = fromBottom(w - 44, 22, 34, 34);
        layout.downloadIndicator = fromBottom(w - 107, -47.5, indicatorWidth, indicatorHeight);
    } else {
        const double textWidth = w - 8 - 38;
        layout.title = fromBottom(8, hasHint ? 42 : 28, textWidth, hasHint ? 14 : 18);
        layout.facts = fromBottom(8, 10, textWidth, hasHint ? 28 : 14);
        layout.location = fromBottom(8, 0, textWidth, 12);
        layout.download = fromBottom(w - 34, 14, 28, 28);
        layout.downloadIndicator = fromBottom(w - 100, -58.5, indicatorWidth, indicatorHeight);
    }
    layout.locate = layout.download;

    const double markSide = std::clamp(std::min(w, containerHeight) * 0.72, 96.0, 170.0);
    layout.failureMark = QRectF(w / 2 - markSide / 2, containerHeight / 2 - markSide / 2 - 8, markSide, markSide);
    const double iconSide = std::min(w, h) * 0.68;
    layout.documentIcon = QRectF(w / 2 - iconSide / 2, h / 2 - iconSide / 2, iconSide, iconSide);
    return layout;
}
