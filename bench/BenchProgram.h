#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

// One launch of the real program (the build's tobrel) in a fresh home, for the benchmarks that drive it from
// outside; ended when the object goes.
class BenchProgram {
public:
    BenchProgram()
    {
        for (const char *folder : {".local/share", ".cache", ".config", "run"})
            QDir().mkpath(m_home.path() + QLatin1Char('/') + QLatin1String(folder));
        QFile::setPermissions(m_home.path() + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~BenchProgram()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    BenchProgram(const BenchProgram &) = delete;
    BenchProgram &operator=(const BenchProgram &) = delete;

    bool start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString home = m_home.path();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_started = std::chrono::steady_clock::now();
        // TOBREL_BENCH_PROGRAM names another build's tobrel, for a before-and-after comparison in one session.
        const QString program = qEnvironmentVariable("TOBREL_BENCH_PROGRAM", QStringLiteral(TOBREL_BINARY_DIR "/tobrel"));
        m_process.start(program, {});
        return m_process.waitForStarted();
    }
    qint64 pid() const { return m_process.processId(); }
    std::chrono::steady_clock::time_point started() const { return m_started; }

    QString log() const
    {
        QFile file(m_home.path() + QStringLiteral("/.local/share/Tobrel/app.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Starts the program and waits until its hotkey is armed and its home window has come up, then a second and a
    // half for it to settle; why not, when it did not.
    std::optional<QString> startToHome()
    {
        if (!start())
            return QStringLiteral("tobrel did not start");
        if (!waitForLog(QStringLiteral("KeyboardMonitor: Tap run loop started"), 20000)
            || !waitForLog(QStringLiteral("showing the home window"), 20000))
            return QStringLiteral("the program did not come up\n") + log().right(2000);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        return std::nullopt;
    }

    // Waits for a log line holding `text`, serving this process's events meanwhile.
    bool waitForLog(const QString &text, int timeoutMs) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!log().contains(text)) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    // The shared libraries the process has mapped.
    int libraries() const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid()));
        if (!maps.open(QIODevice::ReadOnly))
            return -1;
        QSet<QByteArray> files;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const qsizetype slash = line.indexOf('/');
            if (slash >= 0 && line.contains(".so"))
                files.insert(line.mid(slash));
        }
        return int(files.size());
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    std::chrono::steady_clock::time_point m_started;
};
