#pragma once

#include "Media/MediaInfo.h"
#include "Preview/DocumentActions.h"
#include "Preview/PreviewDownloader.h"
#include "Preview/PreviewLayout.h"
#include "UI/FloatingPanel.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QWebEngineView>
#include <QList>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>

class MediaTileView;
class PreviewOutline;
class SplitSidebarItem;
class SplitterView;
struct TextContent;

// The floating quick-preview panel of the hotkey: a request's items as a single card, an image grid, a split view
// (sidebar and content pane) or one document pane, under a bar with a close button and a title. The controller
// makes one at launch and drives it with showLoading(), updateTile(), applyHint() and the two hides; a tapped item
// goes out through the callbacks or into the shared content panel, which is docked at the panel's right edge and
// follows it until it is placed elsewhere. Shown without focus, it takes focus on a click so Escape reaches it.
// Moves and resizes are its own mouse handling: a drag on the background moves it (later requests open there),
// the edges resize it (later requests use that size). Main thread.
class PreviewPanel : public FloatingPanel {
    Q_OBJECT
public:
    using Mode = PreviewLayout::Mode;

    // The shared content panel as this panel uses it; by default the real one, tests put a double here.
    struct ContentHost {
        std::function<bool()> isVisible;
        std::function<QRect()> frame;
        std::function<void(const QRect &)> setFrame;
        std::function<bool()> hasBeenManuallyMoved;
        std::function<void(bool)> setHasBeenManuallyMoved;
        // Loads the item and brings the panel forward, focused.
        std::function<void(const MediaInfo &)> loadAndShow;
        // Loads the item into a visible panel without raising it.
        std::function<void(const MediaInfo &)> load;
        // Stops its page, pauses its media and hides it.
        std::function<void()> dismiss;
    };

    // What the panel cannot work without: where a tapped image or video group goes, what its own dismissal ends,
    // and the document actions of its pane and of the content panel it opens. Every member is required.
    struct Actions {
        Actions(std::function<void(QList<MediaInfo>, QList<std::optional<LoadedMedia>>, int)> inspectImages,
                std::function<void(QList<MediaInfo>, int)> inspectVideos, std::function<void()> dismiss,
                DocumentActions documents)
            : inspectImages(std::move(inspectImages))
            , inspectVideos(std::move(inspectVideos))
            , dismiss(std::move(dismiss))
            , documents(std::move(documents))
        {
        }
        std::function<void(QList<MediaInfo>, QList<std::optional<LoadedMedia>>, int)> inspectImages;
        std::function<void(QList<MediaInfo>, int)> inspectVideos;
        std::function<void()> dismiss;
        DocumentActions documents;
    };

    explicit PreviewPanel(Actions actions, QWidget *parent = nullptr);
    ~PreviewPanel() override;

    void showLoading(const QList<MediaInfo> &infos, const QPointF &anchor);
    // Builds the loading tiles of `infos` in a hidden panel and draws them into an image that is thrown away: the
    // first press then finds the styles, fonts and artwork of a loading panel ready. A visible panel is left alone.
    void drawLoadingOffScreen(const QList<MediaInfo> &infos);
    void updateTile(int index, const std::optional<LoadedMedia> &media, const std::optional<QString> &failedMessage);
    void applyHint(int index, const std::optional<QString> &hint);
    // The user's dismissal: onDismiss, then a fade-out that leaves a tile-opened content panel open.
    void hidePanel();
    void forceHidePanel(bool dismissContent);
    // Brings the panel forward (a click into it does the same); the content then casts its shadow until the
    // next request is shown. Showing a request alone does not.
    void orderFront();
    bool hasContentShadow() const;
    // The content panel closed itself (Escape or its close button).
    void contentPanelDidClose();

    void openInViewer(const MediaInfo &info, int index);
    void openEntireImageGroup();
    void selectSplitItem(int index);
    void handleSplitterDrag(double delta);
    void downloadRemote(const QUrl &url, MediaTileView *tile);
    void splitFolderTapped();
    void splitCompareTapped();

    // The actions the panel was made with (tests may watch them here).
    std::function<void(QList<MediaInfo>, QList<std::optional<LoadedMedia>>, int)> onInspectImages;
    std::function<void(QList<MediaInfo>, int)> onInspectVideos;
    std::function<void()> onDismiss;
    const DocumentActions documents;
    ContentHost contentHost;
    // Where reveals go (the file manager by default).
    std::function<void(const QString &)> reveal;

