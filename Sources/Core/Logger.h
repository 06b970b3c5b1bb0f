#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <memory>
#include <source_location>

class SerialQueue;

enum class LogLevel { Debug, Info, Warn, Error };

// The program's one log. Each call formats one line
//   [yyyy-MM-dd HH:mm:ss.SSS] [LEVEL] [File.cpp:42] function - message
// sends it to the system log (as a private message) and appends it, in call order, to app.log in the
// application's folder; a log above 5 MiB is moved to app.log.1 first. Control characters in a message are
// escaped (a line feed as backslash-n), so one call is always one line. Callable from any thread; callers never
// wait for the disk. Pass user text, URLs and paths through redact().
class Logger {
public:
    static Logger &shared();

    static void info(const QString &message, std::source_location where = std::source_location::current());
    static void warning(const QString &message, std::source_location where = std::source_location::current());
    static void error(const QString &message, std::source_location where = std::source_location::current());

    // "<redacted N chars>", N counting user-perceived characters.
    static QString redact(const QString &text);
    // `message` with CR, LF, tab and every other control character written as an escape.
    static QString escapeControls(const QString &message);

    // A logger writing to `logFilePath` (the shared one picks its own path). Writes the start marker.
    explicit Logger(const QString &logFilePath);
    ~Logger();

    void write(LogLevel level, const QString &message, const std::source_location &where);
    QString logFilePath() const;
    // Waits until every line handed over so far is on disk.
    void flush();

    static constexpr qint64 maxLogFileSize = 5242880;
    static QString levelWord(LogLevel level);
    static QString formatLine(LogLevel level, const QString &time, const QString &filePath, int line,
                              const QString &function, const QString &message);
    // The bare function name of a compiler-provided signature ("void A::f(int)" → "f").
    static QString functionName(const char *signature);

private:
    static QString chooseLogFilePath();
    void enqueue(const QString &line);
    void appendPending();
    void rotateIfNeeded();
    static QString currentTime();

    QString m_logFilePath;
    std::unique_ptr<SerialQueue> m_queue;
    // Lines waiting for the queue; one queued task writes all that gathered, in order, with one open and close.
    QMutex m_pendingMutex;
    QByteArray m_pending;
    bool m_appendScheduled = false;
};
