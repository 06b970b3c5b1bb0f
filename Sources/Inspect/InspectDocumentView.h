#pragma once

#include "Media/MediaInfo.h"
#include "Preview/DocumentActions.h"
#include "Web/WebPageScheme.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

class CodeHeaderLine;
class CodeTextView;
class MediaDropCanvasView;
class PdfPageView;
class QKeyEvent;
class QLabel;
class QWebEngineView;
class WebFindBar;

// Where the inspector shows a document item: markdown as our generated pages and web pages in one web view, texts and
// code in a read-only code view (coloured as the content panel colours them, in the colouring helper, within its
// bounds), PDFs in a page view, each made on first use. Drags over any of them go on to the window's drop target; a
// link clicked in a page goes where the program's other document windows send it (`documents`). A PDF and a page
// have the page find bar (over the view's top; a text has the code view's own), which closes when another item
// loads.
class InspectDocumentView : public QWidget {
    Q_OBJECT
public:
    InspectDocumentView(DocumentActions documents, MediaDropCanvasView *dropTarget, QWidget *parent = nullptr);
    ~InspectDocumentView() override;

    // Starts loading the item; a text that arrives after a newer load started is dropped.
    void load(const MediaInfo &item);
    QWebEngineView *webView() const { return m_webView; }
    PdfPageView *pdfView() const { return m_pdfView; }
    CodeTextView *textView() const { return m_textView; }
    CodeHeaderLine *codeHeader() const { return m_codeHeader; }
    WebFindBar *findBar() const { return m_findBar; }

    // Ctrl+F opens the find bar over a PDF or a page; Ctrl+G and Shift+Ctrl+G step through its matches while it is
    // open. Whether the key is one of them; it acts only when this is no shortcut override.
    bool handleFindKey(const QKeyEvent *event, bool shortcutOverride);

Q_SIGNALS:
    // The last load ended; `ok` false when it failed.
    void loadFinished(bool ok);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // A quiet notice only says the text is shown without colours.
    void showNotice(const QString &text, bool quiet = false);
    void layoutViews();
    QWebEngineView *ensureWebView();
    PdfPageView *ensurePdfView();
    CodeTextView *ensureTextView();
    void loadText(const QUrl &url);
    // Ends the text view's colouring and lets its text go, when the view shows something else.
    void releaseText();
    void showPage(WebPageScheme::Page html);
    void forwardDrops();
    void showFindBar();

    const DocumentActions m_documents;
    QPointer<MediaDropCanvasView> m_dropTarget;
    QWebEngineView *m_webView = nullptr;
    PdfPageView *m_pdfView = nullptr;
    CodeHeaderLine *m_codeHeader = nullptr;
    CodeTextView *m_textView = nullptr;
    WebFindBar *m_findBar = nullptr;
    QLabel *m_noticeLabel = nullptr;
    QPointer<QWidget> m_forwardedProxy;
    QUuid m_generation = QUuid::createUuid();
    QUrl m_publishedPage;
};
