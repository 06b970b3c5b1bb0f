#include "Core/Logger.h"

#include "Platform/Dispatch.h"
#include "Platform/SafeFile.h"
#include "Platform/StandardPaths.h"
#include "Platform/SystemLog.h"

#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QTextBoundaryFinder>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool breaksALine(char16_t c)
{
    // C0 and C1 controls, DEL and the Unicode line and paragraph separators: any of them can start what a
    // reader of the log takes for a new line, or hide part of one.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

} // namespace

Logger &Logger::shared()
{
    static Logger instance(chooseLogFilePath());
    return instance;
}

QString Logger::chooseLogFilePath()
{
    const QString folder = StandardPaths::applicationFolder();
    if (!folder.isEmpty()) {
        // A FIFO, device or link planted at app.log is refused here without blocking, and the fallback used.
        const QString path = folder + QStringLiteral("/app.log");
        if (SafeFile::append(path, {}))
            return path;
    }
    // The shared /tmp would let another user plant a link under a predictable name; use the private folder.
    const QString temporary = StandardPaths::privateTemporaryFolder();
    SystemLog::write(SystemLog::Level::Error, QStringLiteral("App"),
                     folder.isEmpty() ? QStringLiteral("Could not get app support URL, using fallback")
                                      : QStringLiteral("Logger init failed, using fallback: app.log not writable"));
    return temporary.isEmpty() ? QString() : temporary + QStringLiteral("/tobrel.log");
}

Logger::Logger(const QString &logFilePath)
    : m_logFilePath(logFilePath)
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.tobrel.logger")))
{
    enqueue(QStringLiteral("=== Logger initialized ==="));
}

Logger::~Logger()
{
    flush();
}

QString Logger::logFilePath() const
{
    return m_logFilePath;
}

void Logger::flush()
{
    m_queue->waitUntilIdle();
}

QString Logger::levelWord(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return QStringLiteral("DEBUG");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warn:
        return QStringLiteral("WARN");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    }
    return {};
}

QString Logger::formatLine(LogLevel level, const QString &time, const QString &filePath, int line,
                           const QString &function, const QString &message)
{
    const QString fileName = filePath.mid(filePath.lastIndexOf(QLatin1Char('/')) + 1);
    return QLatin1Char('[') + time + QStringLiteral("] [") + levelWord(level) + QStringLiteral("] [") + fileName +
           QLatin1Char(':') + QString::number(line) + QStringLiteral("] ") + function + QStringLiteral(" - ") +
           message;
}

QString Logger::functionName(const char *signature)
{
    QString text = QString::fromUtf8(signature);
    // Inside a lambda the compiler names the enclosing function first: "void A::f()::<lambda()>".
    const int lambda = text.indexOf(QStringLiteral("::<lambda"));
    if (lambda >= 0)
        text.truncate(lambda);
    int depth = 0;
    int open = -1;
    for (int i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(')')) {
            ++depth;
        } else if (c == QLatin1Char('(')) {
            if (--depth == 0) {
                open = i;
                break;
            }
        }
    }
    if (open >= 0)
        text.truncate(open);
    int start = text.size();
    while (start > 0) {
        const QChar c = text.at(start - 1);
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('~'))
            --start;
        else
            break;
    }
    const QString name = text.mid(start);
    return name.isEmpty() ? QString::fromUtf8(signature) : name;
}

QString Logger::escapeControls(const QString &message)
{
    qsizetype first = 0;
    while (first < message.size() && !breaksALine(message.at(first).unicode()))
        ++first;
    if (first == message.size())
        return message;
    QString escaped = message.left(first);
    escaped.reserve(message.size() + 16);
    for (qsizetype i = first; i < message.size(); ++i) {
        const char16_t c = message.at(i).unicode();
        if (!breaksALine(c)) {
            escaped += QChar(c);
            continue;
        }
        switch (c) {
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        default:
            escaped += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        }
    }
    return escaped;
}

