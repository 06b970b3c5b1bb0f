#include "UI/DropHandOff.h"

#include "Platform/Dispatch.h"

namespace DropHandOff {

void afterDrop(QObject *context, std::function<void()> work)
{
    // Posted, never run here: the drop event returns, the platform sends the source its answer and lets the drag go,
    // and only then does this run.
    Dispatch::main(context, std::move(work));
}

} // namespace DropHandOff
