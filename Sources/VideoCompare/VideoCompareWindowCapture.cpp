// The video window's frame capture: pause, grab the exact frame of every shown pane, open the crop editor over
// the joined frame and save the crop. A result is used only while the render and the press it belongs to are
// still the latest.
#include "VideoCompare/VideoCompareWindow.h"

#include "Capture/CaptureEditorHost.h"
#include "Capture/CaptureEditorView.h"
#include "UI/MediaDropCanvasView.h"
#include "VideoCompare/VideoComparePane.h"
#include "VideoCompare/VideoFrameCapture.h"
#include "VideoCompare/VideoTransport.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <memory>

QList<QRectF> VideoCompareWindow::joinedFrameLayout(const QList<QSizeF> &frames)
{
    return VideoFrameCapture::joinedLayout(frames);
}

CaptureEditorView *VideoCompareWindow::captureEditor() const
{
    return m_captureEditor;
}

bool VideoCompareWindow::captureEditorTakesKey(const QKeyEvent *event) const
{
    // The open editor is the first responder: Space and Escape are its own, not play and close.
    return m_captureEditor && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape);
}

double VideoCompareWindow::captureTime() const
{
    const double clock = m_transport->currentTime();
    const double time = m_viewports.isEmpty() ? clock : m_viewports.first()->time();
    if (!std::isfinite(time))
        return clock;
    return std::max(time, 0.0);
}

void VideoCompareWindow::captureTapped()
{
    const double seconds = captureTime();
    m_shouldResumeAfterCapture = m_shouldResumeAfterCapture || m_transport->isPlaying();
    const quint64 generation = m_generation;
    const quint64 token = ++m_frameCaptureGeneration;
    pausePlayback();
    if (m_selection.mode != VideoCompareMode::compare) {
        captureCurrentFrame(seconds, finishCapture(seconds, token));
        return;
    }
    // Both panes come to stand on the same time. Frames grabbed by time do not wait for that (a paused player may
    // take its whole seek time-out to report); a pane that gives the frame it shows does.
    // Before any duration is known the transport would send every pane to 0: they then stay where they paused.
    const bool canSeek = m_transport->longestDuration() > 0;
    const bool waitForSeek = canSeek
        && std::any_of(m_viewports.cbegin(), m_viewports.cend(),
            [](const VideoComparePane *pane) { return pane->capturesShownFrame(); });
    if (!waitForSeek) {
        if (canSeek)
            m_transport->seek(seconds);
        captureCurrentFrame(seconds, finishCapture(seconds, token));
        return;
    }
    const QPointer<VideoCompareWindow> self(this);
    m_transport->seek(seconds, [self, generation, token, seconds] {
        if (!self || self->m_generation != generation || self->m_frameCaptureGeneration != token)
            return;
        self->captureCurrentFrame(seconds, self->finishCapture(seconds, token));
    });
}

void VideoCompareWindow::captureCurrentFrame(double seconds, std::function<void(std::optional<QImage>)> completion)
{
    if (m_viewports.isEmpty()) {
        completion(std::nullopt);
        return;
    }
    seconds = std::max(seconds, 0.0);
    const QList<int> shown = activeIndices();
    double longest = 0;
    for (int index : shown)
        if (index >= 0 && index < m_durations.size())
            longest = std::max(longest, m_durations[index]);

    struct Gathering {
        QList<std::optional<QImage>> frames;
        int remaining = 0;
        std::function<void(std::optional<QImage>)> completion;
    };
    auto gathering = std::make_shared<Gathering>();
    gathering->frames.resize(m_viewports.size());
    gathering->remaining = int(m_viewports.size());
    gathering->completion = std::move(completion);

    for (int slot = 0; slot < m_viewports.size(); ++slot) {
        const int index = slot < shown.size() ? shown[slot] : m_selection.focusedIndex;
        const double duration = index >= 0 && index < m_durations.size() ? m_durations[index] : longest;
        // A shorter video of a pair stops at its own end. A duration still unknown (0) sets no limit: the time
        // came from the pane itself, and its start would be a different frame from the one on screen.
        const double paneTime = duration > 0 ? std::min(seconds, duration) : seconds;
        m_viewports[slot]->captureFrame(paneTime, [gathering, slot](std::optional<QImage> frame) {
            gathering->frames[slot] = std::move(frame);
            if (--gathering->remaining > 0)
                return;
            QList<QImage> frames;
            for (const std::optional<QImage> &grabbed : std::as_const(gathering->frames))
                if (grabbed && !grabbed->isNull())
                    frames << *grabbed;
            VideoFrameCapture::joinForEditor(frames, gathering->completion);
        });
    }
}

std::function<void(std::optional<QImage>)> VideoCompareWindow::finishCapture(double seconds, quint64 token)
{
    const QPointer<VideoCompareWindow> self(this);
    const quint64 generation = m_generation;
    return [self, generation, token, seconds](std::optional<QImage> image) {
        if (!self || self->m_generation != generation || self->m_frameCaptureGeneration != token)
            return;
        const bool resume = std::exchange(self->m_shouldResumeAfterCapture, false);
        self->completeCapture(image, seconds, resume);
    };
}

void VideoCompareWindow::completeCapture(const std::optional<QImage> &image, double, bool resumePlayback)
{
    const std::optional<QImage> frozen = m_captureEditor ? std::nullopt : image;
    if (!frozen) {
        if (resumePlayback)
            resumeAfterCapture();
        return;
    }
    m_resumeAfterCaptureEditor = resumePlayback;

    const QList<int> shown = activeIndices();
    const int position = m_selection.mode == VideoCompareMode::compare ? m_selection.activeCompareSlot : 0;
    const int index = position >= 0 && position < shown.size() ? shown[position] : 0;
    m_captureSourceName
        = index >= 0 && index < m_infos.size() ? VideoFrameCapture::sourceName(m_infos[index].url()) : std::nullopt;

    // The panes are children of the canvas, so their frames are already in the editor's coordinates.
    QRect panes;
    for (const VideoComparePane *pane : std::as_const(m_viewports))
        panes = panes.united(pane->geometry());
    const std::optional<QRectF> displayRect = panes.isEmpty() ? std::nullopt : std::optional<QRectF>(panes);

    m_captureEditor = CaptureEditorHost::open(
        *frozen, displayRect, m_canvas, this, [this] { endCaptureEditor(); },
        [this](const QImage &crop) { finishCaptureEditor(crop); });
}

void VideoCompareWindow::endCaptureEditor()
{
    if (!m_captureEditor)
        return;
    CaptureEditorHost::dismiss(std::exchange(m_captureEditor, nullptr));
    m_canvas->setFocus(Qt::OtherFocusReason);
    if (m_resumeAfterCaptureEditor)
        resumeAfterCapture();
    m_resumeAfterCaptureEditor = false;
}

void VideoCompareWindow::finishCaptureEditor(const QImage &image)
{
    const std::optional<QString> sourceName = m_captureSourceName;
    endCaptureEditor();
    CaptureEditorHost::save(
        image, sourceName, this, [this] { return toastWindow(); },
        [this](const QUrl &saved) {
            m_actions.captured(saved);
        });
}

void VideoCompareWindow::resumeAfterCapture()
{
    m_transport->playPlayback();
}
