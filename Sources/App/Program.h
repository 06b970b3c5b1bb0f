#pragma once

#include "App/WindowPorts.h"

#include <memory>

class AppDelegate;

// What main() builds, in functions of their own so that the wiring test builds the very same controller.
namespace Program {

// How windows join: the desktop windows, and the media windows through `addMediaWindows`. The program loads the
// media windows from their module on first use (MediaWindowsModule::addOnDemand); a test links them in
// (WindowAdapters::addMediaWindows).
WindowFactory windows(void (*addMediaWindows)(WindowFactory &));

// The controller over `windows`, the real desktop, selection and keyboard.
std::unique_ptr<AppDelegate> controller(WindowFactory windows);

} // namespace Program
