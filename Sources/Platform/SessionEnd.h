#pragma once

#include <QtGlobal>

// The end a session asks for (SIGTERM, SIGINT, SIGHUP), timed from the signal itself and not from when the main thread
// next looks: SystemEvents' own thread hears the signal and begins it here, and from then on a guard of its own ends
// the process (exit status 2, said loudly in the system log) once the end overruns, whatever the main thread is
// doing. The guard never cuts off what the user would lose: edits a view holds are waited for until the main thread
// has taken them (a paste of megabytes holds it for seconds), and a copy of them being written is waited for until
// it is on the disk. Any thread.
namespace SessionEnd {

// How long the end may take after the signal while it keeps nothing.
constexpr int allowanceMs = 4500;
// How long the end waits for a main thread that has not taken the edits a view holds (it is busy, never hung: a hung
// one then costs this, not the edits).
constexpr int takingAllowanceMs = 30000;
// What the rest of the end gets once the edits are taken and their copies are on the disk.
constexpr int afterKeepingMs = 1000;

// The program's end is guarded from here on: call once, early in main() (a test process that only hears a signal
// has no guard that could end it).
void guard();
// Begins the end: `signalledNs` is when the signal came (CLOCK_MONOTONIC). The first call starts the guard, when there
// is one; later ones change nothing.
void begin(qint64 signalledNs);
bool hasBegun();
// Milliseconds since the signal; -1 before it.
qint64 sinceSignalMs();

// A view holds unsaved edits, or an edit is being made in it (a paste under way): while any does, the guard waits
// for the main thread to take them (editsTaken). `holder` names the view's text; `holding` false lets go of it.
void setHoldingEdits(const void *holder, bool holding);
// The main thread has taken every edit it keeps (each one's copy is being written by then, or could not be).
void editsTaken();

// One copy of kept edits being written, for as long as it lives (on the thread that writes it): the guard waits for
// it, and so does the end (waitForKeptCopies). `failed()` says the copy did not reach the disk.
class KeptCopy {
public:
    KeptCopy();
    ~KeptCopy();
    KeptCopy(const KeptCopy &) = delete;
    KeptCopy &operator=(const KeptCopy &) = delete;
    void failed() { m_failed = true; }

private:
    bool m_failed = false;
};
// Waits, without a bound, until no copy is being written: the disk bounds a write, and the process must not end
// under one.
void waitForKeptCopies();
// Whether every copy the end set out to write is on the disk, and no edit the end found could not be given one.
bool keptEveryCopy();
// Edits the end found could not be kept (no copy could be begun for them): the end is a fault, as for a copy that
// failed.
void editsLost();

// The end has nothing left but the destructors and the exit handlers. A sanitized build's guard then leaves the
// process alone, so that its leak check among the exit handlers runs at every end.
void reachedExit();

} // namespace SessionEnd
