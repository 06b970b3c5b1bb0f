#include "Inspect/ImageInspectSession.h"

#include <QDir>

#include <algorithm>

std::optional<ImageInspectSession> ImageInspectSession::make(const QList<MediaInfo> &infos,
                                                             const QList<std::optional<LoadedMedia>> &loaded,
                                                             int focusedIndex, std::optional<Mode> preferredMode)
{
    if (infos.isEmpty())
        return std::nullopt;
    ImageInspectSession session;
    session.infos = infos;
    for (const std::optional<LoadedMedia> &entry : loaded) {
        if (entry && entry->kind() == LoadedMedia::Kind::image && !entry->image().isNull())
            session.images.append(entry->image());
        else
            session.images.append(std::nullopt);
    }
    // Every caller passes one entry per item; keep the lists aligned all the same.
    while (session.images.size() < infos.size())
        session.images.append(std::nullopt);
    session.images.resize(infos.size());
    session.focusedIndex = std::clamp(focusedIndex, 0, int(infos.size()) - 1);
    session.mode = preferredMode.value_or(Mode::focus);
    for (int i = 0; i < infos.size(); ++i)
        session.metadata.append(std::nullopt);
    if (session.mode == Mode::compare && infos.size() > 1)
        session.compareIndices = std::pair(0, 1);
    return session;
}

QString ImageInspectSession::mediaKey(const QUrl &url)
{
    if (url.isLocalFile())
        return QDir::cleanPath(url.toLocalFile());
    return url.toString(QUrl::FullyEncoded);
}

std::optional<int> ImageInspectSession::indexOf(const QUrl &url) const
{
    const QString key = mediaKey(url);
    for (int i = 0; i < infos.size(); ++i)
        if (mediaKey(infos[i].url()) == key)
            return i;
    return std::nullopt;
}

std::optional<int> ImageInspectSession::currentActionIndex() const
{
    if (mode == Mode::compare && compareIndices)
        return activeCompareSlot == 0 ? compareIndices->first : compareIndices->second;
    return focusedIndex;
}

bool ImageInspectSession::isImage(int index) const
{
    return index >= 0 && index < infos.size() && infos[index].kind() == MediaInfo::Kind::image;
}

bool ImageInspectSession::activeItemIsImage() const
{
    const std::optional<int> index = currentActionIndex();
    return index && isImage(*index);
}

QList<int> ImageInspectSession::imageIndices() const
{
    QList<int> indices;
    for (int i = 0; i < infos.size(); ++i)
        if (isImage(i))
            indices.append(i);
    return indices;
}

std::optional<QImage> ImageInspectSession::imageAt(int index) const
{
    if (index < 0 || index >= images.size())
        return std::nullopt;
    return images[index];
}

std::optional<QImage> ImageInspectSession::fullResolutionImageAt(int index) const
{
    const std::optional<QImage> image = imageAt(index);
    if (!image || index >= infos.size() || infos[index].dimensions != QSizeF(image->size()))
        return std::nullopt;
    return image;
}

bool ImageInspectSession::isCompared() const
{
    return isCompareWithPair() && isImage(compareIndices->first) && isImage(compareIndices->second);
}

QList<int> ImageInspectSession::shownIndices() const
{
    if (isCompareWithPair()) {
        if (compareIndices->first == compareIndices->second)
            return {compareIndices->first};
        return {compareIndices->first, compareIndices->second};
    }
    return {focusedIndex};
}

void ImageInspectSession::append(const MediaInfo &info)
{
    infos.append(info);
    images.append(std::nullopt);
    metadata.append(std::nullopt);
}

bool ImageInspectSession::appendOrFocus(const MediaInfo &info)
{
    if (const std::optional<int> existing = indexOf(info.url())) {
        mode = Mode::focus;
        compareIndices.reset();
        focusedIndex = *existing;
        return false;
    }
    append(info);
    mode = listMode();
    compareIndices.reset();
    focusedIndex = int(infos.size()) - 1;
    return true;
}

