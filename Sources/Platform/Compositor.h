#pragma once

// Whether a compositing manager runs on the desktop. Without one (a bare X server such as Xvfb, or a window
// manager that does not composite) translucent windows show black where they should be clear, so rounded and
// fading panels fall back to opaque, shape-masked windows. An answer is reused for a second, so asking on every
// layout costs no round trip to the X server. Main thread; false on non-X11 platforms.
namespace Compositor {

bool isRunning();

} // namespace Compositor
