#include "VideoCompare/VideoCompareSelection.h"

#include <algorithm>

VideoCompareSelection VideoCompareSelection::initial(int itemCount, int focusedIndex, bool startsInCompare)
{
    VideoCompareSelection selection;
    selection.focusedIndex = itemCount > 0 ? std::clamp(focusedIndex, 0, itemCount - 1) : 0;
    if (itemCount >= 2)
        selection.compareIndices = std::make_pair(0, 1);
    selection.mode = startsInCompare && itemCount >= 2 ? VideoCompareMode::compare : VideoCompareMode::focus;
    return selection;
}

QList<int> VideoCompareSelection::activeIndices(int itemCount) const
{
    if (mode == VideoCompareMode::compare && compareIndices)
        return {compareIndices->first, compareIndices->second};
    if (focusedIndex >= 0 && focusedIndex < itemCount)
        return {focusedIndex};
    return {};
}

bool VideoCompareSelection::select(int index, int itemCount)
{
    if (index < 0 || index >= itemCount)
        return false;
    if (mode == VideoCompareMode::compare && compareIndices) {
        auto &[left, right] = *compareIndices;
        if (activeCompareSlot == 1 && left != index)
            right = index;
        else if (activeCompareSlot == 0 && right != index)
            left = index;
    } else {
        focusedIndex = index;
    }
    return true;
}

bool VideoCompareSelection::compare(int itemCount, std::optional<std::pair<int, int>> widgetPair)
{
    if (itemCount < 2)
        return false;
    const bool pairHoldsFocus = compareIndices
        && (compareIndices->first == focusedIndex || compareIndices->second == focusedIndex);
    if (!pairHoldsFocus) {
        if (widgetPair)
            compareIndices = widgetPair;
        else if (!compareIndices)
            compareIndices = std::make_pair(focusedIndex, focusedIndex == 0 ? 1 : 0);
    }
    mode = VideoCompareMode::compare;
    return true;
}

int VideoCompareSelection::slotOf(int index) const
{
    return compareIndices && compareIndices->first == index ? 0 : 1;
}
