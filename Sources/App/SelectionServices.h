#pragma once

#include "Platform/AccessibilityReader.h"
#include "Platform/FrontmostApplication.h"
#include "Platform/X11Selection.h"

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What the selected-text reader needs of the desktop: the accessibility tree, the active window, the PRIMARY and
// CLIPBOARD selections and a synthesized copy. forDesktop() gives the real ones (AT-SPI and X11); tests give their
// own. Callable from any thread unless noted.
class SelectionServices {
public:
    virtual ~SelectionServices() = default;

    // `done` runs once, on any thread.
    virtual void readAccessibility(std::optional<qint32> processId, std::chrono::milliseconds budget,
                                   std::shared_ptr<std::atomic_bool> cancelled,
                                   std::function<void(AccessibleSelection)> done) = 0;
    virtual std::optional<ApplicationWindow> activeWindow() = 0;

    virtual std::optional<quint64> selectionOwner(SelectionKind selection) = 0;
    virtual std::optional<QString> selectionText(SelectionKind selection, int timeoutMs) = 0;
    virtual quint64 changeCount(SelectionKind selection) = 0;
    virtual std::optional<QList<SelectionFormat>> snapshot(SelectionKind selection, int timeoutMs) = 0;
    // Clears the selection, then, when `formats` is not empty, owns it again with these formats.
    virtual void restore(SelectionKind selection, const QList<SelectionFormat> &formats) = 0;

    // Ctrl+C into the window, which must still be the active one.
    virtual bool sendCopy(quint64 windowId) = 0;

    // The clipboard's text without copying anything. Main thread.
    virtual std::optional<QString> clipboardText() = 0;

    static std::shared_ptr<SelectionServices> forDesktop();
};
