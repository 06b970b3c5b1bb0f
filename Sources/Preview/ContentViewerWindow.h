#pragma once

#include "Platform/Dispatch.h"
#include "Preview/ContentChrome.h"
#include "Preview/ContentPages.h"
#include "Preview/DocumentActions.h"
#include "UI/CodeHighlighter.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class CodeTextView;
class FocusSweepLoadingView;
class MediaInfo;
class PdfPageView;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWebEngineView;
class WebFindBar;

// The standalone viewer of one document: a markdown file rendered as a page, a text or code file in the editable,
// coloured code view that saves back to its file, a PDF, or a web page with an editable address bar. Every opening
// makes a new window (open()); it deletes itself when closed. A dark toolbar shows the name and the folder and
// date (or the address), Find, Reveal and Save; Escape closes; Ctrl+wheel, pinches and Ctrl+= / Ctrl+- / Ctrl+0
// zoom. WebEngine is started only when a document needs a web view. Main thread.
class ContentViewerWindow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { webpage, markdown, text, pdf };
    enum class ResizeZone { none, corner, leftRightEdge, topBottomEdge };

    explicit ContentViewerWindow(DocumentActions actions);
    ~ContentViewerWindow() override;

    // A new window for the item's kind (markdown, text, pdf, web page), shown and activated; nothing for others.
    static ContentViewerWindow *open(const MediaInfo &info, DocumentActions actions);

    const DocumentActions &actions() const { return m_actions; }

    void loadMarkdown(const QUrl &url);
    void loadText(const QUrl &url);
    void loadPDF(const QUrl &url);
    void loadWebPage(const QUrl &url);

    void findTapped();
    void locateTapped();
    void saveTapped();
    void addressBarSubmitted();
    void zoomIn();
    void zoomOut();
    void resetZoom();
    void pinch(double magnification);

    Kind kind() const { return m_kind; }
    std::optional<QUrl> currentURL() const { return m_currentURL; }
    double zoomLevel() const { return m_zoomLevel; }
    bool isDirty() const { return m_isDirty; }
    // Edits of a local text not yet saved: closing the window (Escape, the close button, quitting) asks about them
    // first (Save / Don't Save / Cancel).
    bool hasUnsavedEdits() const;

    // The window's parts, for its hosts and tests.
    QWebEngineView *webView() const { return m_webView; }
    CodeTextView *textView() const { return m_textView; }
    PdfPageView *pdfView() const { return m_pdfView; }
    WebFindBar *findBar() const { return m_findBar; }
    FocusSweepLoadingView *loadingIndicator() const { return m_loadingIndicator; }
    QWidget *toolbar() const { return m_toolbar; }
    QLabel *filenameLabel() const { return m_filenameLabel; }
    QLabel *modifiedLabel() const { return m_modifiedLabel; }
    QLineEdit *addressBar() const { return m_addressBar; }
    // The line under the toolbar that says a text is shown cut; hidden otherwise.
    QLabel *noticeLabel() const { return m_noticeLabel; }
    QPushButton *saveButton() const { return m_saveButton; }
    QToolButton *findButton() const { return m_findButton; }
    QToolButton *locateButton() const { return m_locateButton; }

    static QSize sizeFor(Kind kind);
    static constexpr QSize initialSize{652, 962};
    static constexpr int toolbarHeight = 52;
    // Past this many bytes of UTF-8 a text is shown plain (colouring it on every zoom step would stall).
    static constexpr int textColouringLimit = int(CodeHighlighter::colouredTextLimit);
    static constexpr int webLoadTimeoutMs = 60000;
    // The resize zone under a point of a window of the given size: 8 points along each edge.
    static ResizeZone resizeZone(const QPointF &point, const QSizeF &size);

Q_SIGNALS:
    // A text document has been put into the code view.
    void textShown();
    // The web view finished a page (ok or not), or the PDF view a document.
    void contentLoaded(bool ok);
    // A save ended; `error` is empty on success.
    void saveFinished(const QString &error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    ContentChrome::UnsavedEdits unsavedEdits();
    void save(std::function<void(bool saved)> done);
    void buildLayout();
    void layoutContent();
    void layoutToolbarButtons();
    void refreshSaveButton();
    void showFileIdentity(const QUrl &url);
    void applyZoom();
    void beginLoad(Kind kind, const QUrl &url);
    void placeWindow(Kind kind);
    void setFrame(const QRect &frame);
    void showOnly(QWidget *content);
    // A quiet notice only says the text is shown without colours.
    void showNotice(const QString &text, bool quiet = false);
    QWebEngineView *ensureWebView(bool generatedPage);
    void showWebPage(const QUrl &url);
    void startLoadingIndicator();
    void stopLoadingIndicator();
    void updateToolbarAppearance();
    bool handleKey(QKeyEvent *event, bool shortcutOverride);
    // Shows the resize cursor in a resize zone; a left press there starts a resize (true: the press was taken).
    bool updateResizeCursor(const QPoint &globalPosition, bool press);

    DocumentActions m_actions;
    QWebEngineView *m_webView = nullptr;
    CodeTextView *m_textView = nullptr;
    PdfPageView *m_pdfView = nullptr;
    QWidget *m_toolbar = nullptr;
    QWidget *m_toolbarLine = nullptr;
    QLabel *m_filenameLabel = nullptr;
    QPushButton *m_saveButton = nullptr;
    QToolButton *m_findButton = nullptr;
    QToolButton *m_locateButton = nullptr;
    QLabel *m_modifiedLabel = nullptr;
    QLabel *m_noticeLabel = nullptr;
    QLineEdit *m_addressBar = nullptr;
    FocusSweepLoadingView *m_loadingIndicator = nullptr;
    WebFindBar *m_findBar = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_shown = nullptr;

    double m_zoomLevel = 1.0;
    Kind m_kind = Kind::webpage;
    std::optional<QUrl> m_currentURL;
    bool m_isDirty = false;
    bool m_textWritable = false;
    bool m_settingText = false;
    bool m_resizeCursorShown = false;
    quint64 m_loadSequence = 0;
    QUrl m_publishedPage;
    Dispatch::DelayedCall m_savedTitleReset;
    // The text file as it was loaded or last saved, only for a text read whole from a local file: Save writes the
    // edits back into its bytes, and asks before writing over a change made elsewhere.
    std::optional<LoadedText> m_loaded;
};
