#pragma once

#include "Widgets/WidgetManifest.h"
#include "WidgetWindows/WidgetMarketCatalog.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class ChildWindowFollower;
class PanelCenteredTextView;
class QScrollArea;
class RoundedWindowShape;
class TaskGhostButton;
class TaskPillBar;
class TaskSearchBox;
class TrafficLightButton;
class WidgetCatalogClient;
class WidgetMarketDetailView;
class WidgetMarketEmptyTile;
class WidgetMarketLoadingIndicator;
class WidgetMarketRowView;
class WidgetMarketScrollIndicator;
class WidgetMarketTextView;
class WidgetRegistry;

// The widget market: one panel beside the image inspector or the video compare window, listing the catalog's
// widgets and the installed ones, with search, three filter pills (Marketplace, Installed, Updates), a name sort,
// a detail page per widget, and install, update and remove. `shared()` is created hidden; toggle(from) shows it
// to the right of that window and follows it, or hides it when it is already shown there. Hiding keeps every
// state; a language change replaces the panel (discardForLanguageChange()). The catalog is asked once per showing
// (never twice at a time); installs go through the catalog client, which verifies each manifest. Main thread.
class WidgetMarketPanel : public QWidget {
    Q_OBJECT
public:
    static WidgetMarketPanel &shared();
    // Hides the shared panel and puts a new one, in the new language, in its place (nothing when none was made).
    static void discardForLanguageChange();

    // A panel over the shared catalog client and registry.
    WidgetMarketPanel();
    // A panel over other services (tests).
    WidgetMarketPanel(WidgetCatalogClient &catalog, WidgetRegistry &registry);
    ~WidgetMarketPanel() override;

    void toggle(QWidget *parent);
    // Hides the panel and leaves its parent; the title-bar close dot and the Close button do the same.
    void closePanel();
    QWidget *attachedParent() const { return m_attachedParent; }

    // Where the panel goes beside a parent whose frame is `parentFrame` on a screen area `availableArea`
    // (y down): 448 × 824 at most, 2 points right of the parent with its top level with the parent's, moved
    // left and down only as far as needed to stay on the area (over the parent, never flipped to its left).
    static QRect panelFrame(const QRect &parentFrame, const QRect &availableArea);

    // The catalog state and what it shows.
    const QList<WidgetManifest> &manifests() const { return m_manifests; }
    const QSet<QString> &catalogIDs() const { return m_catalogIDs; }
    const QSet<QString> &installedIDs() const { return m_installedIDs; }
    QSet<QString> updatesAvailable() const;
    QList<WidgetManifest> visibleManifests() const;
    bool isLoading() const { return m_isLoading; }
    WidgetMarketCatalog::Filter catalogFilter() const { return m_catalogFilter; }
    bool sortsByName() const { return m_sortsByName; }
    QString subtitleText() const;
    QString footerText() const;
    QString placeholderText() const;
    bool isEmptyStateShown() const;
    QString emptyTitleText() const;
    QString emptyHintText() const;
    bool isLoadingOverlayShown() const;
    bool isScrollHintShown() const;
    // The rows made so far, top to bottom: those in view and a screen beyond.
    QList<WidgetMarketRowView *> rows() const;
    WidgetMarketDetailView *detailView() const;
    TaskSearchBox *searchBox() const { return m_searchBox; }
    TaskPillBar *pills() const { return m_pills; }
    TaskGhostButton *sortButton() const { return m_sortButton; }
    TaskGhostButton *refreshButton() const { return m_refreshButton; }
    QScrollArea *listScrollArea() const { return m_scrollView; }

    // What the controls do.
    void selectFilter(int index);
    void toggleNameSort();
    void refreshTapped();
    void showDetails(const QString &widgetID);
    void closeDetails();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildUI();
    void layoutContent(const QRect &bounds);
    void updateScrollIndicator();
    void makeVisibleRows();
    void position(QWidget *parent);
    void detachFromParent();
    void zoom();

    void loadCatalog();
    void refreshFromServer(bool showLoading);
    void startCatalogRequest(bool overlay);
    void refreshInstalledState();
    void refreshCatalog(bool resetScroll);
    void refreshDetail();
    void install(const WidgetManifest &manifest);
    void showLoadingOverlay(bool shown);
    void setSearchControlsVisible(bool visible);
    QSet<QString> pillIDs(const QSet<QString> &updates) const;

    WidgetCatalogClient &m_catalog;
    WidgetRegistry &m_registry;
    QPointer<QWidget> m_attachedParent;

    QList<WidgetManifest> m_manifests;
    QSet<QString> m_catalogIDs;
    QSet<QString> m_installedIDs;
    bool m_isLoading = false;
    bool m_hasAttemptedLoad = false;
    bool m_hasFinishedLoad = false;
    bool m_catalogLoadFailed = false;
    QString m_catalogFailure;
    std::optional<QString> m_selectedWidgetID;
    WidgetMarketCatalog::Filter m_catalogFilter = WidgetMarketCatalog::Filter::marketplace;
    bool m_sortsByName = false;
    WidgetMarketCatalog::Texts m_texts;

    RoundedWindowShape *m_shape = nullptr;
    ChildWindowFollower *m_follower = nullptr;
    QWidget *m_rootView = nullptr;
    QWidget *m_dragRegion = nullptr;
    QList<class WidgetMarketEdgeGrip *> m_edgeGrips;
    TrafficLightButton *m_lights[3] = {};
    PanelCenteredTextView *m_titleLabel = nullptr;
    PanelCenteredTextView *m_subtitleLabel = nullptr;
    TaskGhostButton *m_refreshButton = nullptr;
    TaskGhostButton *m_closeButton = nullptr;
    QWidget *m_headerEdge = nullptr;
    TaskSearchBox *m_searchBox = nullptr;
    TaskPillBar *m_pills = nullptr;
    TaskGhostButton *m_sortButton = nullptr;
    QScrollArea *m_scrollView = nullptr;
    QWidget *m_catalogContainer = nullptr;
    WidgetMarketScrollIndicator *m_scrollIndicator = nullptr;
    WidgetMarketEmptyTile *m_emptyTile = nullptr;
    WidgetMarketTextView *m_emptyTitle = nullptr;
    WidgetMarketTextView *m_emptyHint = nullptr;
    QWidget *m_footerEdge = nullptr;
    WidgetMarketTextView *m_footerCountLabel = nullptr;
    WidgetMarketTextView *m_footerHintLabel = nullptr;
    QWidget *m_loadingOverlay = nullptr;
    WidgetMarketTextView *m_loadingLabel = nullptr;
    WidgetMarketLoadingIndicator *m_loadingSpinner = nullptr;
    QPointer<WidgetMarketDetailView> m_detailView;
    // The rows of the listed widgets, by index; null until the row comes into view.
    QList<WidgetManifest> m_listed;
    QSet<QString> m_listedUpdates;
    QList<QPointer<WidgetMarketRowView>> m_rows;
};
