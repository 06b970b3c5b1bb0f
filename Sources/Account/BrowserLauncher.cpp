#include "Account/BrowserLauncher.h"

#include <QProcess>

#include <memory>

void BrowserLauncher::open(const QUrl &url, std::function<void(const QString &reason)> failed)
{
    // No parent: a desktop without a browser-launching service runs the browser in xdg-open's place, and a
    // parent's destructor would kill it. The process object goes once xdg-open ends.
    auto *process = new QProcess;
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto report = std::make_shared<std::function<void(const QString &)>>(std::move(failed));
    auto fail = [report](const QString &reason) {
        if (*report)
            (*report)(reason);
        *report = nullptr; // once
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash also ends in finished()
        fail(QStringLiteral("xdg-open could not be started: ") + process->errorString());
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, fail](int exitCode, QProcess::ExitStatus exitStatus) {
                         if (exitStatus != QProcess::NormalExit)
                             fail(QStringLiteral("xdg-open crashed"));
                         else if (exitCode != 0)
                             fail(QStringLiteral("xdg-open exited with status %1").arg(exitCode));
                         process->deleteLater();
                     });
    process->start();
}
