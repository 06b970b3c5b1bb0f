#pragma once

#include "Media/MediaInfo.h"
#include "Media/VideoProbe.h"
#include "VideoCompare/VideoTechnicalMetadata.h"

#include <QHash>
#include <QObject>

#include <functional>

// Probes the video window's items with ffprobe off the main thread, at most two probes at once in the process,
// and keeps each URL's answer for the loader's life, so a render probes only what it has not seen. Answers come
// back on the main thread with the generation they were asked under; the window drops stale ones.
class VideoMetadataLoader : public QObject {
    Q_OBJECT
public:
    struct Facts {
        // Seconds; 0 when unknown (never negative or non-finite).
        double duration = 0;
        VideoTechnicalMetadata metadata;
        std::optional<QSizeF> dimensions;
        std::optional<qint64> fileSize;
    };

    explicit VideoMetadataLoader(QObject *parent = nullptr);

    // Probes every item except WebM files (their pane reports what it learns); one answer per probed item.
    void load(const QList<MediaInfo> &infos, quint64 generation);
    std::function<void(int index, quint64 generation, const Facts &facts)> onLoaded;
    // The probe itself; tests replace it. Runs on a pool thread.
    std::function<VideoProbe::Result(const QUrl &)> probe;
    // What new loaders start with (VideoProbe::probe); tests of the window replace it before a window exists.
    static void setDefaultProbe(std::function<VideoProbe::Result(const QUrl &)> probe);

    static Facts factsFrom(const VideoProbe::Result &result, const MediaInfo &item);
    static bool isWebM(const QUrl &url);

private:
    void deliver(int index, quint64 generation, const MediaInfo &item, const VideoProbe::Result &result);

    QHash<QUrl, VideoProbe::Result> m_results;
};
