#pragma once

#include <functional>

class QProcess;

// Ends outside programs without making anyone wait: a program handed over is asked to stop (SIGTERM), killed when
// it is still running 2 s later, and deleted once it has ended. When the application quits, every program still
// running is killed. Main thread (or the thread the process lives on, for end()).
namespace ProcessReaper {

// Takes ownership of `process` (any parent is dropped, every connection cut) and ends it; `ended` runs on the
// process's thread once it has ended.
void end(QProcess *process, std::function<void()> ended = {});

inline constexpr int killDelayMs = 2000;

} // namespace ProcessReaper
