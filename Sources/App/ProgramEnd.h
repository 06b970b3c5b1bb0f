#pragma once

// How the program ends: whatever still runs then (a picture job in a helper, a colouring, a request on the network,
// a folder walk), the end loses nothing the session asked to keep and finishes within a few seconds.
namespace ProgramEnd {

// How long the end may take after the session asked for it (SIGTERM) before the guard ends the process.
constexpr int terminationAllowanceMs = 4500;
// How long the end waits, after the event loop, for work still running on the pools.
constexpr int backgroundAllowanceMs = 2000;

// The guard, armed when the session asks the program to end: past `milliseconds` the process ends at once (exit
// status 2: the end was held up, a fault), said in the system log. The edits a session end keeps are kept before.
void guardTermination(int milliseconds = terminationAllowanceMs);

// Called after the event loop, once the controller and its windows are gone: every helper still working is ended
// (its job breaks off at once) and the work still on the pools is waited for, at most `milliseconds`. Returns
// `code` when nothing runs any more, for the usual exit with every destructor. When work still runs past the
// allowance, the log and the settings are written and the process ends here with `code`, without destroying the
// objects that work may still use (a destroyed log under a job that writes to it crashes the end).
int finish(int code, int milliseconds = backgroundAllowanceMs);

} // namespace ProgramEnd
