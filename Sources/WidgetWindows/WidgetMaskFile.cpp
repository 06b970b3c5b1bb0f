#include "WidgetWindows/WidgetMaskFile.h"

#include "Core/LanguageService.h"
#include "Platform/SafeFile.h"
#include "Platform/StandardPaths.h"

#include <QDir>
#include <QUuid>

namespace WidgetMaskFile {

QString folder()
{
    const QString application = StandardPaths::applicationFolder();
    return application.isEmpty() ? QString() : application + QStringLiteral("/Widget Masks");
}

WriteResult write(const QByteArray &png, const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {std::nullopt, LanguageService::tr("The folder for widget masks could not be created.")};
    const QString name =
        QStringLiteral("mask-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
    const QString path = QDir(folder).filePath(name);
    const SafeFile::Result written = SafeFile::write(path, png);
    if (!written)
        return {std::nullopt, written.error};
    return {QUrl::fromLocalFile(path), QString()};
}

} // namespace WidgetMaskFile
