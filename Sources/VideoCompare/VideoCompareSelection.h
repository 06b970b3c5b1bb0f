#pragma once

#include <QList>

#include <optional>
#include <utility>

enum class VideoCompareMode { focus, compare };

// Which of the video window's items are shown: one in focus mode, a pair side by side in compare mode. A value;
// the window keeps one and renders whenever an operation answers true.
struct VideoCompareSelection {
    VideoCompareMode mode = VideoCompareMode::focus;
    int focusedIndex = 0;
    std::optional<std::pair<int, int>> compareIndices;
    // The compare pane (0 left, 1 right) last activated.
    int activeCompareSlot = 1;

    // The opening selection: the focused index clamped into the list, the pair (0, 1) once there are two items,
    // compare mode only when asked for and possible.
    static VideoCompareSelection initial(int itemCount, int focusedIndex, bool startsInCompare);

    // The item indices shown in panes, in pane order.
    QList<int> activeIndices(int itemCount) const;
    // A filmstrip click: replaces the active pane's video in compare mode (never showing one video twice), else
    // focuses the item. False (nothing to render) only for an index outside the list.
    bool select(int index, int itemCount);
    // Switches to compare mode. `widgetPair` is the pair that puts a widget result beside its source, when the
    // focused item has one; it is used only when the current pair does not hold the focused item. False with
    // fewer than two items.
    bool compare(int itemCount, std::optional<std::pair<int, int>> widgetPair);
    // The slot of a pane showing `index`: 0 when the pair's first index is `index`, else 1.
    int slotOf(int index) const;
};
