#include "App/SelectionServices.h"

#include "Platform/Dispatch.h"
#include "Platform/SyntheticKeystrokes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

class DesktopSelectionServices : public SelectionServices {
public:
    void readAccessibility(std::optional<qint32> processId, std::chrono::milliseconds budget,
                           std::shared_ptr<std::atomic_bool> cancelled,
                           std::function<void(AccessibleSelection)> done) override
    {
        // The desktop has no system-wide focused element to ask for: the keyboard focus is inside the active
        // window, so its application is where to look.
        if (!processId) {
            if (const std::optional<ApplicationWindow> active = FrontmostApplication::current())
                processId = active->processId;
        }
        AccessibilityReader::shared().readFocusedSelection(processId, budget, std::move(cancelled), std::move(done));
    }

    std::optional<ApplicationWindow> activeWindow() override { return FrontmostApplication::current(); }

    std::optional<quint64> selectionOwner(SelectionKind selection) override
    {
        return X11Selection::shared().ownerClient(selection);
    }

    std::optional<QString> selectionText(SelectionKind selection, int timeoutMs) override
    {
        return X11Selection::shared().text(selection, timeoutMs);
    }

    quint64 changeCount(SelectionKind selection) override { return X11Selection::shared().changeCount(selection); }

    std::optional<QList<SelectionFormat>> snapshot(SelectionKind selection, int timeoutMs) override
    {
        return X11Selection::shared().snapshot(selection, timeoutMs);
    }

    void restore(SelectionKind selection, const QList<SelectionFormat> &formats) override
    {
        X11Selection::shared().clear(selection);
        if (!formats.isEmpty())
            X11Selection::shared().write(selection, formats);
    }

    bool sendCopy(quint64 windowId) override { return SyntheticKeystrokes::sendCopy(windowId); }

    std::optional<QString> clipboardText() override
    {
        // Through Qt on the main thread: when this process owns the clipboard, an X request would wait for the
        // very thread that makes it.
        if (Dispatch::isMainThread() && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
            if (!data || !data->hasText())
                return std::nullopt;
            return data->text();
        }
        return X11Selection::shared().text(SelectionKind::clipboard, 500);
    }
};

} // namespace

std::shared_ptr<SelectionServices> SelectionServices::forDesktop()
{
    return std::make_shared<DesktopSelectionServices>();
}
