#include "Inspect/InspectDocumentView.h"

#include "Preview/CodeHeaderLine.h"
#include "Preview/ContentChrome.h"
#include "Preview/ContentPages.h"
#include "Preview/LoadedText.h"
#include "Preview/PdfPageView.h"
#include "Preview/WebFindBar.h"
#include "UI/ChildConnections.h"
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/MediaDropCanvasView.h"
#include "UI/PanelStyle.h"
#include "Web/WebPageScheme.h"
#include "Web/WebViewFactory.h"

#include <QKeyEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPdfView>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

InspectDocumentView::InspectDocumentView(DocumentActions documents, MediaDropCanvasView *dropTarget,
                                         QWidget *parent)
    : QWidget(parent)
    , m_documents(std::move(documents))
    , m_dropTarget(dropTarget)
{
}

InspectDocumentView::~InspectDocumentView()
{
    endConnectionsFromChildren(this);
    if (!m_publishedPage.isEmpty())
        WebPageScheme::withdraw(m_publishedPage);
}

QWebEngineView *InspectDocumentView::ensureWebView()
{
    if (!m_webView) {
        m_webView = WebViewFactory::makeView(WebViewFactory::PageKind::generated, this);
        // Before its first page, so every page it shows can be searched.
        WebFindBar::install(m_webView->page());
        QPointer<QWidget> view(m_webView);
        WebViewFactory::setLinkOpener(m_webView->page(), m_documents.openLink,
                                      [documents = m_documents, view](const QString &path) {
                                          documents.openLocalFile(path, view);
                                      });
        layoutViews();
        connect(m_webView, &QWebEngineView::loadFinished, this, [this](bool ok) {
            forwardDrops();
            Q_EMIT loadFinished(ok);
        });
        connect(m_webView, &QWebEngineView::loadStarted, this, &InspectDocumentView::forwardDrops);
    }
    return m_webView;
}

PdfPageView *InspectDocumentView::ensurePdfView()
{
    if (!m_pdfView) {
        m_pdfView = new PdfPageView(this);
        m_pdfView->setGeometry(rect());
        connect(m_pdfView, &PdfPageView::loadFinished, this, &InspectDocumentView::loadFinished);
        if (m_dropTarget)
            MediaDropCanvasView::forwardDrops(m_pdfView, m_dropTarget);
    }
    return m_pdfView;
}

CodeTextView *InspectDocumentView::ensureTextView()
{
    if (!m_textView) {
        m_codeHeader = new CodeHeaderLine(this);
        m_textView = PanelStyle::makeCodeTextView(this);
        m_textView->setReadOnly(true);
        layoutViews();
        if (m_dropTarget)
            MediaDropCanvasView::forwardDrops(m_textView->viewport(), m_dropTarget);
    }
    return m_textView;
}

void InspectDocumentView::releaseText()
{
    if (!m_textView || m_textView->document()->isEmpty())
        return;
    m_textView->highlighter()->stopColouring();
    m_textView->showText(QString());
}

// A text or code file shows as the content panel shows it: in the code view, coloured by its language in the
// colouring helper (never in the page's renderer, where a hostile text could hold the view for minutes), plain at
// once and whatever its length; read-only, as the inspector has no Save.
void InspectDocumentView::loadText(const QUrl &url)
{
    const QUuid generation = m_generation;
    ContentChrome::fetchText(url, this, [this, generation, url](const TextContent &content,
                                                              std::shared_ptr<CodeTextView::Pieces> pieces) {
        if (generation != m_generation || !m_textView)
            return;
        const std::optional<QString> language = ContentPages::hljsLanguage(url);
        ContentChrome::showLoadedText(m_textView, content, url, language, std::move(pieces));
        m_textView->setReadOnly(true);
        // The header names the language by the file's own extension.
        const QString extension = QFileInfo(url.fileName()).suffix();
        m_codeHeader->showHeader(extension.isEmpty() ? std::nullopt : std::optional(extension),
                                 LoadedText::shownText(content.text));
        m_codeHeader->show();
        ContentChrome::followTextNotice(ContentChrome::textNotice(content, m_textView), language, m_textView, this,
                                        [this, generation](const QString &notice, bool quiet) {
                                            if (generation == m_generation)
                                                showNotice(notice, quiet);
                                        });
        Q_EMIT loadFinished(true);
    }, false);
}

void InspectDocumentView::forwardDrops()
{
    // The web view draws and takes input through a child it makes later; that child is the one to forward.
    QWidget *proxy = m_webView ? m_webView->focusProxy() : nullptr;
    if (!proxy || proxy == m_forwardedProxy || !m_dropTarget)
        return;
    MediaDropCanvasView::forwardDrops(proxy, m_dropTarget);
    m_forwardedProxy = proxy;
}

void InspectDocumentView::showPage(WebPageScheme::Page html)
{
    QWebEngineView *view = ensureWebView();
    // Made after this view was shown, the web view needs showing itself.
    view->show();
    if (m_pdfView)
        m_pdfView->hide();
    WebViewFactory::configure(view->page(), WebViewFactory::PageKind::generated);
    const QUrl previous = m_publishedPage;
    m_publishedPage = WebPageScheme::publish(std::move(html), this);
    view->load(m_publishedPage);
    if (!previous.isEmpty())
        WebPageScheme::withdraw(previous);
}

