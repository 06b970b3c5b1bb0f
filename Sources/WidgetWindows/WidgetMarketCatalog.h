#pragma once

#include "Widgets/WidgetManifest.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The widget market's model, pure and static: which widgets the panel knows (the catalog list followed by the
// installed widgets missing from it), which of them the catalog offers an update for, what the list shows for a
// pill, a search text and the name sort, and every text that follows the catalog's state. Any thread.
class WidgetMarketCatalog {
public:
    WidgetMarketCatalog() = delete;

    // The pills, by index.
    enum class Filter { marketplace = 0, installed = 1, updates = 2 };

    // The catalog's entries in their order, then each installed widget (in registry order) whose id is not in
    // the catalog. An id in both keeps the catalog's manifest.
    static QList<WidgetManifest> mergeInstalled(const QList<WidgetManifest> &catalog,
                                                const QList<WidgetManifest> &installed);
    // The ids of the manifests in the catalog whose installed copy differs in what the user sees or runs
    // (version, commands, texts, author, icon, effective cost, privacy notice). Publication time, signature,
    // schema and the upload flag never make an update. Empty while the catalog is unknown.
    static QSet<QString> updatesAvailable(const QList<WidgetManifest> &manifests, const QSet<QString> &catalogIDs,
                                          const QList<WidgetManifest> &installed);
    // The manifests whose id is in the pill's set and whose searchable text contains the trimmed search text
    // (any letter case); sorted stably by display name, ignoring case, when `sortsByName`.
    static QList<WidgetManifest> visibleManifests(const QList<WidgetManifest> &manifests, const QSet<QString> &pillIDs,
                                                  const QString &searchText, bool sortsByName);

    // What the panel's texts say in one state of the catalog.
    struct State {
        bool isLoading = false;
        bool hasFinishedLoad = false;
        bool loadFailed = false;
        int catalogCount = 0;
        int installedCount = 0;
        int updateCount = 0;
        int visibleCount = 0;
        Filter filter = Filter::marketplace;
        QString searchText;
        QString loadFailure; // why the last load failed, in the user's words
    };
    struct Texts {
        QString subtitle;
        QString footer;
        QString placeholder;
        bool showsCounts = true;
        bool showsEmptyState = false;
        QString emptyTitle; // set only while the empty state shows
        QString emptyHint;
    };
    static Texts texts(const State &state);

    static QString pillTitle(Filter filter); // translated
    static QStringList pillTitles();

    // Fills "%d" and "%@" placeholders of a translated format in order; inserted text is never scanned again.
    static QString fill(const QString &format, const QStringList &values);
};
