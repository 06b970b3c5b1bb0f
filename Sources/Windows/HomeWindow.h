#pragma once

#include "Media/MediaInfo.h"

#include <QHash>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class DropContainerView;
class DropZoneView;
class HistoryManager;
class HomeFolderStrip;
class HomeTitlebar;
class ImageLoader;
class PanelButton;
class PanelCenteredTextView;
class PathDetector;
class Preferences;
class QLabel;
class QMenuBar;
class QScrollArea;
class RecentCardView;
class TrafficLightButton;

// The start screen: an open surface (drop zone, Open Files…, Open Folder…, the strip of an opened folder's
// images), the recent items of the preview history on the right and a status bar. It opens nothing itself: it
// sorts what the user gives it (drops anywhere, the open panels, Ctrl+O and Ctrl+Shift+O, Ctrl+V) and reports it
// through the callbacks the controller sets; the controller lists a folder and hands it back with showFolder().
class HomeWindow : public QWidget {
    Q_OBJECT
public:
    // Where what the user gives goes; the controller must give every one.
    struct Openers {
        using OpenURLs = std::function<void(const QList<QUrl> &)>;
        Openers(OpenURLs openImages, OpenURLs openMedia, std::function<void(const QUrl &)> openFolder,
                std::function<void(const MediaInfo &)> openRecent)
            : openImages(std::move(openImages))
            , openMedia(std::move(openMedia))
            , openFolder(std::move(openFolder))
            , openRecent(std::move(openRecent))
        {
        }
        OpenURLs openImages; // images (a pasted picture or address, a folder's images) in the inspector
        OpenURLs openMedia; // dropped or chosen images and videos
        std::function<void(const QUrl &)> openFolder;
        std::function<void(const MediaInfo &)> openRecent; // a card of the recent column
    };

    HomeWindow(ImageLoader &imageLoader, Preferences &preferences, HistoryManager &history, Openers openers,
               QWidget *parent = nullptr);
    ~HomeWindow() override;

    const Openers &openers() const { return m_openers; }
    // Whether the window opens anything of these files: one folder, or at least one image or video.
    bool opensAny(const QList<QUrl> &urls) const;

    // The application's main menu, shown under the title bar.
    void setMenuBar(QMenuBar *menuBar);
    void showFolder(const QUrl &folder, const QList<QUrl> &imageURLs);
    // Brings the recent column up to the history. Cards already shown stay (with their thumbnails); new ones are
    // made a few at a time, the rest in later turns of the event loop, so a long history never holds the window.
    void rebuildRecent();

    void handleDroppedURLs(const QList<QUrl> &urls);
    bool pasteFromClipboard();
    bool openPastedLocation(const QString &text);
    // Writes the clipboard's picture as a new PNG in the private clipboard folder (the inspector's way).
    std::optional<QUrl> materializeClipboardImage();
    void openFilesTapped();
    void openFolderTapped();
    void inspectAllTapped();

    // The size the window opens at: the stored one when it is at least 900 × 580 and finite, else 1080 × 720.
    static QSizeF openingSize(const std::optional<QSizeF> &stored);
    static QString clipboardFolder();

    DropZoneView *dropZone() const { return m_dropZone; }
    DropContainerView *contentContainer() const { return m_contentContainer; }
    HomeFolderStrip *folderStrip() const { return m_folderStrip; }
    QWidget *openSurface() const { return m_openSurface; }
    QWidget *recentColumn() const { return m_recentColumn; }
    const QList<RecentCardView *> &recentCards() const { return m_recentCards; }
    QLabel *recentEmptyLabel() const { return m_recentEmptyLabel; }
    QLabel *leftStatusLabel() const { return m_leftStatusLabel; }
    QLabel *folderGroupLabel() const { return m_folderGroupLabel; }
    QLabel *folderCountLabel() const { return m_folderCountLabel; }
    PanelButton *inspectAllButton() const { return m_inspectAllButton; }
    QMenuBar *menuBar() const { return m_menuBar; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildUI();
    void buildOpenSurface();
    void buildRecentColumn();
    void layoutContent();
    void layoutOpenSurface();
    void layoutRecentColumn();
    void relayoutRecentTiles();
    void loadThumbnail(RecentCardView *card);
    void languageChanged();
    void retranslate();

    ImageLoader &m_imageLoader;
    Preferences &m_preferences;
    HistoryManager &m_history;
    std::unique_ptr<PathDetector> m_pathDetector;
    Openers m_openers;
    DropContainerView *m_contentContainer = nullptr;
    HomeTitlebar *m_titlebar = nullptr;
    QLabel *m_windowTitleLabel = nullptr;
    QLabel *m_subtitleLabel = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QWidget *m_openSurface = nullptr;
    QWidget *m_recentColumn = nullptr;
    QWidget *m_statusbar = nullptr;
    QLabel *m_leftStatusLabel = nullptr;
    QLabel *m_centerHintLabel = nullptr;
    TrafficLightButton *m_closeTrafficButton = nullptr;
    TrafficLightButton *m_minimizeTrafficButton = nullptr;
    TrafficLightButton *m_zoomTrafficButton = nullptr;
    PanelCenteredTextView *m_welcomeLabel = nullptr;
    QLabel *m_welcomeSubLabel = nullptr;
    DropZoneView *m_dropZone = nullptr;
    QLabel *m_dropIconView = nullptr;
    QLabel *m_dropTitleLabel = nullptr;
    QLabel *m_dropHintLabel = nullptr;
    PanelButton *m_openFilesButton = nullptr;
    PanelButton *m_openFolderButton = nullptr;
    QLabel *m_folderGroupLabel = nullptr;
    QLabel *m_folderCountLabel = nullptr;
    HomeFolderStrip *m_folderStrip = nullptr;
    PanelButton *m_inspectAllButton = nullptr;
    QList<QUrl> m_folderImageURLs;
    PanelCenteredTextView *m_recentHeadingLabel = nullptr;
    QLabel *m_recentSubLabel = nullptr;
    QLabel *m_recentEmptyLabel = nullptr;
    QScrollArea *m_recentScroll = nullptr;
    QWidget *m_recentDocView = nullptr;
    QList<RecentCardView *> m_recentCards;
    // The cards still to come in the order the history gives them, and the cards of the last build not placed yet.
    QList<MediaInfo> m_recentPending;
    QHash<QString, QList<RecentCardView *>> m_recentSpare;
    quint64 m_recentGeneration = 0;
    bool m_recentRebuildQueued = false;
    bool m_recentStale = false; // the history changed while the window was hidden

    void continueRecent(quint64 generation);
};
