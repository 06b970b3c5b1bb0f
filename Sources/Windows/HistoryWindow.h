#pragma once

#include "Media/MediaInfo.h"
#include "Windows/HistoryCardView.h"
#include "Windows/HistoryControls.h"

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DecodeLimiter;
class HistoryEmptyView;
class HistoryManager;
class ImageLoader;
class QScrollArea;
class TrafficLightButton;

// The preview-history browser: every distinct location of the history as a card, grouped by day ("Today",
// "Yesterday", "Earlier") or flat under one heading while a search runs; filter chips with counts, search by file
// name, open, reveal, remove, clear. Made once by the controller and kept; closing only hides it. It follows the
// store's "HistoryManager.didChange" and the language change by itself.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // What the window cannot do itself. The controller must give the first three; the last two default to the
    // desktop's (tests watch them).
    struct Openers {
        using OpenItem = std::function<void(const MediaInfo &)>;
        Openers(OpenItem openMedia, OpenItem openContent, std::function<bool(const QUrl &)> isCompletedOutput)
            : openMedia(std::move(openMedia))
            , openContent(std::move(openContent))
            , isCompletedOutput(std::move(isCompletedOutput))
        {
        }
        // Images and videos: the controller's open-recent route.
        OpenItem openMedia;
        // Markdown, text, PDF and web pages, in a content viewer window.
        OpenItem openContent;
        // Whether a file is the output of a completed widget run.
        std::function<bool(const QUrl &)> isCompletedOutput;
        // Shows files selected in the file manager.
        std::function<void(const QStringList &)> reveal;
        // Hands an http(s) address to the desktop's opener.
        std::function<void(const QUrl &)> openExternal;
    };

    struct Group {
        QString title;
        QList<HistoryEntry> entries;
    };

    HistoryWindow(HistoryManager &history, Openers openers, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    const Openers &openers() const { return m_openers; }
    // The clock that decides "Today" and "Yesterday" (now by default).
    std::function<QDateTime()> clock;

    void rebuildEntries();

    const QList<HistoryEntry> &entries() const { return m_entries; }
    const QList<Group> &groups() const { return m_groups; }
    const QList<HistoryCardView *> &cards() const { return m_cards; }
    const QList<HistorySectionHeader *> &headers() const { return m_headers; }
    QList<HistoryChipView *> chips() const;
    HistoryFilter selectedFilter() const { return m_selectedFilter; }
    HistorySearchBox *searchBox() const { return m_searchBox; }
    HistoryClearButton *clearButton() const { return m_clearButton; }
    HistoryTitlebar *titlebar() const { return m_titlebar; }
    HistoryEmptyView *emptyView() const { return m_emptyView; }
    QScrollArea *scrollView() const { return m_scrollView; }
    QString metaText(const HistoryEntry &entry, bool flat, const QString &size = QString()) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildUI();
    void layoutContent();
    void layoutGrid();
    void applyFilter();
    QList<Group> dayGroups(const QList<HistoryEntry> &list) const;
    void rebuildCards(const QString &highlight, bool flat);
    void loadThumbnail(const HistoryEntry &entry, HistoryCardView *card);
    void loadFullImage(const QUrl &url, const QString &key, HistoryCardView *card);
    // Caches a loaded thumbnail under `key` and shows it on the card (if both are still there), or marks the card
    // failed.
    std::function<void(std::optional<QImage>)> thumbnailCompletion(const QString &key, HistoryCardView *card);
    void loadExtras(const HistoryEntry &entry, HistoryCardView *card, bool flat);
    // The length a player measured of the video at `path` (absolute), on its cards and in the cache.
    void showMeasuredDuration(const QString &path, double seconds);
    void handleTileTap(const MediaInfo &info);
    void reveal(const QUrl &url);
    void openRemote(const QUrl &url);
    void clearTapped();
    void languageChanged();

    HistoryManager &m_history;
    Openers m_openers;
    std::unique_ptr<ImageLoader> m_imageLoader;
    std::shared_ptr<DecodeLimiter> m_probeLimiter;
    HistoryTitlebar *m_titlebar = nullptr;
    HistorySearchBox *m_searchBox = nullptr;
    HistoryClearButton *m_clearButton = nullptr;
    QWidget *m_divider = nullptr;
    QList<std::pair<HistoryFilter, HistoryChipView *>> m_chips;
    QScrollArea *m_scrollView = nullptr;
    QWidget *m_gridDocView = nullptr;
    HistoryEmptyView *m_emptyView = nullptr;
    HistoryFadeView *m_fadeView = nullptr;
    TrafficLightButton *m_closeTrafficButton = nullptr;
    TrafficLightButton *m_minimizeTrafficButton = nullptr;
    TrafficLightButton *m_zoomTrafficButton = nullptr;
    QList<HistoryEntry> m_entries;
    HistoryFilter m_selectedFilter = HistoryFilter::all;
    QList<Group> m_groups;
    QList<HistorySectionHeader *> m_headers;
    QList<HistoryCardView *> m_cards;
    QCache<QString, QImage> m_thumbnailCache;
    QHash<QString, QString> m_sizeCache;
    QHash<QString, QString> m_durationCache;
};
