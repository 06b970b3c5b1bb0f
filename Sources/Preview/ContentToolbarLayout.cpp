#include "Preview/ContentToolbarLayout.h"

#include <algorithm>

ContentToolbarLayout ContentToolbarLayout::place(QSizeF toolbar, bool gitDiffShown, bool locateShown)
{
    const qreal w = toolbar.width();
    const qreal h = toolbar.height();
    const qreal y = (h - 26) / 2;
    qreal right = w - 16;
    std::optional<qreal> leftmost;
    auto placeButton = [&](qreal width, bool shown) -> std::optional<QRectF> {
        if (!shown)
            return std::nullopt;
        const QRectF frame(right - width, y, width, 26);
        leftmost = frame.x();
        right = frame.x() - 8;
        return frame;
    };
    ContentToolbarLayout layout;
    layout.save = placeButton(72, true);
    layout.gitDiff = placeButton(72, gitDiffShown);
    layout.locate = placeButton(30, locateShown);
    layout.find = placeButton(30, true);
    const qreal textEdge = leftmost ? *leftmost - 16 : w - 16;
    const qreal textWidth = std::max(textEdge - 18, qreal(80));
    layout.filename = QRectF(18, 11, textWidth, 18);
    layout.modified = QRectF(18, h - 24, textWidth, 15);
    layout.address = QRectF(18, y, textWidth, 26);
    return layout;
}
