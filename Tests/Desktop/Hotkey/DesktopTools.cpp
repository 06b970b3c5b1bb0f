#include "DesktopTools.h"

#include "Core/Logger.h"
#include "Platform/X11KeyboardEventTap.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <atomic>

namespace DesktopTools {

using TestEnvironment::waitFor;

std::optional<QString> run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool showActive(QWidget &window)
{
    window.show();
    window.raise();
    window.activateWindow();
    const bool active = TestEnvironment::waitFor(
        [&] { return window.isActiveWindow() && QApplication::focusWidget() != nullptr; }, 5000);
    if (!active)
        return false;
    // Ask the window manager too, so the server's input focus is ours and not only Qt's idea of it.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId())});
    return TestEnvironment::waitFor([&] { return window.isActiveWindow(); }, 2000);
}

int logLinesContaining(const QString &text)
{
    Logger::shared().flush();
    QFile file(Logger::shared().logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(file.readAll()).count(text);
}

// Whether a fresh tap can grab Alt+Space right now.
static bool altSpaceIsFree()
{
    X11KeyboardEventTap tap;
    std::atomic_bool refused{false};
    std::atomic_bool ready{false};
    KeyboardEventTap::Callbacks callbacks;
    callbacks.event = [](const KeyboardEvent &) { return false; };
    callbacks.synchronize = [&](const KeyboardState &) { ready = true; }; // runs after the grabs were made
    callbacks.hotkeyRefused = [&](const QString &, KeyboardEventTap::GrabRefusal) { refused = true; };
    if (tap.start(Hotkey{1ull << 19, quint16(49)}, callbacks) != KeyboardEventTap::StartResult::started)
        return false;
    waitFor([&] { return ready.load(); }, 2000);
    tap.stop();
    return ready && !refused;
}

// The configuration folder of the session's openbox, read from its environment.
static QString openboxConfigHome()
{
    const std::optional<QString> pidLine =
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_OPENBOX_PID")});
    const QRegularExpressionMatch pid =
        QRegularExpression(QStringLiteral("= (\\d+)")).match(pidLine.value_or(QString()));
    if (!pid.hasMatch())
        return {};
    QFile environment(QStringLiteral("/proc/%1/environ").arg(pid.captured(1)));
    if (!environment.open(QIODevice::ReadOnly))
        return {};
    QString configHome;
    for (const QByteArray &entry : environment.readAll().split('\0')) {
        if (entry.startsWith("XDG_CONFIG_HOME="))
            configHome = QString::fromLocal8Bit(entry.mid(16));
    }
    return configHome;
}

// The harness's openbox binds Alt+Space to its window menu. Give it a configuration without that binding (in
// the session's own temporary configuration folder) and wait until it has let go of the key.
bool freeAltSpaceFromTheWindowManager()
{
    const QString configHome = openboxConfigHome();
    QFile system(QStringLiteral("/etc/xdg/openbox/rc.xml"));
    if (configHome.isEmpty() || !system.open(QIODevice::ReadOnly))
        return false;
    QString rc = QString::fromUtf8(system.readAll());
    rc.remove(QRegularExpression(QStringLiteral("<keybind key=\"A-space\">.*?</keybind>"),
                                 QRegularExpression::DotMatchesEverythingOption));
    QDir().mkpath(configHome + QStringLiteral("/openbox"));
    QFile user(configHome + QStringLiteral("/openbox/rc.xml"));
    if (!user.open(QIODevice::WriteOnly) || user.write(rc.toUtf8()) < 0)
        return false;
    user.close();
    if (!run(QStringLiteral("openbox"), {QStringLiteral("--reconfigure")}))
        return false;
    return waitFor(altSpaceIsFree, 5000);
}

bool giveAltSpaceToTheWindowManager()
{
    const QString configHome = openboxConfigHome();
    QFile system(QStringLiteral("/etc/xdg/openbox/rc.xml"));
    if (configHome.isEmpty() || !system.open(QIODevice::ReadOnly)) {
        qWarning("no openbox configuration folder");
        return false;
    }
    QFile user(configHome + QStringLiteral("/openbox/rc.xml"));
    if (!user.open(QIODevice::WriteOnly | QIODevice::Truncate) || user.write(system.readAll()) < 0)
        return false;
    user.close();
    // Openbox takes its grabs again some time after --reconfigure returns, and a grab fails while anyone else
    // holds the key, our own probe included. So each try leaves it a quiet moment before probing, and a probe
    // that finds the key still free asks for the configuration once more.
    QElapsedTimer elapsed;
    elapsed.start();
    do {
        if (!run(QStringLiteral("openbox"), {QStringLiteral("--reconfigure")})) {
            qWarning("openbox --reconfigure failed");
            return false;
        }
        QThread::msleep(400);
        if (!altSpaceIsFree())
            return true;
    } while (elapsed.elapsed() < 20000);
    return false;
}

} // namespace DesktopTools
