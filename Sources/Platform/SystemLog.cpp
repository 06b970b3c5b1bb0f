#include "Platform/SystemLog.h"

#include <mutex>
#include <syslog.h>
#include <unistd.h>

namespace SystemLog {

void write(Level level, const QString &category, const QString &message)
{
    // Without a log socket the C library would try to connect again on every call; say nothing instead.
    static bool available = false;
    static std::once_flag opened;
    std::call_once(opened, [] {
        available = access("/dev/log", W_OK) == 0;
        if (available)
            openlog("com.tobrel", LOG_PID | LOG_NDELAY, LOG_USER);
    });
    if (!available)
        return;
    int priority = LOG_INFO;
    switch (level) {
    case Level::Info:
        priority = LOG_INFO;
        break;
    case Level::Notice:
        priority = LOG_NOTICE;
        break;
    case Level::Error:
        priority = LOG_ERR;
        break;
    }
    const QByteArray text = (QLatin1Char('[') + category + QStringLiteral("] ") + message).toUtf8();
    syslog(priority, "%s", text.constData());
}

} // namespace SystemLog
