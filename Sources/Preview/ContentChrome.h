#pragma once

#include "Platform/Dispatch.h"

#include <QString>

#include <functional>
#include <optional>

class CodeTextView;
class QColor;
class QEvent;
class QKeyEvent;
class QPushButton;
class QToolButton;
class QUrl;
class QWidget;
class WebFindBar;
struct FileStamp;
struct TextContent;

// What the viewer window and the content panel share of their chrome: the toolbar's icon buttons, label colours,
// the frame log's numbers, the Ctrl keys of zoom, find and Save, and the failed-save alert. Main thread.
namespace ContentChrome {

// The shortest decimal form with a fractional part ("652.0", "120.5").
QString decimal(double value);
void setTextColor(QWidget *widget, const QColor &color);
// A flat toolbar button showing the artwork tinted in the primary text colour, 16 points.
QToolButton *makeIconButton(QWidget *parent, const QString &artwork, const QString &tip);
// Writes the code view's text over the local file, after checking that the file is still what was loaded
// (`loaded`): when another program changed it meanwhile, a window-modal question on `window` asks first
// whether to replace it, and nothing is written unless the user says so. A failed write is logged and shown as a
// window-modal "Couldn't save <name>" alert; a success marks the text clean and shows "Saved ✓" on the disabled
// button for 1.5 s. `finished` gets the error's description (empty on success) and the file's new stamp; it is
// not called when the user keeps the other program's version, or when `window` is gone before the answer.
void saveText(QWidget *window, CodeTextView *textView, QPushButton *saveButton, const QUrl &url,
              const std::optional<FileStamp> &loaded, Dispatch::DelayedCall &titleReset,
              std::function<void(const QString &error, const std::optional<FileStamp> &stamp)> finished);

// The document's Ctrl keys: F finds, G (with Shift backwards) steps through the matches, 0 / + / = / - zoom,
// S saves while Save is enabled.
struct KeyTargets {
    WebFindBar *findBar = nullptr;
    CodeTextView *textView = nullptr;
    bool webShown = false;
    bool textShown = false;
    bool saveEnabled = false;
    std::function<void()> find, zoomIn, zoomOut, resetZoom, save;
};
// Whether the key is one of them; it acts only when this is no shortcut override.
bool handleKey(const QKeyEvent *event, bool shortcutOverride, const KeyTargets &targets);

// Ctrl+wheel zooms one step per event (taken at a limit and without a delta too); a pinch zooms by its value.
// Whether the event was one of them and is taken.
bool handleZoomEvent(QEvent *event, const std::function<void()> &zoomIn, const std::function<void()> &zoomOut,
                     const std::function<void(double)> &pinch);

// Puts a loaded text into the code view, coloured as `language`, unmodified, and editable only when it was read
// whole from a local file (a failure text or a cut text is no document: it must never be saved over the file).
// Returns whether it is editable.
bool showLoadedText(CodeTextView *textView, const TextContent &content, const QUrl &url,
                    const std::optional<QString> &language);

} // namespace ContentChrome
