#include "Preview/DocumentActions.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Detection/PathDetector.h"
#include "Media/MediaInfo.h"
#include "Platform/FileReveal.h"
#include "Platform/StandardPaths.h"
#include "UI/InspectToastWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {

// One toast per window that has shown one, gone with its window.
InspectToastWindow *toastOver(QWidget *window)
{
    static QHash<QWidget *, QPointer<InspectToastWindow>> toasts;
    QPointer<InspectToastWindow> &toast = toasts[window];
    if (!toast) {
        toast = new InspectToastWindow();
        QObject::connect(window, &QObject::destroyed, toast, [window] {
            if (InspectToastWindow *ended = toasts.take(window))
                ended->deleteLater();
        });
    }
    return toast;
}

} // namespace

DocumentActions::LinkOutcome DocumentActions::openLocalFile(const QString &path, QWidget *from) const
{
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) {
        Logger::info(QStringLiteral("DocumentActions: a clicked link names nothing that exists"));
        if (from && from->window())
            toastOver(from->window())->show(missingTargetText(path), ToastKind::Info, from->window(), 4.0);
        return LinkOutcome::missing;
    }
    const std::optional<MediaInfo> info = MediaInfo::from(PathDetector().localKind(path));
    if (info && (info->kind() == MediaInfo::Kind::markdown || info->kind() == MediaInfo::Kind::text
                 || info->kind() == MediaInfo::Kind::pdf)) {
        openDocument(*info);
        return LinkOutcome::opened;
    }
    FileReveal::reveal({path});
    return LinkOutcome::revealed;
}

QString DocumentActions::missingTargetText(const QString &path)
{
    const QFileInfo file(path);
    return LanguageService::tr("“%@” does not exist").replace(QLatin1String("%@"), file.fileName()) + QLatin1Char('\n')
        + StandardPaths::tildeAbbreviated(file.absolutePath(), QDir::homePath());
}
