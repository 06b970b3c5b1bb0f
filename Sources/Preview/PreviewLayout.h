#pragma once

#include "Media/MediaInfo.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <optional>

// The quick-preview panel's geometry: which mode a request's items get, how large the panel is, and where the grid
// cells, split-view columns, sidebar rows and pane toolbar go. Frames are y-down, in points, in the parent view's
// coordinates (the sidebar rows in its scrolled document view). Pure functions, any thread.
class PreviewLayout {
public:
    PreviewLayout() = delete;

    enum class Mode { singleCard, imageGrid, splitView, contentOnly };

    static constexpr double barHeight = 52;
    static constexpr double cornerRadius = 20;
    static constexpr double singleCardWidth = 320;
    static constexpr double splitTotalWidth = 652;
    static constexpr double splitMaxHeight = 939;
    static constexpr double splitItemHeight = 64;
    static constexpr double splitItemPitch = 66;
    static constexpr double splitSidebarPad = 8;
    static constexpr double splitSidebarMinWidth = 120;
    static constexpr double splitSidebarMaxWidth = 400;
    static constexpr double splitSidebarDefaultWidth = 180;
    static constexpr double splitterWidth = 4;
    static constexpr double splitToolbarHeight = 52;
    // The least height a document pane's body is given, so that a short list still shows a screen of its document
    // rather than a line or two of it.
    static constexpr double paneMinimumBodyHeight = 360;
    static constexpr int gridMostCells = 6;

    // One image or video: a single card; one of anything else: one document; several images: a grid; else split.
    static Mode mode(const QList<MediaInfo::Kind> &kinds);
    static QSizeF mainViewSize(Mode mode, int itemCount);
    // The main view plus the navigation bar above it.
    static QSizeF panelSize(Mode mode, int itemCount);

    struct Grid {
        QSizeF size;
        QList<QRectF> tiles;
        std::optional<QRectF> moreButton;
        QString moreTitle;
    };
    static Grid grid(int itemCount);

    struct Split {
        QRectF sidebar, divider, pane;
        // In the pane.
        QRectF toolbar, body;
        // In the sidebar's document view.
        QList<QRectF> rows;
        double documentHeight = 0;
    };
    static Split split(const QSizeF &splitSize, double sidebarWidth, int itemCount);
    // The sidebar's rows, but never less than a toolbar over a useful body, nor more than the cap.
    static double splitHeight(int itemCount);
    // The least panel height of a mode (a user's smaller size grows to it): the split view's and the document's pane
    // keep a useful body; the card and the grid have none.
    static double minimumPanelHeight(Mode mode);

    // Frames inside the pane's toolbar; a hidden button keeps a frame so the labels can be placed without it.
    struct Toolbar {
        QRectF folder, compare, title, subtitle;
    };
    static Toolbar toolbar(double width, bool folderShown, bool compareShown);

    // The stored sidebar width, or the default for a missing, zero, negative or non-finite one. A stored width
    // outside the drag bounds is used as it is until the next drag.
    static double sidebarWidth(double stored);
    // The width a divider drag leads to, clamped to the bounds; nothing when it does not change.
    static std::optional<double> draggedSidebarWidth(double stored, double delta);
    // Which resize grip a press at `point` of a panel of `size` takes: the right edge, the bottom edge, or the
    // bottom-right corner, which follows the rounded outline (without a compositor the window is cut to it, so
    // the square corner itself cannot be pressed).
    enum class Grip { none, right, bottom, corner };
    static constexpr double gripWidth = 6;
    static Grip grip(const QSizeF &size, const QPointF &point);

    // The user's panel size from its stored form {"w", "h"}: both finite positive numbers, else nothing.
    static std::optional<QSizeF> userSize(const QVariant &stored);
};
