#include "Windows/HistoryText.h"

#include "Core/LanguageService.h"
#include "UI/LocaleText.h"

#include <cmath>

namespace HistoryText {

QString pathExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

namespace {

QString lastPathComponent(const QUrl &url)
{
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString displayName(const QUrl &url)
{
    const QString name = lastPathComponent(url);
    if (!name.isEmpty())
        return name;
    return url.host().isEmpty() ? url.toString() : url.host();
}

QString formatName(const MediaInfo &info)
{
    // The extension of the path's last component: a site's root has none, and its host is no extension.
    const QString extension = pathExtension(lastPathComponent(info.url())).toUpper();
    if (extension.isEmpty())
        return info.kind() == MediaInfo::Kind::webPage ? info.url().host() : QString();
    if (extension == QLatin1String("JPG") || extension == QLatin1String("JPEG"))
        return QStringLiteral("JPEG");
    if (extension == QLatin1String("WEBP"))
        return QStringLiteral("WebP");
    if (extension == QLatin1String("MD") || extension == QLatin1String("MARKDOWN"))
        return QStringLiteral("Markdown");
    return extension;
}

QString durationText(double seconds)
{
    const qint64 total = std::llround(seconds);
    if (total < 3600)
        return QString::asprintf("%lld:%02lld", total / 60, total % 60);
    return QString::asprintf("%lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
}

std::optional<std::pair<qsizetype, qsizetype>> highlightRange(const QString &name, const QString &query)
{
    return LocaleText::firstMatch(name, query, LocaleText::interfaceLocale());
}

Day dayOf(const QDateTime &timestamp, const QDateTime &now)
{
    const QDate day = timestamp.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return Day::today;
    if (day == today.addDays(-1))
        return Day::yesterday;
    return Day::earlier;
}

QString timeText(const QDateTime &timestamp, bool flat, const QDateTime &now, const QLocale &locale)
{
    const Day day = dayOf(timestamp, now);
    if (day == Day::earlier)
        return LocaleText::fromSkeleton(timestamp, QStringLiteral("MMMd"), locale);
    const QString time = LocaleText::shortTime(timestamp, locale);
    if (!flat)
        return time;
    if (day == Day::today)
        return LanguageService::tr("Today") + QLatin1Char(' ') + time;
    return LanguageService::tr("Yesterday");
}

} // namespace HistoryText
