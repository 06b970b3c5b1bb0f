#include "Video/ProcessReaper.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace ProcessReaper {

void end(QProcess *process, std::function<void()> ended)
{
    if (!process)
        return;
    process->setParent(nullptr);
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        if (ended)
            ended();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, [process, ended] {
        process->deleteLater();
        if (ended)
            ended();
    });
    QPointer<QProcess> guard(process);
    QTimer::singleShot(killDelayMs, process, [guard] {
        if (guard && guard->state() != QProcess::NotRunning)
            guard->kill();
    });
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, process, [guard] {
            if (guard && guard->state() != QProcess::NotRunning) {
                guard->kill();
                guard->waitForFinished(1000);
            }
        });
    }
    process->terminate();
}

} // namespace ProcessReaper
