#pragma once

#include "App/WindowPorts.h"

// The windows and services this build has, joined to the controller's ports by small adapters. main() hands the
// result to AppDelegate; a window that is not part of the build stays empty in it and is logged missing.
namespace WindowAdapters {

WindowFactory factory();

} // namespace WindowAdapters
