#pragma once

#include "App/WindowPorts.h"

#include <QStringList>

#include <functional>
#include <memory>

class QObject;

// The media windows (WindowAdapters::addMediaWindows), the video stills, and WebEngine, Qt Multimedia, Qt PDF,
// GStreamer and tesseract behind them are linked into a module of their own, which the program loads half a second
// after launch on a thread of its own, or when one of them is first asked for: a launch then maps none of those
// libraries, nor the GL context WebEngine makes when it starts with the process. main() uses it; tests and
// benchmarks link the windows in. Main thread.
namespace MediaWindowsModule {

// The function the module exports: it adds the media windows to the factory it is given.
inline constexpr char entryPoint[] = "tobrelAddMediaWindows";
using EntryPoint = void (*)(WindowFactory *);

// Fills the media windows' entries of `windows` with makers that load the module at their first call. Asking
// whether the content panel exists never loads it; the preview panel is made at its first use. The media loader's
// video stills are registered too: the first one asked for loads the module without holding the main thread.
void addOnDemand(WindowFactory &windows);
// Loads the module unless done before; false when it cannot be loaded (logged once, the windows then count as
// missing). When a background load is under way, waits for that one rather than starting a second.
bool load();
bool isLoaded();
// Whether a background load has started and its windows are not yet added.
bool isLoading();
// Maps the module's libraries on a thread of their own `delayMs` after the call, whatever the machine's load, then
// adds its windows on the main thread and calls `afterLoad` there (first-use work done off screen), so that the first
// press finds it loaded. Nothing happens when a window has loaded it before, or once `context` is gone.
void loadInBackground(QObject *context, int delayMs, std::function<void()> afterLoad = {});
// The first press's first-time work, done off screen once the media windows are there (the module loaded, or linked
// in): a picture decoded through `loader`'s own road (its image plug-in and decoder started, its threads made) and
// drawn scaled, the date format the inspector's facts use made (its locale data read), and the windows given (when
// given) drawn into an image that is thrown away, hidden as they are: `inspector` (style, fonts, its widgets' first
// paint) and `previewPanel` with the loading tile a press shows while it looks for files; the native window and
// backing store of each are made and written once at their present size, hidden. `done`, when given, is called on the
// main thread once that work is over (not when the loader went meanwhile). Main thread.
void warmUp(const std::shared_ptr<ImageLoader> &loader, ImageInspectorPort *inspector, PreviewPanelPort *previewPanel,
            std::function<void()> done = {});
// Where the module is looked for: next to the program (the build folder), then in ../lib/tobrel (installed).
QStringList candidatePaths();

} // namespace MediaWindowsModule
