#include "App/Program.h"

#include "App/AppDelegate.h"
#include "App/WindowAdapters.h"

namespace Program {

WindowFactory windows(void (*addMediaWindows)(WindowFactory &))
{
    WindowFactory windows = WindowAdapters::desktopWindows();
    addMediaWindows(windows);
    return windows;
}

std::unique_ptr<AppDelegate> controller(WindowFactory windows)
{
    return std::make_unique<AppDelegate>(std::move(windows), DesktopPorts::forDesktop());
}

} // namespace Program
