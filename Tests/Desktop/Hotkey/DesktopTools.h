#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

// Small helpers for the tests that drive the desktop session (tools/desktop-session) from outside, as a user would.
namespace DesktopTools {

// Runs a program to its end (xdotool, xprop, openbox); returns its standard output, or nothing when it failed.
std::optional<QString> run(const QString &program, const QStringList &arguments, int timeoutMs = 5000);

// Shows the window and waits until the window manager made it the active window with the keyboard focus.
bool showActive(QWidget &window);

// Lines of the application log written so far that contain `text`.
int logLinesContaining(const QString &text);

// The harness's openbox binds Alt+Space (the default hotkey) to its window menu: reconfigure it without that
// binding and wait until the key can be grabbed.
bool freeAltSpaceFromTheWindowManager();
// Puts openbox's own configuration back, whose window menu holds Alt+Space as on many desktops, and waits until
// the key is taken.
bool giveAltSpaceToTheWindowManager();

} // namespace DesktopTools
