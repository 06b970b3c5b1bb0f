// The video window's filmstrip and information panel: building them, configuring the strip at every render,
// placing the panel, filling it for the shown item, and the wheel and pinch routing over the strip.

#include "VideoCompare/VideoCompareWindow.h"

#include "UI/MediaDropCanvasView.h"
#include "VideoCompare/VideoFilmstripItem.h"
#include "VideoCompare/VideoFilmstripView.h"
#include "VideoCompare/VideoInformationView.h"
#include "VideoCompare/VideoPlaybackBar.h"

#include <QNativeGestureEvent>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

void VideoCompareWindow::buildFilmstripAndInfo()
{
    m_filmstrip = new VideoFilmstripView(m_canvas);
    m_filmstrip->hide();
    QPointer<VideoCompareWindow> self(this);
    m_filmstrip->onSelect = [self](int index) {
        if (!self)
            return;
        self->selectVideo(index);
        if (self && self->m_filmstripSelectFollowUp)
            self->m_filmstripSelectFollowUp(index);
    };
    m_infoPanel = new VideoInformationView(m_canvas);
    m_infoPanel->hide();
}

void VideoCompareWindow::holdThumbnailsWhilePanesStart()
{
    // Every tile's first frame is an ffmpeg run. Started with the players, those processes take the CPU from the
    // decoders just as their first frames come due, and a pane freezes for a few hundred milliseconds while the
    // other plays on. The tiles wait until the panes have played a moment, or, for panes that never paint (a
    // failed file), no longer than the limit.
    m_filmstrip->holdThumbnailLoads(true);
    const auto release = [this] { m_filmstrip->holdThumbnailLoads(false); };
    connect(this, &VideoCompareWindow::panesPainted, this, [this, release] {
        if (m_filmstrip->thumbnailLoadsHeld())
            QTimer::singleShot(thumbnailSettleMs, this, release);
    });
    QTimer::singleShot(thumbnailHoldLimitMs, this, release);
}

void VideoCompareWindow::renderFilmstrip()
{
    // Front to back above the panes: the toolbar, the information panel, the filmstrip, the transport bar.
    m_filmstrip->stackUnder(m_toolbar);
    m_infoPanel->stackUnder(m_toolbar);
    m_filmstrip->setVisible(m_infos.size() >= 2);
    std::optional<std::pair<int, int>> pair;
    if (m_selection.mode == VideoCompareMode::compare)
        pair = m_selection.compareIndices;
    m_filmstrip->configure(m_infos, m_selection.focusedIndex, pair, m_generatedResultPaths);
    refreshInfoPanel();
}

void VideoCompareWindow::setFilmstripThumbnail(int index, const QImage &image)
{
    if (VideoFilmstripItem *tile = m_filmstrip->item(index))
        tile->setThumbnail(image);
}

double VideoCompareWindow::infoPanelWidth(double width)
{
    return std::min(std::max(width - 320, 0.0), 434.0);
}

double VideoCompareWindow::layoutInfoPanel(const QSize &size)
{
    const double panel = m_infoVisible ? infoPanelWidth(size.width()) : 0;
    const double content = size.width() - panel;
    m_infoPanel->setGeometry(QRectF(content, 0, panel, size.height()).toAlignedRect());
    m_infoPanel->setVisible(m_infoVisible);
    return content;
}

void VideoCompareWindow::refreshInfoPanel()
{
    if (!m_infoVisible)
        return;
    // In compare mode the panel describes the active pane, in focus mode the focused item.
    const QList<int> shown = activeIndices();
    const int slot = m_selection.mode == VideoCompareMode::compare ? m_selection.activeCompareSlot : 0;
    if (slot < 0 || slot >= shown.size())
        return;
    const int index = shown[slot];
    if (index < 0 || index >= m_infos.size())
        return;
    m_infoPanel->updateValues(m_infos[index], index < m_durations.size() ? m_durations[index] : 0,
        index < m_videoMetadata.size() ? m_videoMetadata[index] : std::nullopt);
}

void VideoCompareWindow::infoTapped()
{
    m_infoVisible = !m_infoVisible;
    m_infoPanel->setVisible(m_infoVisible);
    refreshInfoPanel();
    layoutContent();
}

bool VideoCompareWindow::routeFilmstripGesture(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::NativeGesture)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this || !m_filmstrip || m_filmstrip->isHidden())
        return false;
    const QPointF global = type == QEvent::Wheel ? static_cast<QWheelEvent *>(event)->globalPosition()
                                                 : static_cast<QNativeGestureEvent *>(event)->globalPosition();
    if (!m_filmstrip->geometry().contains(m_canvas->mapFromGlobal(global).toPoint()))
        return false;
    if (type == QEvent::Wheel)
        m_filmstrip->scrollWheel(static_cast<QWheelEvent *>(event));
    else
        event->accept();
    return true;
}
