#pragma once

#include "Platform/Dispatch.h"
#include "Preview/LoadedText.h"
#include "UI/CodeTextView.h"

#include <QString>

#include <functional>
#include <optional>

class QColor;
class QEvent;
class QKeyEvent;
class QLabel;
class QObject;
class QPushButton;
class QToolButton;
class QUrl;
class QWidget;
class WebFindBar;
struct TextContent;

// What the viewer window and the content panel share of their chrome: the toolbar's icon buttons, label colours,
// the frame log's numbers, the Ctrl keys of zoom, find and Save, and an edited text's tracking, Save (with the
// failed-save alert) and unsaved edits. Main thread.
namespace ContentChrome {

// The shortest decimal form with a fractional part ("652.0", "120.5").
QString decimal(double value);
void setTextColor(QWidget *widget, const QColor &color);
// A flat toolbar button showing the artwork tinted in the primary text colour, 16 points.
QToolButton *makeIconButton(QWidget *parent, const QString &artwork, const QString &tip);
// Writes the code view's text over the local file as the file's own bytes (fileBytes), after checking that the
// file is still what was loaded (`loaded`): when another program changed it meanwhile, a window-modal question on
// `window` asks first whether to replace it, and nothing is written unless the user says so. A failed write is
// logged and shown as a window-modal "Couldn't save <name>" alert; a success marks the text clean and shows
// "Saved ✓" on the disabled button for 1.5 s. `finished` gets the error's description (empty on success) and the
// file as written; it is not called when the user keeps the other program's version, or when `window` is gone
// before the answer. Without `loaded` (a text not read whole from the file) nothing is written.
void saveText(QWidget *window, CodeTextView *textView, QPushButton *saveButton, const QUrl &url,
              const std::optional<LoadedText> &loaded, Dispatch::DelayedCall &titleReset,
              std::function<void(const QString &error, const std::optional<LoadedText> &written)> finished);
// Save for a view whose code view holds an edited local text: saveText over `url` (nothing when the view has no
// text it may save now: `done` then learns false at once). A success marks the text clean (`dirty`) and keeps the
// file as written in `loaded`; `finished` gets the error's description (empty on success), `done` (when given)
// whether the file was written. `dirty` and `loaded` are `window`'s own members, touched only while it lives.
void saveEdits(QWidget *window, const std::optional<QUrl> &url, CodeTextView *textView, QPushButton *saveButton,
               bool &dirty, std::optional<LoadedText> &loaded, Dispatch::DelayedCall &titleReset,
               std::function<void(const QString &error)> finished, std::function<void(bool saved)> done);
// The bytes the code view's text stands for: the loaded file with the user's edits (LoadedText::bytesFor), or the
// shown text as UTF-8 for a text that was not read from a file.
QByteArray fileBytes(const CodeTextView *textView, const std::optional<LoadedText> &loaded);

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
// The targets a document window gives alike: its find bar and code view, and its own find, zoom and Save; what is
// shown and whether Save is enabled are the window's to fill in.
template<typename Window>
KeyTargets keyTargets(Window *window, WebFindBar *findBar, CodeTextView *textView)
{
    KeyTargets targets;
    targets.findBar = findBar;
    targets.textView = textView;
    targets.find = [window] { window->findTapped(); };
    targets.zoomIn = [window] { window->zoomIn(); };
    targets.zoomOut = [window] { window->zoomOut(); };
    targets.resetZoom = [window] { window->resetZoom(); };
    targets.save = [window] { window->saveTapped(); };
    return targets;
}

// A find bar searches one document: when another one comes, both bars (the page's and the text view's) close, so
// no count or query of the old document stands over the new one.
void closeFindBars(WebFindBar *findBar, CodeTextView *textView);
// Whether a key typed into `target` belongs to an open find bar's field (the page's bar or the text view's): its
// Escape closes that bar, and the host leaves the key to it.
bool isInOpenFindBar(const QObject *target, const WebFindBar *findBar, const CodeTextView *textView);

// Ctrl+wheel zooms one step per event (taken at a limit and without a delta too); a pinch zooms by its value.
// Whether the event was one of them and is taken.
bool handleZoomEvent(QEvent *event, const std::function<void()> &zoomIn, const std::function<void()> &zoomOut,
                     const std::function<void(double)> &pinch);

// Puts a loaded text into the code view (CodeTextView::showText), coloured as `language` (plain above the
// coloured-text limit, or shown from its pieces), unmodified, and editable only when it was read whole from a local
// file as UTF-8 text (a failure text, a cut text or one whose bytes that are not text show replaced is no document: it
// must never be saved over the file) and is shown line by line
// (one shown from its pieces is no longer the file's lines); one that is not can still be walked and selected from
// the keyboard. Returns whether it is editable.
// `pieces`, when given, are the text's own from fetchText.
bool showLoadedText(CodeTextView *textView, const TextContent &content, const QUrl &url,
                    const std::optional<QString> &language, std::shared_ptr<CodeTextView::Pieces> pieces = {});
// The same for a document window that edits the text: shown while `settingText` (so the view's change is not taken
// for an edit), clean (`dirty` false), and `loaded` the file as read when it is editable, else nothing. Returns
// whether it is editable. `settingText`, `dirty` and `loaded` are the window's own members.
bool showEditableText(CodeTextView *textView, const TextContent &content, const QUrl &url,
                      std::shared_ptr<CodeTextView::Pieces> pieces, bool &settingText, bool &dirty,
                      std::optional<LoadedText> &loaded);
// Marks the text edited (`dirty`) and calls `edited` whenever the user changes the code view's text, not while
// `settingText`; both are `context`'s members. From then on the view tells the end when it holds edits or one is
// being made (SessionEnd::setHoldingEdits), so that a session's end waits for them to be taken.
void watchEdits(CodeTextView *textView, QObject *context, const bool &settingText, bool &dirty,
                std::function<void()> edited);
// Reads a text as ContentPages::fetchTextContent does and, for a text a code view shows from its pieces (lines too
// long or too many to edit), makes them off the main thread as well (CodeTextView::makePieces): `completion` gets
// the text and its pieces (nothing for a text shown line by line) on the main thread, unless `context` is gone.
void fetchText(const QUrl &url, QObject *context,
               std::function<void(const TextContent &, std::shared_ptr<CodeTextView::Pieces>)> completion,
               bool withStamp = true);

// Before a view holding unsaved edits closes or shows something else, asks (window-modal on `window`) whether to
// save them: Save / Don't Save / Cancel, Cancel the default and Escape's answer. Save writes through `save`, which
// gets a completion to call with whether the file was written; `proceed` runs once the edits are saved or the user
// chose not to save them, never on Cancel or a failed save. When the session is ending, nothing is asked: the text is
// taken and written to unsavedEditsFolder() under a new name off the main thread (keepIfSessionEnds) and `proceed`
// runs; only when that copy cannot be begun are the edits kept in the view and asked about after all. Without edits `proceed` runs at once. While a question
// is open on the window, a second request is not asked again: it joins the open one, and the latest `proceed` is
// the one that runs.
struct UnsavedEdits {
    QWidget *window = nullptr;
    bool dirty = false;
    QString fileName;
    std::function<void(std::function<void(bool saved)>)> save;
    std::function<void()> discard;
    // The edited text, kept without asking when the session ends (SIGTERM, a logout): nobody is there to answer.
    // Called on the main thread, it takes the text as it is now (a copy of the document's, quickly made); what it
    // returns makes the file's bytes of that copy, on any thread.
    std::function<std::function<QByteArray()>()> take;
};
// The edits of a view's code view (`unsaved` when it holds unsaved ones), its text the file's bytes with them
// (fileBytes with `loaded`, read when asked); `save` writes them; letting them go clears `dirty` and calls
// `refresh`. `dirty` and `loaded` are `window`'s own members.
UnsavedEdits textEdits(QWidget *window, bool unsaved, const std::optional<QUrl> &url, CodeTextView *textView,
                       const std::optional<LoadedText> &loaded, bool &dirty,
                       std::function<void(std::function<void(bool)>)> save, std::function<void()> refresh);
// When the session is ending, keeps the edits as settleUnsavedEdits does, marks them settled and returns true. The
// text is taken at once; its copy is written by a thread of its own, which the end waits for (SessionEnd::KeptCopy)
// and which logs the copy's fate. When no copy can be begun (no folder, no free name) the failure is logged with its
// reason, the edits stay in the view and the answer is false; a write that fails later is logged as lost, and the
// program's end then counts as a fault (exit status 2).
bool keepIfSessionEnds(const UnsavedEdits &edits);
// Where such texts are kept: "Unsaved Edits" in the program's data folder, each as "<date> <file's name>",
// shortened at a character boundary to fit a file name (the date and the extension kept).
QString unsavedEditsFolder();
void settleUnsavedEdits(const UnsavedEdits &edits, std::function<void()> proceed);
// For a window's close: whether it must wait for unsaved edits (`unsaved`). Those are asked about first
// (settleUnsavedEdits) and the window is closed again once they are settled; when the session ends they are kept
// without asking (keepIfSessionEnds) and the close goes on.
bool closeWaitsForEdits(QWidget *window, bool unsaved, const std::function<UnsavedEdits()> &edits);
// Starts noting quits, so that a quit a question about edits held up goes on once they are settled. Every view
// that can hold edits calls it when it is made.
void watchQuitting();
// The same, with the view's edits: a quit (from any road: the tray, the main menu, a termination) first settles
// every such view that holds edits, one question after another, before anything of the program closes. Cancel
// ends the quit with everything as it was; once all are settled the quit goes on. `edits` is asked only while
// `view` lives.
void watchQuitting(QWidget *view, std::function<UnsavedEdits()> edits);

// What a view says over a text it shows cut: the limit, the file's whole size and why the view is read-only. Empty
// for a text read whole.
QString cutNotice(const TextContent &content);
// What a view says over a text as it was read: the cut notice for a cut text; for one that is not UTF-8 text, that
// its bytes that are not text show as U+FFFD and that it is read-only and never saved (and, for a cut one, that only
// its beginning is shown). Empty for a text read whole, and for a failure (whose text says what went wrong).
QString readNotice(const TextContent &content);
// What a view says over a text it has shown in `textView`: readNotice; for a text read whole but shown from its
// pieces (lines too long or too many to edit), that it is read-only and why. Empty otherwise.
QString textNotice(const TextContent &content, const CodeTextView *textView);
// What a view says over a text it shows plain though it knows the text's `language`: too long to colour (above
// 262,144 bytes of UTF-8, or shown from its pieces), or its colouring given up (past its budget, or no colouring
// helper ran). Empty while the text is coloured or being coloured, and for a text without a language.
QString plainNotice(const CodeTextView *textView, const std::optional<QString> &language);
// Calls `show` with what a view says over the text it has just shown in `textView`: its `notice` (textNotice or
// readNotice), and plainNotice in the same line after it (`quiet` when that is all it says). Called at once, and
// again each time a colouring of this text ends, while `context` lives and until it is called for another text of
// the same view.
void followTextNotice(const QString &notice, const std::optional<QString> &language, CodeTextView *textView,
                      QObject *context, std::function<void(const QString &notice, bool quiet)> show);
// The warm line that holds such a notice under a view's toolbar: wrapped, in line with the toolbar's labels,
// hidden until a notice is shown.
QLabel *makeNoticeLabel(QWidget *parent);
// The notice line's colour: the warm cue for what the user must know before editing (a cut or read-only text), the
// secondary text's for a quiet line that only says the text is shown without colours.
void setNoticeQuiet(QLabel *label, bool quiet);
// The height the notice label takes at a width; 0 while it is hidden.
int noticeHeight(const QLabel *label, int width);

} // namespace ContentChrome
