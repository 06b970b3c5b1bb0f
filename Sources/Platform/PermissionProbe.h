#pragma once

// What the desktop lets this process do, tested afresh at each call (nothing is cached, no call prompts).
// X11 has no permission prompts: reading keys needs an X display with XInput 2.1 and XTEST, reading the selection
// needs an X display, and there is no gate on reading the user's files.
namespace PermissionProbe {

bool canMonitorInput();
bool canReadSelection();
bool canReadAllFiles();

enum class SettingsPane { InputMonitoring, Accessibility, FullDiskAccess };
// Opens the desktop's settings where the matching control lives, when this desktop has one. Returns whether
// something was opened.
bool openSettings(SettingsPane pane);

} // namespace PermissionProbe
