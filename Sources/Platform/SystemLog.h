#pragma once

#include <QString>

// The system log (syslog, identifier "com.tobrel"). Each message names its category; the text is written as given,
// so callers pass only what may appear in a shared log.
namespace SystemLog {

enum class Level { Info, Notice, Error };

void write(Level level, const QString &category, const QString &message);

} // namespace SystemLog
