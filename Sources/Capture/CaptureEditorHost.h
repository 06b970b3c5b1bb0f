#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class CaptureEditorView;
class InspectToastWindow;
class QObject;
class QWidget;

// What a window does around its crop editor, the same for every window that captures: the editor laid over the
// canvas and given the keys, taken out of it again, and the crop written on the background with the result
// reported back. The handlers run only while `owner` lives. Main thread.
class CaptureEditorHost {
public:
    CaptureEditorHost() = delete;

    // An editor over all of `canvas` showing `frozen` at `displayRect`, shown, raised and focused.
    static CaptureEditorView *open(const QImage &frozen, std::optional<QRectF> displayRect, QWidget *canvas,
        QObject *owner, std::function<void()> onCancel, std::function<void(const QImage &)> onCapture);
    // Takes the editor out of its canvas at once and deletes it later, as this may run inside one of the
    // editor's own handlers.
    static void dismiss(CaptureEditorView *editor);
    // Saves the crop on the background. On the main thread, while `window` lives: `saved` with the new file, or
    // "Could not save capture" in the window's toast. The file stays saved whether or not the window is there.
    static void save(const QImage &crop, const std::optional<QString> &sourceName, QWidget *window,
        std::function<InspectToastWindow *()> toast, std::function<void(const QUrl &)> saved);
};
