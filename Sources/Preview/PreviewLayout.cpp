#include "Preview/PreviewLayout.h"

#include "Core/Preferences.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double gridCellHeight = 240;
constexpr double gridGap = 10;
constexpr double gridMargin = 12;
constexpr double contentOnlyHeight = 939;

} // namespace

PreviewLayout::Mode PreviewLayout::mode(const QList<MediaInfo::Kind> &kinds)
{
    if (kinds.size() == 1) {
        const MediaInfo::Kind kind = kinds.first();
        return kind == MediaInfo::Kind::image || kind == MediaInfo::Kind::video ? Mode::singleCard
                                                                                : Mode::contentOnly;
    }
    const bool allImages = std::all_of(kinds.begin(), kinds.end(), [](MediaInfo::Kind kind) {
        return kind == MediaInfo::Kind::image;
    });
    return allImages && !kinds.isEmpty() ? Mode::imageGrid : Mode::splitView;
}

double PreviewLayout::splitHeight(int itemCount)
{
    const double rows = std::max(itemCount, 0) * splitItemPitch + 2 * splitSidebarPad;
    return std::min(std::max(rows, splitToolbarHeight + paneMinimumBodyHeight), splitMaxHeight);
}

double PreviewLayout::minimumPanelHeight(Mode mode)
{
    switch (mode) {
    case Mode::splitView:
        return barHeight + splitToolbarHeight + paneMinimumBodyHeight;
    case Mode::contentOnly:
        return barHeight + paneMinimumBodyHeight;
    case Mode::singleCard:
    case Mode::imageGrid:
        break;
    }
    return 0;
}

QSizeF PreviewLayout::mainViewSize(Mode mode, int itemCount)
{
    switch (mode) {
    case Mode::singleCard:
        return {singleCardWidth, singleCardWidth * 16.0 / 9.0};
    case Mode::imageGrid:
        return grid(itemCount).size;
    case Mode::splitView:
        return {splitTotalWidth, splitHeight(itemCount)};
    case Mode::contentOnly:
        break;
    }
    return {splitTotalWidth, contentOnlyHeight};
}

QSizeF PreviewLayout::panelSize(Mode mode, int itemCount)
{
    const QSizeF main = mainViewSize(mode, itemCount);
    return {main.width(), main.height() + barHeight};
}

PreviewLayout::Grid PreviewLayout::grid(int itemCount)
{
    const int n = std::max(itemCount, 0);
    const int columns = n <= 1 ? 1 : (n <= 4 ? 2 : 3);
    const int cells = std::min(n, gridMostCells);
    const int tiles = n > gridMostCells ? gridMostCells - 1 : n;
    const int rows = (cells + columns - 1) / columns;
    const double cellWidth = columns == 3 ? 220 : 300;

    Grid result;
    result.size = QSizeF(cellWidth * columns + (columns - 1) * gridGap + 2 * gridMargin,
                         rows * gridCellHeight + std::max(rows - 1, 0) * gridGap + 2 * gridMargin);
    const auto cell = [&](int index) {
        const int row = index / columns;
        const int column = index % columns;
        return QRectF((cellWidth + gridGap) * column + gridMargin, (gridCellHeight + gridGap) * row + gridMargin,
                      cellWidth, gridCellHeight);
    };
    for (int i = 0; i < tiles; ++i)
        result.tiles.append(cell(i));
    if (n > gridMostCells) {
        result.moreButton = cell(gridMostCells - 1);
        result.moreTitle = QStringLiteral("+") + QString::number(n - tiles);
    }
    return result;
}

PreviewLayout::Split PreviewLayout::split(const QSizeF &splitSize, double sidebarWidth, int itemCount)
{
    const double width = splitSize.width();
    const double height = splitSize.height();
    const double paneWidth = width - sidebarWidth - splitterWidth;

    Split result;
    result.sidebar = QRectF(0, 0, sidebarWidth, height);
    result.divider = QRectF(sidebarWidth, 0, splitterWidth, height);
    result.pane = QRectF(sidebarWidth + splitterWidth, 0, paneWidth, height);
    result.toolbar = QRectF(0, 0, paneWidth, splitToolbarHeight);
    result.body = QRectF(0, splitToolbarHeight, paneWidth, std::max(height - splitToolbarHeight, 0.0));
    const int n = std::max(itemCount, 0);
    for (int i = 0; i < n; ++i)
        result.rows.append(QRectF(splitSidebarPad, splitSidebarPad + splitItemPitch * i,
                                  sidebarWidth - 2 * splitSidebarPad, splitItemHeight));
    result.documentHeight = n * splitItemPitch + 2 * splitSidebarPad;
    return result;
}

PreviewLayout::Toolbar PreviewLayout::toolbar(double width, bool folderShown, bool compareShown)
{
    const double buttonY = (splitToolbarHeight - 28) / 2;
    Toolbar result;
    result.folder = QRectF(width - 40, buttonY, 28, 28);
    result.compare = QRectF(compareShown ? width - 40 - 34 : width - 40, buttonY, 28, 28);
    double right = width - 12;
    if (compareShown)
        right = result.compare.x() - 12;
    else if (folderShown)
        right = result.folder.x() - 12;
    const double labelWidth = std::max(right - 16, 60.0);
    result.title = QRectF(16, 11, labelWidth, 18);
    result.subtitle = QRectF(16, 28, labelWidth, 15);
    return result;
}

double PreviewLayout::sidebarWidth(double stored)
{
    return std::isfinite(stored) && stored > 0 ? stored : splitSidebarDefaultWidth;
}

std::optional<double> PreviewLayout::draggedSidebarWidth(double stored, double delta)
{
    const double current = sidebarWidth(stored);
    if (!std::isfinite(delta))
        return std::nullopt;
    const double dragged = std::clamp(current + delta, splitSidebarMinWidth, splitSidebarMaxWidth);
    if (dragged == current)
        return std::nullopt;
    return dragged;
}

std::optional<QSizeF> PreviewLayout::userSize(const QVariant &stored)
{
    return Preferences::previewPanelSize(stored);
}

PreviewLayout::Grip PreviewLayout::grip(const QSizeF &size, const QPointF &point)
{
    const double fromRight = size.width() - point.x();
    const double fromBottom = size.height() - point.y();
    if (fromRight < 0 || fromBottom < 0 || point.x() < 0 || point.y() < 0)
        return Grip::none;
    if (fromRight <= cornerRadius && fromBottom <= cornerRadius) {
        // Within the corner's square: the band along the arc, and everything beyond it.
        const double fromArcCentre = std::hypot(cornerRadius - fromRight, cornerRadius - fromBottom);
        if (fromArcCentre >= cornerRadius - gripWidth)
            return Grip::corner;
    }
    if (fromRight < gripWidth)
        return Grip::right;
    if (fromBottom < gripWidth)
        return Grip::bottom;
    return Grip::none;
}