void InspectDocumentView::showNotice(const QString &text, bool quiet)
{
    if (!m_noticeLabel)
        m_noticeLabel = ContentChrome::makeNoticeLabel(this);
    ContentChrome::setNoticeQuiet(m_noticeLabel, quiet);
    m_noticeLabel->setText(text);
    m_noticeLabel->setVisible(!text.isEmpty());
    m_noticeLabel->raise();
    layoutViews();
}

void InspectDocumentView::showFindBar()
{
    const bool pdf = m_pdfView && !m_pdfView->isHidden();
    const bool page = !pdf && m_webView && !m_webView->isHidden();
    if (!pdf && !page)
        return;
    if (!m_findBar) {
        m_findBar = new WebFindBar(this);
        connect(m_findBar, &WebFindBar::closed, this, [this] {
            if (m_pdfView && !m_pdfView->isHidden())
                m_pdfView->pdfView()->setFocus();
            else if (m_webView && !m_webView->isHidden())
                m_webView->setFocus();
        });
        layoutViews();
    }
    m_findBar->setPage(page ? m_webView->page() : nullptr);
    m_findBar->setPdf(pdf ? m_pdfView : nullptr);
    m_findBar->showBar();
}

bool InspectDocumentView::handleFindKey(const QKeyEvent *event, bool shortcutOverride)
{
    if (!(event->modifiers() & Qt::ControlModifier) || !isVisible())
        return false;
    const bool barOpen = m_findBar && !m_findBar->isHidden();
    if (event->key() == Qt::Key_F) {
        const bool searchable = (m_pdfView && !m_pdfView->isHidden()) || (m_webView && !m_webView->isHidden());
        if (!searchable)
            return false;
        if (!shortcutOverride)
            showFindBar();
        return true;
    }
    if (event->key() == Qt::Key_G && barOpen) {
        if (!shortcutOverride)
            (event->modifiers() & Qt::ShiftModifier) ? m_findBar->findPrevious() : m_findBar->findNext();
        return true;
    }
    return false;
}

void InspectDocumentView::load(const MediaInfo &item)
{
    // A find bar searches one document: its query, count and marks go when another item comes.
    if (m_findBar) {
        ContentChrome::closeFindBars(m_findBar, nullptr);
        m_findBar->setPage(nullptr);
        m_findBar->setPdf(nullptr);
    }
    if (m_noticeLabel)
        showNotice({});
    m_generation = QUuid::createUuid();
    const QUuid generation = m_generation;
    const QUrl url = item.url();
    const bool pdf = item.kind() == MediaInfo::Kind::pdf;
    const bool text = item.kind() == MediaInfo::Kind::text;
    if (m_pdfView)
        m_pdfView->setVisible(pdf);
    if (m_webView)
        m_webView->setVisible(!pdf && !text);
    if (m_textView) {
        m_textView->setVisible(text);
        m_codeHeader->setVisible(text);
    }
    if (!text)
        releaseText();
    switch (item.kind()) {
    case MediaInfo::Kind::markdown:
        ContentPages::fetchTextContent(url, this, [this, generation, url](TextContent content) {
            if (generation != m_generation)
                return;
            showNotice(ContentChrome::readNotice(content));
            showPage(ContentPages::markdownPage(content.text, url, content.utf8));
        });
        break;
    case MediaInfo::Kind::text:
        ensureTextView()->show();
        // The header of the text before goes; this one's comes with its text.
        m_codeHeader->hide();
        loadText(url);
        break;
    case MediaInfo::Kind::pdf:
        ensurePdfView()->show();
        m_pdfView->load(url);
        break;
    case MediaInfo::Kind::webPage: {
        // Pages from the web get the web kind's settings and never the page bridge.
        QWebEngineView *view = ensureWebView();
        view->show();
        WebViewFactory::configure(view->page(), WebViewFactory::PageKind::web);
        view->load(url);
        break;
    }
    default:
        break;
    }
}

void InspectDocumentView::resizeEvent(QResizeEvent *)
{
    layoutViews();
}

void InspectDocumentView::hideEvent(QHideEvent *event)
{
    // A text's colouring ends once the view is no longer seen (another item is focused, the window closed): the
    // document is loaded again when it comes back. A minimised window keeps it.
    if (m_textView && !event->spontaneous())
        m_textView->highlighter()->stopColouring();
    // So does a PDF's search, with its bar: the document is loaded again, unsearched, when it comes back.
    if (m_findBar && !m_findBar->isHidden() && !event->spontaneous())
        m_findBar->hideBar();
    QWidget::hideEvent(event);
}

void InspectDocumentView::layoutViews()
{
    // A text's notice stands above the page or the text.
    const int notice = ContentChrome::noticeHeight(m_noticeLabel, width());
    if (m_noticeLabel)
        m_noticeLabel->setGeometry(0, 0, width(), notice);
    const QRect below = rect().adjusted(0, notice, 0, 0);
    if (m_webView)
        m_webView->setGeometry(below);
    if (m_textView) {
        // The code page's header line, above the code.
        m_codeHeader->setGeometry(CodeHeaderLine::stripIn(below));
        m_textView->setGeometry(CodeHeaderLine::codeBelow(below));
    }
    if (m_pdfView)
        m_pdfView->setGeometry(rect());
    if (m_findBar) {
        m_findBar->setGeometry(0, notice, width(), WebFindBar::barHeight);
        m_findBar->raise();
    }
}
