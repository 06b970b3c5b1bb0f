#pragma once

#include "FakeTransportPane.h"
#include "IgnoredVideoActions.h"
#include "Support/TestEnvironment.h"

#include "VideoCompare/VideoComparePane.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoMetadataLoader.h"

#include <QImage>
#include <QList>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

// A video window pane without a player: its clock is a FakeTransportPane the test moves, nothing is drawn, dimming
// and sound are flags (a pane may have no player at all), and a frame capture is held until the test delivers it.
class FakeVideoPane : public VideoComparePane {
public:
    FakeVideoPane(int index, const QUrl &url, QWidget *parent)
        : VideoComparePane(parent)
        , url(url)
        , m_index(index)
    {
    }
    int index() const override { return m_index; }
    void play() override { clock.play(); }
    void pause() override { clock.pause(); }
    void seek(double seconds, std::function<void(double)> done) override { clock.seek(seconds, std::move(done)); }
    double duration() const override { return clock.duration(); }
    double time() const override { return clock.time(); }
    bool reportsOwnTime() const override { return false; }
    void replaceSource(const QUrl &replacement) override { url = replacement; }
    void setDropTarget(MediaDropCanvasView *) override { }
    void setDimmed(bool value) override { dimmed = value; }
    bool isDimmed() const override { return dimmed; }
    // Without a player a pane counts as muted and cannot change.
    bool isMuted() const override { return hasPlayer ? muted : true; }
    void setMuted(bool value) override
    {
        if (hasPlayer)
            muted = value;
    }
    std::optional<QSizeF> naturalSize() const override { return std::nullopt; }
    bool hasPaintedFrame() const override { return painted; }
    void setFrameRate(double) override { }
    void captureFrame(double seconds, std::function<void(std::optional<QImage>)> completion) override
    {
        captureTimes << seconds;
        captures << std::move(completion);
    }
    bool capturesShownFrame() const override { return showsOwnFrame; }

    // Answers every held capture with `frame` (nothing for a null image).
    void deliver(const QImage &frame)
    {
        const auto held = std::exchange(captures, {});
        for (const auto &completion : held)
            completion(frame.isNull() ? std::nullopt : std::optional<QImage>(frame));
    }

    FakeTransportPane clock;
    QUrl url;
    bool dimmed = false;
    bool painted = false;
    bool hasPlayer = true;
    bool muted = false;
    // Captures what it shows, like a page player: the window must seek it first.
    bool showsOwnFrame = false;
    QList<double> captureTimes;
    QList<std::function<void(std::optional<QImage>)>> captures;

private:
    int m_index;
};

// What VideoCompareWindow::create takes to make its panes: fake ones.
inline VideoCompareWindow::PaneFactory fakePaneFactory()
{
    return [](int index, const QUrl &url, QWidget *parent) { return new FakeVideoPane(index, url, parent); };
}

inline std::unique_ptr<VideoCompareWindow> makeFakePaneWindow(const QList<MediaInfo> &items, int focused = 0,
    bool compare = false, QSize size = QSize(1200, 800), VideoCompareWindow::Actions actions = ignoredVideoActions())
{
    // No ffprobe runs against the made-up paths and addresses: it would hold the process-wide probe slots.
    VideoMetadataLoader::setDefaultProbe([](const QUrl &) { return VideoProbe::Result(); });
    auto window = VideoCompareWindow::create(items, focused, compare, std::move(actions), fakePaneFactory());
    if (window) {
        window->resize(size);
        window->show();
        // Without a probed size the first show waits out its short limit.
        TestEnvironment::waitFor([&window] { return window->isVisible(); }, 3000);
    }
    return window;
}

inline FakeVideoPane *fakePane(const VideoCompareWindow &window, int slot)
{
    return static_cast<FakeVideoPane *>(window.viewports().value(slot));
}
