#include "UI/DropHandOff.h"

#include <QMetaObject>
#include <QObject>

namespace DropHandOff {

void afterDrop(QObject *context, std::function<void()> work)
{
    // Queued, never direct: the drop event returns, the platform sends the source its answer and lets the drag go,
    // and only then does this run.
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

} // namespace DropHandOff
