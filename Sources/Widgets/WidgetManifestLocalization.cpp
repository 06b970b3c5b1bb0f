#include "Widgets/WidgetManifest.h"

#include "Core/LanguageService.h"
#include "Core/Preferences.h"

// Display values of a manifest in the interface language. Nothing is cached: a language change shows in the
// next value asked for.

namespace {

// QString::trimmed() removes exactly the white space meant here: Unicode separators (Zs, Zl, Zp), tab, the line
// breaks U+000A to U+000D and U+0085.
std::optional<QString> override(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

QStringList WidgetManifest::preferredLanguageTags()
{
    const QString tag = Preferences::rawValue(Preferences::shared().appLanguage());
    QStringList tags {tag};
    const QStringList pieces = tag.split(u'-', Qt::SkipEmptyParts);
    if (!pieces.isEmpty() && pieces.first() != tag)
        tags.append(pieces.first());
    return tags;
}

const WidgetLocalization *WidgetManifest::localization() const
{
    if (!localizations)
        return nullptr;
    // Only the first tag found is consulted; a later tag never fills what the first one lacks.
    for (const QString &tag : preferredLanguageTags()) {
        const auto it = localizations->constFind(tag);
        if (it != localizations->constEnd())
            return &it.value();
    }
    return nullptr;
}

QString WidgetManifest::displayName() const
{
    const WidgetLocalization *found = localization();
    return (found ? override(found->name) : std::nullopt).value_or(name);
}

QString WidgetManifest::displaySummary() const
{
    const WidgetLocalization *found = localization();
    return (found ? override(found->summary) : std::nullopt).value_or(summary);
}

WidgetCommand WidgetManifest::localized(const WidgetCommand &command) const
{
    WidgetCommand copy = command;
    const WidgetLocalization *found = localization();
    if (!found || !found->commands)
        return copy;
    const auto entry = found->commands->constFind(command.id);
    if (entry == found->commands->constEnd())
        return copy;
    if (const auto name = override(entry->name))
        copy.name = *name;
    if (const auto description = override(entry->description))
        copy.description = *description;
    return copy;
}

QList<WidgetCommand> WidgetManifest::localizedCommands() const
{
    QList<WidgetCommand> result;
    result.reserve(commands.size());
    for (const WidgetCommand &command : commands)
        result.append(localized(command));
    return result;
}

std::optional<WidgetCommand> WidgetManifest::localizedCommand(const QString &commandID) const
{
    for (const WidgetCommand &command : commands)
        if (command.id == commandID)
            return localized(command);
    return std::nullopt;
}

QString WidgetManifest::creditCostLabel() const
{
    const bool singular = !creditCost || *creditCost == 1;
    const QString format = LanguageService::tr(singular ? "%d credit / task" : "%d credits / task");
    return QString(format).replace(QLatin1String("%d"), QString::number(effectiveCreditCost()));
}

QString WidgetManifest::searchableText() const
{
    QStringList parts {name, summary, author};
    for (const WidgetCommand &command : commands)
        parts << command.name << command.description;
    if (localizations) {
        for (const WidgetLocalization &localization : *localizations) {
            if (localization.name)
                parts << *localization.name;
            if (localization.summary)
                parts << *localization.summary;
            if (!localization.commands)
                continue;
            for (const WidgetCommandLocalization &command : *localization.commands) {
                if (command.name)
                    parts << *command.name;
                if (command.description)
                    parts << *command.description;
            }
        }
    }
    return parts.join(u' ');
}
