// The inspector's crop capture: the freeze of what the canvas shows, the editor over it and the save.
#include "Inspect/ImageInspectWindow.h"

#include "Capture/CaptureEditorView.h"
#include "Capture/CaptureGeometry.h"
#include "Capture/CaptureOutput.h"
#include "Core/LanguageService.h"
#include "Inspect/ImageRevealView.h"
#include "UI/ActionMenuPanel.h"
#include "UI/InspectToastWindow.h"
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

    auto *editor = new CaptureEditorView(*frozen, captureDisplayRect(), m_canvas);
    editor->setGeometry(m_canvas->rect());
    QPointer<ImageInspectWindow> guard(this);
    editor->onCancel = [guard] {
        if (guard)
            guard->endCapture();
    };
    editor->onCapture = [guard](const QImage &image) {
        if (guard)
            guard->finishCapture(image);
    };
    editor->show();
    editor->raise();
    m_captureEditor = editor;
    QWidget *focused = QApplication::focusWidget();
    m_captureReturnResponder = focused && focused->window() == this ? focused : nullptr;
    editor->setFocus(Qt::OtherFocusReason);
}

void ImageInspectWindow::endCapture()
{
    if (!m_captureEditor)
        return;
    CaptureEditorView *editor = m_captureEditor;
    m_captureEditor = nullptr;
    // Out of the canvas at once; deleted later, as this may run inside one of the editor's own handlers.
    editor->hide();
    editor->setParent(nullptr);
    editor->deleteLater();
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
    QPointer<ImageInspectWindow> guard(this);
    Dispatch::background([guard, image, sourceName] {
        const std::optional<QString> path = CaptureOutput::save(image, sourceName);
        // The file stays saved whether or not the window is still there to hear of it.
        Dispatch::main([guard, path] {
            if (!guard)
                return;
            if (path) {
                if (guard->onCaptured)
                    guard->onCaptured(QUrl::fromLocalFile(*path));
                return;
            }
            guard->toastWindow()->show(LanguageService::tr("Could not save capture"), ToastKind::Error, guard);
        });
    });
}