    // State, for the controller and tests.
    Mode mode() const { return m_mode; }
    const QList<MediaInfo> &infos() const { return m_infos; }
    int selectedIndex() const { return m_selectedIndex; }
    const QList<MediaTileView *> &tiles() const { return m_tiles; }
    std::optional<LoadedMedia> loadedMedia(int index) const;
    bool contentPanelOpenedByTileClick() const { return m_contentPanelOpenedByTileClick; }
    bool isFollowingContentPanel() const { return m_following; }
    bool hasUserResized() const { return m_hasUserResized; }
    std::optional<QPoint> savedPosition() const { return m_savedPosition; }
    QLabel *navigationTitle() const { return m_navigationTitle; }
    QToolButton *closeButton() const { return m_closeButton; }
    QPushButton *moreButton() const { return m_moreButton; }
    QList<SplitSidebarItem *> sidebarRows() const { return m_rows; }
    QToolButton *compareButton() const { return m_compareButton; }
    QToolButton *folderButton() const { return m_folderButton; }
    QLabel *toolbarSubtitle() const { return m_toolbarSubtitle; }
    QWidget *contentBody() const { return m_body; }
    QWebEngineView *contentWebView() const { return m_webView; }
    // Whether the pane's page is shown: a document page stays covered until the selected item's page has loaded.
    bool isContentPageShown() const { return m_webView && !(m_documentCover && m_documentCover->isVisibleTo(m_body)); }
    // Changes the user makes with the mouse, also reached by tests: a move by `delta` and a resize to `size`.
    void userMoved(const QPoint &topLeft);
    void userResized(const QSize &size);

    static constexpr double fadeInSeconds = 0.22;
    static constexpr double fadeOutSeconds = 0.18;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Moves or resizes the panel as the drag begun by the last press, to the pointer at `global`.
    void dragTo(const QPoint &global);
    QWidget *buildSingleCard(const MediaInfo &info);
    QWidget *buildImageGrid(const QList<MediaInfo> &infos);
    QWidget *buildSplitView(const QList<MediaInfo> &infos);
    QWidget *buildContentOnly(const MediaInfo &info);
    QWidget *buildNavigationBar(int width);
    void loadContent(const MediaInfo &info, QWidget *body);
    MediaTileView *makePaneTile(const MediaInfo &info, QWidget *body);
    void loadPage(const MediaInfo &info, QWidget *body);
    void loadText(const MediaInfo &info, QWidget *body);
    static void showReadNotice(const TextContent &content, QWidget *body);
    // The notice line at the top of a pane's `body` (hidden when `notice` is empty); a quiet one only says the text is
    // shown without colours.
    static void showNotice(const QString &notice, bool quiet, QWidget *body);
    // Takes the cover off the document page of `generation` once that page holds its first screen.
    void uncoverOnceShown(quint64 generation);
    // Takes the reused document view out of the pane before the pane's contents go, and drops pending pages.
    void keepDocumentView();
    void updateSplitToolbar(const MediaInfo &info);
    void layoutSplitToolbar();
    void updateSplitView();
    void buildLoading(const QList<MediaInfo> &infos, const QPointF &anchor);
    void relayoutPanel(const QSize &contentSize);
    void layoutRoot();
    void applyFrame(const QRect &frame);
    void dockContentPanel();
    void teardownTiles();
    QList<std::optional<LoadedMedia>> loadedList() const;
    void closeButtonTapped();

    Mode m_mode = Mode::singleCard;
    QList<MediaInfo> m_infos;
    int m_selectedIndex = 0;
    QHash<int, LoadedMedia> m_loaded;
    QList<MediaTileView *> m_tiles;
    QPointF m_anchor;
    quint64 m_showGeneration = 0;

    PreviewOutline *m_outline = nullptr;
    QPointer<QWidget> m_root;
    QPointer<QWidget> m_main;
    QPointer<QWidget> m_navigationBar;
    QPointer<QLabel> m_navigationTitle;
    QPointer<QToolButton> m_closeButton;
    QPointer<QPushButton> m_moreButton;
    QList<SplitSidebarItem *> m_rows;
    QPointer<QScrollArea> m_sidebarScroll;
    QPointer<QWidget> m_sidebarDocument;
    QPointer<QWidget> m_sidebar;
    SplitterView *m_splitter = nullptr;
    QPointer<QWidget> m_pane;
    QPointer<QWidget> m_toolbar;
    QPointer<QLabel> m_toolbarTitle;
    QPointer<QLabel> m_toolbarSubtitle;
    QPointer<QToolButton> m_folderButton;
    QPointer<QToolButton> m_compareButton;
    QPointer<QWidget> m_body;
    QPointer<QWebEngineView> m_webView;
    QPointer<QWebEngineView> m_documentView;
    QPointer<QWidget> m_documentCover;
    QUrl m_documentPage;
    quint64 m_pageGeneration = 0;

    std::optional<QPoint> m_savedPosition;
    bool m_following = false;
    bool m_contentPanelOpenedByTileClick = false;
    bool m_hasUserResized = false;
    bool m_applyingProgrammaticFrame = false;

    enum class Drag { none, move, resizeRight, resizeBottom, resizeCorner };
    Drag m_drag = Drag::none;
    QPoint m_dragStart;
    QRect m_dragStartFrame;

    PreviewDownloader m_downloader;
};
