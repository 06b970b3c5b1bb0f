#pragma once

// How the program ends: whatever still runs then (a picture job in a helper, a colouring, a request on the network,
// a folder walk), the end loses nothing the session asked to keep and finishes within a few seconds. The guard that
// ends a session's end which overran runs from the signal itself (Platform/SessionEnd).
namespace ProgramEnd {

// How long the end waits, after the event loop, for work still running on the pools.
constexpr int backgroundAllowanceMs = 2000;

// Called after the event loop, once the controller and its windows are gone: the copies of unsaved edits still being
// written are waited for (a write is never cut off), every helper still working is ended (its job breaks off at once)
// and the work still on the pools is waited for, at most `milliseconds`. Returns `code` when nothing runs any more,
// for the usual exit with every destructor; 2 when a copy of kept edits could not be written (a fault, said in the
// log). When work still runs past the allowance, the log and the settings are written and the process ends here,
// without destroying the objects that work may still use (a destroyed log under a job that writes to it crashes the
// end).
int finish(int code, int milliseconds = backgroundAllowanceMs);

} // namespace ProgramEnd
