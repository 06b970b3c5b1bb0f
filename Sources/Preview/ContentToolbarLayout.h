#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

// Where the toolbar of the viewer window and the content panel puts its pieces (y down): from the right, Save
// (72), the git comparison (72, when shown), Reveal (30, when shown) and Find (30), 26 high, 8 apart and 16 from
// the edge; the labels or the address bar take the rest from x 18.
struct ContentToolbarLayout {
    std::optional<QRectF> save, gitDiff, locate, find;
    QRectF filename, modified, address;

    static ContentToolbarLayout place(QSizeF toolbar, bool gitDiffShown, bool locateShown);
};
