#pragma once

#include "App/WindowPorts.h"

#include <QStringList>

class QObject;

// The media windows (WindowAdapters::addMediaWindows) and WebEngine, Qt Multimedia, Qt PDF and tesseract behind
// them are linked into a module of their own, which the program loads when one of them is first asked for: a
// launch then maps none of those libraries, nor the GL context WebEngine makes when it starts with the process.
// main() uses it; tests and benchmarks link the windows in. Main thread.
namespace MediaWindowsModule {

// The function the module exports: it adds the media windows to the factory it is given.
inline constexpr char entryPoint[] = "tobrelAddMediaWindows";
using EntryPoint = void (*)(WindowFactory *);

// Fills the media windows' entries of `windows` with makers that load the module at their first call. Asking
// whether the content panel exists never loads it; the preview panel is made at its first use.
void addOnDemand(WindowFactory &windows);
// Loads the module unless done before; false when it cannot be loaded (logged once, the windows then count as
// missing).
bool load();
bool isLoaded();
// Loads the module in the background of a running program: once launch is done and the machine has a core to spare
// (checked now and then from 0.6 s on), at the latest 20 s after the call, so that the first press finds it loaded.
// Nothing happens when a window has loaded it before, or once `context` is gone.
void preloadWhenIdle(QObject *context);
// Where the module is looked for: next to the program (the build folder), then in ../lib/tobrel (installed).
QStringList candidatePaths();

} // namespace MediaWindowsModule
