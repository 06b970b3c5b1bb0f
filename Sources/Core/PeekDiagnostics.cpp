#include "Core/PeekDiagnostics.h"

#include "Platform/UserDefaults.h"

namespace PeekDiagnostics {

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

void increment(const QString &counter)
{
    defaults().setValue(counter, defaults().integer(counter) + 1);
}

void recordSuccess(double latency)
{
    increment(successfulPreviews);
    defaults().setValue(totalFirstFrameLatency, defaults().doubleValue(totalFirstFrameLatency) + latency);
}

} // namespace PeekDiagnostics
