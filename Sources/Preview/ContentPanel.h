#pragma once

#include "Platform/Dispatch.h"
#include "Preview/ContentChrome.h"
#include "Preview/ContentPages.h"
#include "Preview/DocumentActions.h"
#include "Preview/GitDiffService.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CodeTextView;
class FocusSweepLoadingView;
class GitDiffWindow;
class ImageFillView;
class ImageLoader;
class LoadFailedAnimationView;
class MediaInfo;
class PdfPageView;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWebEngineView;
class WebFindBar;

// The one shared window that shows a single item: a web page, a rendered markdown file, an editable text or code
// file, a PDF or an image. Get it with shared(); every load() replaces what it shows and re-sizes the window for
// the new kind. The toolbar shows the file's name and subtitle (or an editable address for web pages), Find,
// Reveal, the git comparison and Save; one zoom level reaches pages, text and images. Escape dismisses it and posts
// didCloseNotification; dismiss() (the controller, the preview panel) posts nothing. The window is frameless (its
// toolbar is its title bar: a drag there moves it, its edges resize it), on every desktop, and lives for the whole
// run. Main thread.
class ContentPanel : public QWidget {
    Q_OBJECT
public:
    enum class Kind { webpage, markdown, text, pdf, image };

    static inline const QString didCloseNotification = QStringLiteral("ContentPanelDidClose");

    // The panel, made on the first call with the program's actions; later calls return it as it is.
    static ContentPanel &make(DocumentActions actions);
    // The panel make() has made (it must have been made).
    static ContentPanel &shared();
    // The panel when it has been made, else nothing (asking must not make it).
    static ContentPanel *existing();
    // The media loader images are decoded through; set by the controller before the first image (a private one
    // is made otherwise).
    static void setImageLoader(std::shared_ptr<ImageLoader> loader);

    ~ContentPanel() override;

    // Shows the item (url, kind, fileSize and dimensions are read). Never brings the window forward: callers show
    // and raise it afterwards.
    void load(const MediaInfo &info);
    // Stops the page, pauses its media and hides the panel, without the close notification.
    void dismiss();
    // What Escape does (here or in another application, reported by the hotkey tap): when the panel is visible,
    // dismiss() and post didCloseNotification once. A press reported twice does nothing the second time.
    // Whenever the shown text holds unsaved edits, load(), dismiss(), Escape and the close button first ask whether
    // to save them (Save / Don't Save / Cancel); they go on only once the edits are saved or let go.
    void cancelOperation();
    bool hasUnsavedEdits() const;

    // The panel was placed by a load or moved by the user; the preview panel reads and clears it.
    bool hasBeenManuallyMoved() const { return m_hasBeenManuallyMoved; }
    void setHasBeenManuallyMoved(bool moved) { m_hasBeenManuallyMoved = moved; }
    // Places the window for the program (a load, the preview panel's docking): the move that follows is not
    // taken for the user's.
    void setFrame(const QRect &frame);
    // Shows the panel where it was last placed, above the window the user works in, with the keyboard focus.
    void present();
    // Makes the page's web view now, while the panel is hidden, rather than with the first page: the view takes the
    // page the web-view factory made ready (WebViewFactory::prepare), so the first page finds its view made and its
    // renderer up. Nothing once the view is there. The view goes as ever, a while after the panel closes.
    void prepareWebView();

    // The window size for an image of the given size (points), given the main screen's visible size: within
    // 80 % of it (1024 × 640 without a screen), at most 1200 × 900, 100 points taller than the image for the
    // toolbar and information bar, at least 300 × 200.
    static QSizeF imageWindowSize(const QSizeF &image, const std::optional<QSizeF> &mainVisible);
    // The image information bar's second line: extension, size and pixel dimensions joined by " · ".
    static QString imageMetaLine(const MediaInfo &info);
    // The page that shows an image the decoder refused, letting the web view try.
    static QString imageFallbackPage(const QUrl &url);

