#pragma once

#include "Platform/FrontmostApplication.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SelectionServices;

// The text the user selected in another application.
struct SelectionResult {
    // Trimmed of white space and line breaks at both ends; never empty.
    QString text;
    // The selected range on screen as the accessibility interface reports it (pixels from the top-left corner of
    // the screen, y downwards), passed on unconverted. Only accessibility reads give bounds.
    std::optional<QRectF> bounds;
};

// Reads the selected text of the application the user works in, for the Vova request road: first through the
// accessibility interface (bounded to 1.0 s), then from the PRIMARY selection when the window the user pressed in
// owns it, and last by sending Ctrl+C and reading the clipboard, whose previous content is put back. Results arrive on the
// main thread; the reader shows nothing itself and keeps no state between calls. The application controller
// makes one at launch. Main thread.
class SelectedTextExtractor {
public:
    using Completion = std::function<void(std::optional<SelectionResult>)>;

    // Without services the desktop's own are used (tests pass their own).
    explicit SelectedTextExtractor(std::shared_ptr<SelectionServices> services = {});
    ~SelectedTextExtractor();

    // The selection of the application with this process (of the active window when none). `window` is the window
    // the user works in, as it was when the hotkey went down: PRIMARY counts only when that window owns it, and the
    // copy goes only to it while it is still the active one; without it, the window active now. Returns at once; the
    // completion runs exactly once, on the main thread.
    void extractSelection(std::optional<qint32> processId, Completion completion,
                          std::optional<ApplicationWindow> window = std::nullopt);
    // A quick look that never touches the clipboard: accessibility within `timeout` seconds, then PRIMARY.
    void extractSelectionFast(double timeout, Completion completion);
    // The clipboard's text as it is, without copying anything.
    std::optional<SelectionResult> readClipboardDirectly();

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};
