#include "WidgetWindows/WidgetMarketCatalog.h"

#include "Core/LanguageService.h"

#include <QCollator>

#include <algorithm>

QList<WidgetManifest> WidgetMarketCatalog::mergeInstalled(const QList<WidgetManifest> &catalog,
                                                          const QList<WidgetManifest> &installed)
{
    QList<WidgetManifest> merged = catalog;
    QSet<QString> ids;
    for (const WidgetManifest &manifest : catalog)
        ids.insert(manifest.id);
    for (const WidgetManifest &manifest : installed) {
        if (!ids.contains(manifest.id))
            merged.append(manifest);
    }
    return merged;
}

namespace {

bool differs(const WidgetManifest &catalog, const WidgetManifest &installed)
{
    const auto iconsDiffer = [&] {
        if (catalog.iconURL.has_value() != installed.iconURL.has_value())
            return true;
        return catalog.iconURL && QUrl(*catalog.iconURL) != QUrl(*installed.iconURL);
    };
    return catalog.version != installed.version || catalog.commands != installed.commands ||
           catalog.name != installed.name || catalog.summary != installed.summary ||
           catalog.localizations != installed.localizations || catalog.author != installed.author ||
           iconsDiffer() || catalog.effectiveCreditCost() != installed.effectiveCreditCost() ||
           catalog.privacy.notice != installed.privacy.notice;
}

} // namespace

QSet<QString> WidgetMarketCatalog::updatesAvailable(const QList<WidgetManifest> &manifests,
                                                    const QSet<QString> &catalogIDs,
                                                    const QList<WidgetManifest> &installed)
{
    QSet<QString> updates;
    for (const WidgetManifest &manifest : manifests) {
        if (!catalogIDs.contains(manifest.id))
            continue;
        const auto match = std::find_if(installed.begin(), installed.end(),
                                         [&](const WidgetManifest &entry) { return entry.id == manifest.id; });
        if (match != installed.end() && differs(manifest, *match))
            updates.insert(manifest.id);
    }
    return updates;
}

QList<WidgetManifest> WidgetMarketCatalog::visibleManifests(const QList<WidgetManifest> &manifests,
                                                            const QSet<QString> &pillIDs, const QString &searchText,
                                                            bool sortsByName)
{
    const QString query = searchText.trimmed();
    QList<WidgetManifest> visible;
    for (const WidgetManifest &manifest : manifests) {
        if (!pillIDs.contains(manifest.id))
            continue;
        if (!query.isEmpty() && !manifest.searchableText().contains(query, Qt::CaseInsensitive))
            continue;
        visible.append(manifest);
    }
    if (sortsByName) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QList<std::pair<QString, WidgetManifest>> keyed;
        keyed.reserve(visible.size());
        for (const WidgetManifest &manifest : visible)
            keyed.append({manifest.displayName(), manifest});
        std::stable_sort(keyed.begin(), keyed.end(),
                         [&](const auto &a, const auto &b) { return collator.compare(a.first, b.first) < 0; });
        visible.clear();
        for (const auto &entry : keyed)
            visible.append(entry.second);
    }
    return visible;
}

QString WidgetMarketCatalog::pillTitle(Filter filter)
{
    switch (filter) {
    case Filter::installed:
        return LanguageService::tr("Installed");
    case Filter::updates:
        return LanguageService::tr("Updates");
    case Filter::marketplace:
        break;
    }
    return LanguageService::tr("Marketplace");
}

QStringList WidgetMarketCatalog::pillTitles()
{
    return {pillTitle(Filter::marketplace), pillTitle(Filter::installed), pillTitle(Filter::updates)};
}

QString WidgetMarketCatalog::fill(const QString &format, const QStringList &values)
{
    QString result;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size() &&
            (format[i + 1] == QLatin1Char('d') || format[i + 1] == QLatin1Char('@'))) {
            result += next < values.size() ? values[next] : QString();
            ++next;
            ++i;
            continue;
        }
        result += format[i];
    }
    return result;
}

WidgetMarketCatalog::Texts WidgetMarketCatalog::texts(const State &state)
{
    Texts texts;
    const bool firstLoad = state.isLoading && state.catalogCount == 0;
    const QString loading = LanguageService::tr("Loading…");
    texts.subtitle = firstLoad ? loading
                               : fill(LanguageService::tr("%d available  ·  %d installed  ·  %d updates"),
                                      {QString::number(state.catalogCount), QString::number(state.installedCount),
                                       QString::number(state.updateCount)});
    texts.footer = state.isLoading ? loading
                                   : fill(LanguageService::tr("%d widgets  •  %@"),
                                          {QString::number(state.visibleCount), pillTitle(state.filter)});
    texts.placeholder = firstLoad ? LanguageService::tr("Search widgets")
                                  : fill(LanguageService::tr("Search %d widgets"), {QString::number(state.catalogCount)});
    texts.showsCounts = !firstLoad;
    texts.showsEmptyState = state.visibleCount == 0 && !state.isLoading && state.hasFinishedLoad;
    if (texts.showsEmptyState) {
        const bool searching = !state.searchText.trimmed().isEmpty();
        texts.emptyTitle = state.loadFailed ? LanguageService::tr("Could not load widgets")
                           : !searching     ? LanguageService::tr("No widgets available")
                                            : LanguageService::tr("No matching widgets");
        texts.emptyHint = state.loadFailed || !searching
                              ? LanguageService::tr("Refresh to load the catalog.")
                              : LanguageService::tr("Try a different search, or clear it to see every widget.");
        // A failed load says why before what to do about it.
        if (state.loadFailed && !state.loadFailure.isEmpty())
            texts.emptyHint = state.loadFailure + QLatin1Char(' ') + LanguageService::tr("Check the connection, then refresh to load the catalog.");
    }
    return texts;
}
