#include "Capture/CaptureEditorHost.h"

#include "Capture/CaptureEditorView.h"
#include "Capture/CaptureOutput.h"
#include "Core/LanguageService.h"
#include "Platform/Dispatch.h"
#include "UI/InspectToastWindow.h"

#include <QPointer>
#include <QWidget>

CaptureEditorView *CaptureEditorHost::open(const QImage &frozen, std::optional<QRectF> displayRect, QWidget *canvas,
    QObject *owner, std::function<void()> onCancel, std::function<void(const QImage &)> onCapture)
{
    auto *editor = new CaptureEditorView(frozen, displayRect, canvas);
    editor->setGeometry(canvas->rect());
    const QPointer<QObject> guard(owner);
    editor->onCancel = [guard, onCancel = std::move(onCancel)] {
        if (guard)
            onCancel();
    };
    editor->onCapture = [guard, onCapture = std::move(onCapture)](const QImage &crop) {
        if (guard)
            onCapture(crop);
    };
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
    return editor;
}

void CaptureEditorHost::dismiss(CaptureEditorView *editor)
{
    if (!editor)
        return;
    editor->hide();
    editor->setParent(nullptr);
    editor->deleteLater();
}

void CaptureEditorHost::save(const QImage &crop, const std::optional<QString> &sourceName, QWidget *window,
    std::function<InspectToastWindow *()> toast, std::function<void(const QUrl &)> saved)
{
    const QPointer<QWidget> guard(window);
    Dispatch::background([guard, crop, sourceName, toast = std::move(toast), saved = std::move(saved)] {
        const std::optional<QString> path = CaptureOutput::save(crop, sourceName);
        Dispatch::main([guard, path, toast, saved] {
            if (!guard)
                return;
            if (path)
                saved(QUrl::fromLocalFile(*path));
            else
                toast()->show(LanguageService::tr("Could not save capture"), ToastKind::Error, guard.data());
        });
    });
}
