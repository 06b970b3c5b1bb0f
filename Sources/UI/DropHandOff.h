#pragma once

#include <functional>

class QObject;

// What a drop leads to (another window opened, this one closed or hidden, a native window made or destroyed) never
// runs inside the drop event: the platform is still finishing the drag there, and a window that changes under it
// takes the program down. A drop handler reads what it needs from the drop's data at once (that data goes with the
// drag) and hands the rest here: it runs at the next turn of the event loop, once the drag has ended, and not at all
// when `context` is gone by then.
namespace DropHandOff {

void afterDrop(QObject *context, std::function<void()> work);

} // namespace DropHandOff
