#include "DesktopTools.h"

#include "Core/Logger.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QProcess>

namespace DesktopTools {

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

} // namespace DesktopTools