    // Zoom and find (also driven by keys, pinches and Ctrl+wheel).
    void zoomIn();
    void zoomOut();
    void resetZoom();
    void pinch(double magnification);
    void findTapped();
    void locateTapped();
    void saveTapped();
    void addressBarSubmitted();
    void gitDiffTapped();

    const DocumentActions &actions() const { return m_actions; }
    Kind kind() const { return m_kind; }
    std::optional<QUrl> currentURL() const { return m_currentURL; }
    double zoomLevel() const { return m_zoomLevel; }
    bool isDirty() const { return m_isDirty; }
    std::optional<GitDiffService::Context> currentGitContext() const { return m_currentGitContext; }
    QList<GitDiffWindow *> gitDiffWindows() const;

    // The panel's parts, for its hosts and tests. The web view is made on first use (nothing before), or ahead of it
    // by prepareWebView().
    QWebEngineView *webView() const { return m_webView; }
    CodeTextView *textView() const { return m_textView; }
    ImageFillView *imageView() const { return m_imageView; }
    PdfPageView *pdfView() const { return m_pdfView; }
    WebFindBar *findBar() const { return m_findBar; }
    QWidget *toolbar() const { return m_toolbar; }
    QWidget *imageInfoBar() const { return m_imageInfoBar; }
    QLabel *filenameLabel() const { return m_filenameLabel; }
    QLabel *modifiedLabel() const { return m_modifiedLabel; }
    QLabel *imageInfoNameLabel() const { return m_imageInfoNameLabel; }
    QLabel *imageInfoMetaLabel() const { return m_imageInfoMetaLabel; }
    QLineEdit *addressBar() const { return m_addressBar; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *gitDiffButton() const { return m_gitDiffButton; }
    QToolButton *findButton() const { return m_findButton; }
    QToolButton *locateButton() const { return m_locateButton; }
    QWidget *loadingOverlay() const { return m_loadingOverlay; }
    FocusSweepLoadingView *loadingIndicator() const { return m_loadingIndicator; }
    LoadFailedAnimationView *loadFailedView() const { return m_loadFailedView; }
    // The line under the toolbar that says a text is shown only in part; hidden otherwise.
    QLabel *noticeLabel() const { return m_noticeLabel; }

    static constexpr QSize initialSize{652, 962};
    static constexpr int toolbarHeight = 52;
    static constexpr int imageInfoBarHeight = 56;
    static constexpr int noticeHeight = 28;
    // How far in from the edges a press resizes the frameless window.
    static constexpr int resizeGrip = 6;
    static constexpr int webLoadTimeoutMs = 60000;
    // How long a closed panel keeps its web view (and the view's renderer process) for the next page.
    static constexpr double webViewKeptSeconds = 20;
    // The loading indicator's time between frames once the panel holds its web view (see FocusSweepLoadingView).
    static constexpr int composedWindowFrameMs = 100;
    static QSize sizeFor(Kind kind);

Q_SIGNALS:
    // What the item's load ended with: the image, page, text or PDF is shown (true) or the failure mark (false).
    void contentLoaded(bool ok);
    // A text document has been put into the code view.
    void textShown();
    // A git availability check ended (the button shows exactly when a context was found).
    void gitCheckFinished();
    // A save ended; `error` is empty on success.
    void saveFinished(const QString &error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    explicit ContentPanel(DocumentActions actions);

    ContentChrome::UnsavedEdits unsavedEdits();
    // Saves the edited text; `done` learns whether the file was written (not when the user keeps another program's
    // version of it).
    void save(std::function<void(bool saved)> done);

    void buildLayout();
    void layoutToolbarButtons();
    void refreshSaveButton();
    void showFileIdentity(const QUrl &url);
    void showAddressBarIdentity(const QUrl &url);
    void updateImageInfoBar(const MediaInfo &info);
    void placeWindow(const QSize &size);
    void showOnly(QWidget *content);
    QWebEngineView *ensureWebView();
    // Whether a page or PDF that finished loading is the current item's: not an earlier item's (stopped or late),
    // nor one that is no item's (the page made ahead of the first item, a page let go).
    bool isCurrentItemsLoad() const;
    PdfPageView *ensurePdfView();
    void loadWebURL(const QUrl &url);
    void loadImage(const QUrl &url);
    void applyLoadedImage(const std::optional<QImage> &image, const QUrl &url);
    void renderMarkdown(const QUrl &url);
    void loadEditableText(const QUrl &url);
    void showLoading();
    void hideLoading();
    void showLoadFailed();
    // A quiet notice only says the text is shown without colours.
    void showNotice(const QString &text, bool quiet = false);
    bool startUserMoveOrResize(QObject *watched, QMouseEvent *event);
    void applyZoom();
    void updateAppearance();
    void releasePage();
    // What a page of the item loaded as `sequence` calls when its first screen is painted: the cover comes off.
    std::function<void()> paintedCallback(quint64 sequence);
    bool handleKey(QKeyEvent *event, bool shortcutOverride);
    void resetGitDiffAvailability();
    void refreshGitDiffAvailability(const QUrl &url);
    void publishPage(WebPageScheme::Page html);
    // Withdraws the page shown before (or one still reserved for an earlier item) and keeps `page` as the panel's.
    void replacePublishedPage(const QUrl &page);

    DocumentActions m_actions;
    QWebEngineView *m_webView = nullptr;
    CodeTextView *m_textView = nullptr;
    ImageFillView *m_imageView = nullptr;
    PdfPageView *m_pdfView = nullptr;
    QWidget *m_toolbar = nullptr;
    QWidget *m_toolbarLine = nullptr;
    QLabel *m_filenameLabel = nullptr;
    QPushButton *m_saveButton = nullptr;
    QToolButton *m_findButton = nullptr;
    QPushButton *m_gitDiffButton = nullptr;
    QToolButton *m_locateButton = nullptr;
    QLabel *m_modifiedLabel = nullptr;
    QLineEdit *m_addressBar = nullptr;
    WebFindBar *m_findBar = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_shown = nullptr;
    QWidget *m_loadingOverlay = nullptr;
    FocusSweepLoadingView *m_loadingIndicator = nullptr;
    LoadFailedAnimationView *m_loadFailedView = nullptr;
    QWidget *m_imageInfoBar = nullptr;
    QWidget *m_imageInfoLine = nullptr;
    QLabel *m_imageInfoNameLabel = nullptr;
    QLabel *m_imageInfoMetaLabel = nullptr;
    QLabel *m_noticeLabel = nullptr;

    Kind m_kind = Kind::webpage;
    std::optional<QUrl> m_currentURL;
    quint64 m_loadSequence = 0;
    // Since the item's load began, for the log.
    QElapsedTimer m_loadClock;
    std::optional<GitDiffService::Context> m_currentGitContext;
    QUuid m_gitDiffLookupID = QUuid::createUuid();
    std::vector<QPointer<GitDiffWindow>> m_gitDiffWindows;
    bool m_isDirty = false;
    bool m_textWritable = false;
    bool m_settingText = false;
    bool m_hasBeenManuallyMoved = false;
    bool m_placing = false;
    QPoint m_placedPosition;
    quint64 m_webLoadSequence = 0;
    // The item whose page has been shown; a later failed navigation inside it changes nothing.
    quint64 m_webShownSequence = 0;
    // The web view shows the page that lets it try an image the decoder refused.
    bool m_showingImageFallback = false;
    double m_zoomLevel = 1.0;
    QUrl m_publishedPage;
    Dispatch::DelayedCall m_savedTitleReset;
    // Lets the web view (and so its renderer process) go once the panel has stayed closed this long.
    Dispatch::DelayedCall m_webViewRelease;
    // The text file as it was loaded or last saved, only for a text read whole from a local file: Save writes the
    // edits back into its bytes, and asks before writing over a change made elsewhere.
    std::optional<LoadedText> m_loaded;
    std::shared_ptr<ImageLoader> m_imageLoader;
};