QString Logger::redact(const QString &text)
{
    // Counted line by line: a grapheme cluster never spans a line feed (a CR LF is one cluster, and stays inside its
    // line). Most lines of paths, URLs and logs hold no combining marks or surrogates; then every character but the
    // LF of a CR LF is one user-perceived character, and the boundary finder (the expensive part) is needed only
    // for the other lines, so a long selection with a few such characters is still counted quickly.
    qsizetype count = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype feed = text.indexOf(u'\n', start);
        const qsizetype end = feed < 0 ? text.size() : feed + 1;
        const QStringView line = QStringView(text).mid(start, end - start);
        bool simple = true;
        qsizetype crlf = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char16_t c = line[i].unicode();
            if (c >= 0x0300) {
                simple = false;
                break;
            }
            if (c == u'\n' && i > 0 && line[i - 1] == u'\r')
                ++crlf;
        }
        if (simple) {
            count += line.size() - crlf;
        } else {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line.data(), line.size());
            while (finder.toNextBoundary() != -1)
                ++count;
        }
        start = end;
    }
    return QStringLiteral("<redacted %1 chars>").arg(count);
}

void Logger::info(const QString &message, std::source_location where)
{
    shared().write(LogLevel::Info, message, where);
}

void Logger::warning(const QString &message, std::source_location where)
{
    shared().write(LogLevel::Warn, message, where);
}

void Logger::error(const QString &message, std::source_location where)
{
    shared().write(LogLevel::Error, message, where);
}

void Logger::write(LogLevel level, const QString &message, const std::source_location &where)
{
    if (level == LogLevel::Debug)
        return;
    const QString time = currentTime();
    // One call is one line: what a message carries (a decoded URL, a file name) cannot start a forged one.
    const QString line = formatLine(level, time, QString::fromUtf8(where.file_name()), int(where.line()),
        functionName(where.function_name()), escapeControls(message));
    // The system log is shared with other users of the machine: like a private log argument, the text stays out.
    SystemLog::write(level == LogLevel::Error ? SystemLog::Level::Error
                                              : (level == LogLevel::Warn ? SystemLog::Level::Notice
                                                                         : SystemLog::Level::Info),
                     QStringLiteral("App"), QStringLiteral("<private>"));
    enqueue(line);
}

void Logger::rotateIfNeeded()
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(m_logFilePath);
    if (lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    if (info.st_size <= maxLogFileSize)
        return;
    const QByteArray previous = QFile::encodeName(m_logFilePath + QStringLiteral(".1"));
    ::unlink(previous.constData());
    ::rename(native.constData(), previous.constData());
}

QString Logger::currentTime()
{
    // Converting to local time asks the C library to re-read the time zone each time, and formatting a date is
    // slow too; the offset is looked up once a minute and the text up to the second made once a second, which is
    // what makes a log line cheap for callers that log in a loop.
    static QMutex mutex;
    static qint64 offsetValidUntil = 0;
    static int offsetSeconds = 0;
    static qint64 cachedSecond = -1;
    static QString cachedText;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString text;
    {
        QMutexLocker lock(&mutex);
        if (now >= offsetValidUntil) {
            offsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
            offsetValidUntil = (now / 60000 + 1) * 60000;
            cachedSecond = -1;
        }
        const qint64 second = now / 1000;
        if (second != cachedSecond) {
            cachedSecond = second;
            cachedText = QDateTime::fromSecsSinceEpoch(second + offsetSeconds, Qt::UTC)
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss."));
        }
        text = cachedText;
    }
    const int millis = int(now % 1000);
    const char digits[3] = {char('0' + millis / 100), char('0' + millis / 10 % 10), char('0' + millis % 10)};
    text += QLatin1String(digits, 3);
    return text;
}

void Logger::enqueue(const QString &line)
{
    QMutexLocker lock(&m_pendingMutex);
    m_pending += line.toUtf8();
    m_pending += '\n';
    if (m_appendScheduled)
        return;
    m_appendScheduled = true;
    m_queue->async([this] { appendPending(); });
}

void Logger::appendPending()
{
    // Let a burst of lines gather first: one write for the burst instead of one wake-up and one write per line.
    QThread::msleep(2);
    QByteArray bytes;
    {
        QMutexLocker lock(&m_pendingMutex);
        bytes.swap(m_pending);
        m_appendScheduled = false;
    }
    if (m_logFilePath.isEmpty() || bytes.isEmpty())
        return;
    rotateIfNeeded();
    const SafeFile::Result appended = SafeFile::append(m_logFilePath, bytes);
    if (!appended)
        SystemLog::write(
            SystemLog::Level::Error, QStringLiteral("App"), QStringLiteral("Failed to write log: ") + appended.error);
}
