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
//
// A file is probed once however many ask at the same time: a pane that needs the rotation and the loader that
// needs the facts both join the ffprobe run already under way for that URL (one such run costs a few hundred
// milliseconds of a core while the players load their first frames).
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
    // A probe of this loader's own, which no other asker shares; tests set it. Empty: the default probe, whose
    // runs are shared. Runs on a pool thread.
    std::function<VideoProbe::Result(const QUrl &)> probe;
    // What new loaders start with (VideoProbe::probe); tests of the window replace it before a window exists.
    static void setDefaultProbe(std::function<VideoProbe::Result(const QUrl &)> probe);

    // What one probe of a URL found; the file's size only for a local file.
    struct Probed {
        VideoProbe::Result result;
        std::optional<qint64> fileSize;
    };
    // Probes `url` with the default probe, or joins the probe of it that is running now. The completion runs on
    // the main thread, unless `context` is gone by then. Main thread.
    static void probeShared(const QUrl &url, QObject *context, std::function<void(const Probed &)> completion);
    // Probes started since the process began, joined ones not counted (tests).
    static int probesStarted();

    static Facts factsFrom(const VideoProbe::Result &result, const MediaInfo &item);
    static bool isWebM(const QUrl &url);

private:
    static void request(const QUrl &url, const std::function<VideoProbe::Result(const QUrl &)> &ownProbe,
        QObject *context, std::function<void(const Probed &)> completion);
    void deliver(int index, quint64 generation, const MediaInfo &item, const VideoProbe::Result &result);

    QHash<QUrl, VideoProbe::Result> m_results;
};
