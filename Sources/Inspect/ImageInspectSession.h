#pragma once

#include "Media/MediaInfo.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

// What one inspector window shows: its items in order, the best image loaded so far for each, the focused item,
// the viewing mode and, when comparing, the compared pair. A plain value without widgets: the window holds one and
// replaces it as a whole for every new list of items; the operations below change it the way the window's commands
// do, and report whether anything changed (false: the window need not render again).
class ImageInspectSession {
public:
    // `browse` draws like `focus`; it records that the session was opened or grown as a list.
    enum class Mode { focus, browse, compare };
    enum class ComparisonStyle { sideBySide, slider };

    QList<MediaInfo> infos;
    QList<std::optional<QImage>> images;
    int focusedIndex = 0;
    Mode mode = Mode::focus;
    // Slot 0 is the left pane or the slider's base, slot 1 the right pane or the overlay.
    std::optional<std::pair<int, int>> compareIndices;
    ComparisonStyle comparisonStyle = ComparisonStyle::sideBySide;
    // The compared side commands act on: 0 the first, anything else the second.
    int activeCompareSlot = 1;
    QList<std::optional<ImageTechnicalMetadata>> metadata;
    QSet<int> failedIndices;
    // Standardized paths of items inserted as results of work on other items.
    QSet<QString> generatedResultPaths;

    // A new session; nothing for an empty list. `loaded` has one entry per item (an image entry gives that
    // item's first image). The focused index is clamped into the list; without a preferred mode it is `focus`.
    static std::optional<ImageInspectSession> make(const QList<MediaInfo> &infos,
                                                   const QList<std::optional<LoadedMedia>> &loaded, int focusedIndex,
                                                   std::optional<Mode> preferredMode);

    // The identity of a location: a file's cleaned absolute path, else the URL's full text.
    static QString mediaKey(const QUrl &url);
    std::optional<int> indexOf(const QUrl &url) const;

    // The item commands act on: in compare with a pair the active slot's item, else the focused one.
    std::optional<int> currentActionIndex() const;
    bool activeItemIsImage() const;
    bool isImage(int index) const;
    QList<int> imageIndices() const;
    std::optional<QImage> imageAt(int index) const;
    // The item's picture when it is the decoded file at its own size (its dimensions come from that decode), not a
    // preview.
    std::optional<QImage> fullResolutionImageAt(int index) const;
    // Compared as drawn: mode compare with a pair of two image items inside the list.
    bool isCompared() const;
    bool isCompareWithPair() const { return mode == Mode::compare && compareIndices.has_value(); }
    // The items shown at full resolution: the focused one, or the pair in compare mode.
    QList<int> shownIndices() const;

    // Adds an item at the end with empty image and metadata entries (nothing else changes).
    void append(const MediaInfo &info);
    // Focuses the item with the same media key (mode focus, pair dropped), else appends it and focuses it (browse
    // with several items). True when the item was appended.
    bool appendOrFocus(const MediaInfo &info);
    // A dropped image: an existing one is focused (mode focus, pair dropped); a new one is appended and, in compare
    // with a pair, replaces a side (the first with the slider; side by side the first when dropped on the primary
    // pane, which becomes the active slot, else the second), otherwise focused. True when appended.
    bool placeDroppedImage(const MediaInfo &info, bool onPrimaryPane);
    // Inserts a result of work on another item right after its source; the new index. Focus and mode are the
    // caller's.
    int insertDerivedItem(const MediaInfo &info, int afterSourceIndex);

    bool focus(int index);
    bool navigate(int delta);
    bool leaveCompare();
    bool compareFocusedWith(int index);
    bool selectCompareSlot(int slot);
    // `widgetPair` pairs an image with its widget source or result, when the session holds both.
    bool activateCompare(ComparisonStyle style,
                         const std::function<std::optional<std::pair<int, int>>(int anchor)> &widgetPair = {});

    // The mode of a session shown as a list: browse with several items, else focus.
    Mode listMode() const { return infos.size() > 1 ? Mode::browse : Mode::focus; }
};