bool ImageInspectSession::placeDroppedImage(const MediaInfo &info, bool onPrimaryPane)
{
    if (const std::optional<int> existing = indexOf(info.url())) {
        focusedIndex = *existing;
        mode = Mode::focus;
        compareIndices.reset();
        return false;
    }
    append(info);
    const int added = int(infos.size()) - 1;
    if (isCompareWithPair()) {
        if (comparisonStyle == ComparisonStyle::slider) {
            compareIndices->first = added;
        } else if (onPrimaryPane) {
            compareIndices->first = added;
            activeCompareSlot = 0;
        } else {
            compareIndices->second = added;
            activeCompareSlot = 1;
        }
    } else {
        mode = listMode();
        focusedIndex = added;
    }
    return true;
}

int ImageInspectSession::insertDerivedItem(const MediaInfo &info, int afterSourceIndex)
{
    const int index = std::clamp(afterSourceIndex + 1, 0, int(infos.size()));
    infos.insert(index, info);
    images.insert(index, std::nullopt);
    metadata.insert(index, ImageTechnicalMetadata{});
    if (info.url().isLocalFile())
        generatedResultPaths.insert(QDir::cleanPath(info.url().toLocalFile()));
    QSet<int> shifted;
    for (int failed : std::as_const(failedIndices))
        shifted.insert(failed >= index ? failed + 1 : failed);
    failedIndices = shifted;
    return index;
}

bool ImageInspectSession::focus(int index)
{
    if (index < 0 || index >= infos.size())
        return false;
    if (mode == Mode::compare) {
        if (!isImage(index)) {
            mode = listMode();
            compareIndices.reset();
            focusedIndex = index;
            return true;
        }
        if (compareIndices) {
            if (activeCompareSlot == 0) {
                if (index == compareIndices->second)
                    return false;
                compareIndices->first = index;
            } else {
                if (index == compareIndices->first)
                    return false;
                compareIndices->second = index;
            }
        }
        return true;
    }
    focusedIndex = index;
    return true;
}

bool ImageInspectSession::navigate(int delta)
{
    const int count = int(infos.size());
    if (count == 0)
        return false;
    if (mode == Mode::compare && compareIndices) {
        QList<int> candidates;
        for (int i : imageIndices())
            if (i != compareIndices->first)
                candidates.append(i);
        const int position = int(candidates.indexOf(compareIndices->second));
        const int n = int(candidates.size());
        if (position < 0 || n == 1)
            return false;
        compareIndices->second = candidates[((position + delta) % n + n) % n];
        return true;
    }
    focusedIndex = ((focusedIndex + delta) % count + count) % count;
    return true;
}

bool ImageInspectSession::leaveCompare()
{
    if (mode != Mode::compare)
        return false;
    mode = listMode();
    compareIndices.reset();
    return true;
}

bool ImageInspectSession::compareFocusedWith(int index)
{
    if (index < 0 || index >= infos.size() || index == focusedIndex || !isImage(index) || !isImage(focusedIndex))
        return false;
    mode = Mode::compare;
    compareIndices = std::pair(focusedIndex, index);
    return true;
}

bool ImageInspectSession::selectCompareSlot(int slot)
{
    if (mode != Mode::compare || comparisonStyle != ComparisonStyle::sideBySide || slot == activeCompareSlot)
        return false;
    activeCompareSlot = slot;
    return true;
}

bool ImageInspectSession::activateCompare(ComparisonStyle style,
                                          const std::function<std::optional<std::pair<int, int>>(int)> &widgetPair)
{
    const QList<int> images = imageIndices();
    if (images.size() < 2)
        return false;
    comparisonStyle = style;
    if (compareIndices && !(isImage(compareIndices->first) && isImage(compareIndices->second)))
        compareIndices.reset();
    const int anchor = images.contains(focusedIndex) ? focusedIndex : images.first();
    const bool keptHoldsAnchor =
        compareIndices && (compareIndices->first == anchor || compareIndices->second == anchor);
    if (!keptHoldsAnchor) {
        std::optional<std::pair<int, int>> paired;
        if (widgetPair)
            paired = widgetPair(anchor);
        if (paired && isImage(paired->first) && isImage(paired->second)) {
            compareIndices = paired;
            activeCompareSlot = 1;
        } else if (!compareIndices) {
            const int other = *std::find_if(images.begin(), images.end(), [&](int i) { return i != anchor; });
            compareIndices = std::pair(anchor, other);
            activeCompareSlot = 1;
        }
    }
    mode = Mode::compare;
    return true;
}
