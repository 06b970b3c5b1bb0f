// The inspector's crop capture: the freeze of what the canvas shows, the editor over it and the save.
#include "Inspect/ImageInspectWindow.h"

#include "Capture/CaptureEditorHost.h"
#include "Capture/CaptureEditorView.h"
#include "Capture/CaptureGeometry.h"
#include "Inspect/ImageRevealView.h"
#include "UI/ActionMenuPanel.h"
#include "UI/MediaDropCanvasView.h"
#include "UI/ToastPanelContent.h"

#include <QApplication>
#include <QFileInfo>

namespace {

bool isSideBySide(const ImageInspectSession &session)
{
    return session.comparisonStyle == ImageInspectSession::ComparisonStyle::sideBySide;
}

} // namespace

CaptureEditorView *ImageInspectWindow::captureEditor() const
{
    return m_captureEditor;
}

std::optional<QImage> ImageInspectWindow::makeFrozenCapture() const
{
    if (!m_session)
        return std::nullopt;
    if (m_session->mode != ImageInspectSession::Mode::compare) {
        const std::optional<CapturePane> pane = m_primaryViewport->capturePane();
        return pane ? CaptureFreeze::visibleCrop(*pane) : std::nullopt;
    }
    if (!isSideBySide(*m_session)) {
        const std::optional<CapturePane> base = m_sliderViewport->viewport()->capturePane();
        const std::optional<CapturePane> overlay = m_sliderViewport->overlayViewport()->capturePane();
        if (!base || !overlay)
            return std::nullopt;
        return CaptureFreeze::slider(*base, *overlay, m_sliderViewport->fraction());
    }
    const std::optional<CapturePane> left = m_primaryViewport->capturePane();
    const std::optional<CapturePane> right = m_secondaryViewport->capturePane();
    if (!left || !right)
        return std::nullopt;
    return CaptureFreeze::sideBySide(*left, *right);
}

std::optional<QRectF> ImageInspectWindow::captureDisplayRect() const
{
    if (!m_session)
        return std::nullopt;
    if (m_session->mode != ImageInspectSession::Mode::compare)
        return m_primaryViewport->captureDisplayRect(m_canvas);
    if (!isSideBySide(*m_session))
        return m_sliderViewport->viewport()->captureDisplayRect(m_canvas);
    const std::optional<QRectF> left = m_primaryViewport->captureDisplayRect(m_canvas);
    const std::optional<QRectF> right = m_secondaryViewport->captureDisplayRect(m_canvas);
    if (!left || !right)
        return std::nullopt;
    return left->united(*right);
}

void ImageInspectWindow::beginCapture()
{
    if (m_captureEditor || !m_session)
        return;
    if (!activeItemIsImage() && m_session->mode != ImageInspectSession::Mode::compare)
        return;
    const std::optional<QImage> frozen = makeFrozenCapture();
    if (!frozen)
        return;
    if (m_actionsPanel)
        m_actionsPanel->dismissChain();
    m_autoHide.cancel();

    QWidget *focused = QApplication::focusWidget();
    m_captureReturnResponder = focused && focused->window() == this ? focused : nullptr;
    m_captureEditor = CaptureEditorHost::open(
        *frozen, captureDisplayRect(), m_canvas, this, [this] { endCapture(); },
        [this](const QImage &image) { finishCapture(image); });
}

void ImageInspectWindow::endCapture()
{
    if (!m_captureEditor)
        return;
    CaptureEditorHost::dismiss(std::exchange(m_captureEditor, nullptr));
    if (m_captureReturnResponder)
        m_captureReturnResponder->setFocus(Qt::OtherFocusReason);
    else
        m_canvas->setFocus(Qt::OtherFocusReason);
    m_captureReturnResponder = nullptr;
    resetAutoHideTimer();
}

void ImageInspectWindow::finishCapture(const QImage &image)
{
    std::optional<QString> sourceName;
    if (const std::optional<int> index = currentActionIndex();
        m_session && index && *index >= 0 && *index < m_session->infos.size()) {
        const QUrl &url = m_session->infos.at(*index).url();
        sourceName = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.fileName();
    }
    endCapture();
    CaptureEditorHost::save(
        image, sourceName, this, [this] { return toastWindow(); },
        [this](const QUrl &saved) {
            m_actions.captured(saved);
        });
}
