#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opens a web address in the user's default browser through xdg-open, run with an argument list (never a shell).
// Main thread.
namespace BrowserLauncher {

// `failed` runs on the main thread, with a reason for the log, when xdg-open cannot be started or reports a
// failure; nothing runs on success. xdg-open may stay until the browser it started ends, so success is never
// waited for.
void open(const QUrl &url, std::function<void(const QString &reason)> failed);

} // namespace BrowserLauncher
