#include "Preview/PreviewText.h"

#include "Core/LanguageService.h"
#include "UI/ByteCountFormat.h"
#include "UI/LocaleText.h"

#include <QFileInfo>

namespace {

const QString separator = QStringLiteral(" · ");

QString sizeText(const MediaInfo &info)
{
    return info.fileSize ? ByteCountFormat::file(*info.fileSize, LocaleText::interfaceLocale()) : QString();
}

QString extensionText(const MediaInfo &info)
{
    const QString name = PreviewText::lastPathComponent(info.url());
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    const QString extension = dot > 0 ? name.mid(dot + 1).toUpper() : QString();
    return isDisplayableValue(extension) ? extension : QString();
}

QString joined(const QStringList &parts)
{
    QStringList present;
    for (const QString &part : parts)
        if (!part.isEmpty())
            present.append(part);
    return present.join(separator);
}

QString locationOf(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

} // namespace

QString PreviewText::lastPathComponent(const QUrl &url)
{
    QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString PreviewText::dimensionsText(const MediaInfo &info)
{
    if (!info.dimensions || info.dimensions->width() <= 0 || info.dimensions->height() <= 0)
        return {};
    return QString::number(qint64(info.dimensions->width())) + QStringLiteral(" × ") +
           QString::number(qint64(info.dimensions->height()));
}

PreviewText::TileText PreviewText::tile(const MediaInfo &info)
{
    const bool hasHint = info.disambiguationHint && isDisplayableValue(*info.disambiguationHint);
    const QString hint = hasHint ? LanguageService::tr("in %@").replace(QLatin1String("%@"), *info.disambiguationHint)
                                 : QString();
    const auto withHint = [&](const QString &facts) { return hasHint ? facts + QLatin1Char('\n') + hint : facts; };

    TileText text;
    text.title = itemName(info);
    switch (info.kind()) {
    case MediaInfo::Kind::image:
    case MediaInfo::Kind::video:
        text.facts = withHint(joined({dimensionsText(info), sizeText(info), extensionText(info)}));
        text.location = locationOf(info.url());
        break;
    case MediaInfo::Kind::markdown:
    case MediaInfo::Kind::text:
    case MediaInfo::Kind::pdf:
    case MediaInfo::Kind::other:
        text.facts = withHint(joined({extensionText(info), sizeText(info)}));
        text.location = info.url().path();
        break;
    case MediaInfo::Kind::webPage:
        if (!info.url().host().isEmpty())
            text.title = info.url().host();
        text.facts = info.url().toString();
        text.location = info.url().toString();
        break;
    case MediaInfo::Kind::folder:
        // A folder's byte count is its directory entry's, which says nothing about what it holds: it is never
        // written.
        text.facts = hasHint ? hint : LanguageService::tr("Folder");
        text.location = info.url().path();
        break;
    }
    if (info.searchToken && !info.searchToken->isEmpty())
        text.location.clear();
    return text;
}

QString PreviewText::sidebarMeta(const MediaInfo &info)
{
    // Rows of files with the same name differ only by where they are: the folder comes first, so a narrow row
    // cuts the facts rather than the place.
    const QString hint = info.disambiguationHint && isDisplayableValue(*info.disambiguationHint)
        ? LanguageService::tr("in %@").replace(QLatin1String("%@"), *info.disambiguationHint)
        : QString();
    const QString size = info.kind() == MediaInfo::Kind::folder ? QString() : sizeText(info);
    return joined({hint, dimensionsText(info), size});
}

QString PreviewText::itemName(const MediaInfo &info)
{
    if (info.searchToken && !info.searchToken->isEmpty())
        return *info.searchToken;
    return lastPathComponent(info.url());
}

QString PreviewText::navigationTitle(const QList<MediaInfo> &infos)
{
    if (infos.size() == 1)
        return itemName(infos.first());
    return LanguageService::tr("%d files").replace(QLatin1String("%d"), QString::number(infos.size()));
}
