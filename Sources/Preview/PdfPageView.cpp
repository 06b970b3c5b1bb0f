#include "Preview/PdfPageView.h"

#include "Core/LanguageService.h"
#include "Media/NetworkSession.h"
#include "Platform/Dispatch.h"
#include "Preview/ContentPages.h"
#include "Preview/PdfTextSearch.h"
#include "UI/ChildConnections.h"
#include "UI/PanelStyle.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <functional>

namespace {

// The page view with the find's marks painted over the pages it has just drawn. A new size of the view or of its
// viewport (the scroll bars coming and going change it later, on their own) lays every page out again, asking the
// library for each page's size under its one lock: the search's workers are held meanwhile, or the main thread
// would wait for a page of their search at each of those calls.
class MarkedPdfView : public QPdfView {
public:
    MarkedPdfView(QWidget *parent, const PdfTextSearch *search, std::function<void(QPainter &)> paintOver)
        : QPdfView(parent)
        , m_search(search)
        , m_paintOver(std::move(paintOver))
    {
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        const PdfTextSearch::Hold hold = m_search->holdWorkers();
        QPdfView::resizeEvent(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        QPdfView::paintEvent(event);
        QPainter painter(viewport());
        painter.setClipRegion(event->region());
        m_paintOver(painter);
    }

private:
    const PdfTextSearch *m_search;
    std::function<void(QPainter &)> m_paintOver;
};

} // namespace

PdfPageView::PdfPageView(QWidget *parent)
    : QWidget(parent)
    , m_search(new PdfTextSearch(this))
    , m_document(new QPdfDocument(this))
    , m_view(new MarkedPdfView(this, m_search, [this](QPainter &painter) { paintMatches(painter); }))
    , m_failureLabel(new QLabel(this))
{
    m_view->setDocument(m_document);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::Custom);
    m_view->setZoomFactor(m_zoomLevel);
    m_view->setPageSpacing(12);
    m_view->setFrameShape(QFrame::NoFrame);
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Dark, PanelStyle::canvas());
    palette.setColor(QPalette::Window, PanelStyle::canvas());
    palette.setColor(QPalette::Base, PanelStyle::canvas());
    m_view->setPalette(palette);
    m_view->viewport()->setPalette(palette);

    m_failureLabel->setTextFormat(Qt::MarkdownText);
    m_failureLabel->setAlignment(Qt::AlignCenter);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette labelPalette = m_failureLabel->palette();
    labelPalette.setColor(QPalette::WindowText, PanelStyle::textSecondary());
    m_failureLabel->setPalette(labelPalette);
    m_failureLabel->hide();

    connect(m_document, &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
        if (m_state != State::loading)
            return;
        if (status == QPdfDocument::Status::Ready)
            showReady();
        else if (status == QPdfDocument::Status::Error)
            showFailure(ContentPages::failedToLoadText(LanguageService::tr("The file is not a readable PDF."), m_url));
    });
    connect(m_search, &PdfTextSearch::changed, m_view->viewport(), qOverload<>(&QWidget::update));
    connect(m_search, &PdfTextSearch::currentChanged, this, &PdfPageView::revealCurrentMatch);
}

PdfPageView::~PdfPageView()
{
    // The document is a child and goes after this destructor: its close() on the way reports a status change, which
    // must not reach the handler above once this view's members are gone.
    endConnectionsFromChildren(this);
    // The page view reads the search, a child made before it and so deleted before it.
    delete m_view;
    m_view = nullptr;
}

int PdfPageView::pageCount() const
{
    return m_state == State::ready ? m_document->pageCount() : 0;
}

void PdfPageView::setZoomLevel(double level)
{
    m_zoomLevel = level;
    applyZoom();
}

double PdfPageView::fittingFactor() const
{
    if (m_state != State::ready || m_pagePoints.isEmpty())
        return 1.0;
    qreal widest = 0;
    for (const QSizeF &points : m_pagePoints)
        widest = std::max(widest, points.width());
    if (widest <= 0)
        return 1.0;
    // The view draws a page at its size in points times the screen's dots per point times the zoom factor.
    const qreal pixelsPerPoint = m_view->logicalDpiX() / 72.0;
    const QMargins margins = m_view->documentMargins();
    int available = m_view->viewport()->width() - margins.left() - margins.right();
    // Room for the vertical bar that a fitted document of more than a screen brings, so no sideways bar follows.
    if (!m_view->verticalScrollBar()->isVisible())
        available -= m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
    return available > 0 ? available / (widest * pixelsPerPoint) : 1.0;
}

void PdfPageView::applyZoom()
{
    const PdfTextSearch::Hold hold = m_search->holdWorkers();
    m_view->setZoomFactor(m_zoomLevel * fittingFactor());
}

void PdfPageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    m_failureLabel->setGeometry(rect());
    applyZoom();
}

void PdfPageView::load(const QUrl &url)
{
    const quint64 sequence = ++m_sequence;
    m_url = url;
    m_state = State::loading;
    m_failureText.clear();
    // The matches and the search go with the document they were found in.
    m_search->setDocument({});
    m_pagePoints.clear();
    m_document->close();
    Q_EMIT loadStarted();
    QPointer<PdfPageView> self(this);
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        Dispatch::background([self, sequence, path] {
            const std::optional<QByteArray> bytes = ContentPages::readRegularFile(path, sizeLimit);
            Dispatch::main([self, sequence, bytes, path] {
                if (!self || sequence != self->m_sequence)
                    return;
                if (!bytes || bytes->size() > sizeLimit)
                    self->showFailure(ContentPages::couldNotReadText(path));
                else
                    self->showBytes(sequence, *bytes);
            });
        });
        return;
    }
    static NetworkSession session(remoteTimeoutMs, 10 * remoteTimeoutMs);
    NetworkSession::Request request;
    request.url = url;
    request.maxBytes = sizeLimit;
    session.get(request, [self, sequence, url](NetworkSession::Response response) {
        Dispatch::main([self, sequence, url, response = std::move(response)] {
            if (!self || sequence != self->m_sequence)
                return;
            if (!response.errorText.isEmpty())
                self->showFailure(ContentPages::failedToLoadText(response.errorText, url));
            else if (!response.isSuccess())
                self->showFailure(ContentPages::failedToLoadText(QStringLiteral("HTTP %1").arg(response.status), url));
            else
                self->showBytes(sequence, response.data);
        });
    });
}

void PdfPageView::showBytes(quint64 sequence, const QByteArray &bytes)
{
    Q_UNUSED(sequence);
    delete m_buffer;
    m_buffer = new QBuffer(this);
    m_buffer->setData(bytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_document->load(m_buffer);
    // A small document may be ready before load() returns.
    if (m_state == State::loading && m_document->status() == QPdfDocument::Status::Ready)
        showReady();
    else if (m_state == State::loading && m_document->status() == QPdfDocument::Status::Error)
        showFailure(ContentPages::failedToLoadText(LanguageService::tr("The file is not a readable PDF."), m_url));
}

void PdfPageView::showReady()
{
    m_state = State::ready;
    m_pagePoints.clear();
    m_pageRectsWidth = -1;
    for (int page = 0; page < m_document->pageCount(); ++page)
        m_pagePoints.append(m_document->pagePointSize(page));
    // The search opens a document of its own over the same bytes, shared, never copied.
    m_search->setDocument(m_buffer ? m_buffer->data() : QByteArray());
    m_view->show();
    m_failureLabel->hide();
    applyZoom();
    Q_EMIT loadFinished(true);
}

void PdfPageView::showFailure(const QString &text)
{
    m_state = State::failed;
    m_failureText = text;
    m_search->setDocument({});
    m_pagePoints.clear();
    m_document->close();
    m_failureLabel->setText(text);
    m_view->hide();
    m_failureLabel->show();
    Q_EMIT loadFinished(false);
}

QColor PdfPageView::matchColor()
{
    return QColor(0xcd, 0xa8, 0x73, 120);
}

QColor PdfPageView::currentMatchColor()
{
    return QColor(0xff, 0x9f, 0x1a, 150);
}

const QList<QRect> &PdfPageView::pageRects() const
{
    const qreal zoom = m_view->zoomFactor();
    const int viewportWidth = m_view->viewport()->width();
    if (m_pageRects.size() == m_pagePoints.size() && zoom == m_pageRectsZoom && viewportWidth == m_pageRectsWidth)
        return m_pageRects;
    // As the page view lays its pages out: each page its size in points times the primary screen's dots per point
    // times the zoom, rounded; one below another with the spacing between them, inside the document's margins,
    // each centred in the wider of the widest page and the viewport.
    const qreal pixelsPerPoint = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0;
    const QMargins margins = m_view->documentMargins();
    QList<QSize> sizes;
    int widest = 0;
    for (const QSizeF &points : m_pagePoints) {
        sizes.append((points * pixelsPerPoint * zoom).toSize());
        widest = std::max(widest, sizes.last().width());
    }
    const int totalWidth = widest + margins.left() + margins.right();
    m_pageRects.clear();
    int y = margins.top();
    for (const QSize &size : sizes) {
        m_pageRects.append(QRect(QPoint((std::max(totalWidth, viewportWidth) - size.width()) / 2, y), size));
        y += size.height() + m_view->pageSpacing();
    }
    m_pageRectsZoom = zoom;
    m_pageRectsWidth = viewportWidth;
    return m_pageRects;
}

// A match in the scrolled document's pixels: its page's place, and its rectangles scaled from the page's points.
QRect PdfPageView::matchRect(int index) const
{
    const QList<PdfTextSearch::Match> &matches = m_search->matches();
    const QList<QRect> &pages = pageRects();
    if (index < 0 || index >= matches.size() || matches[index].page >= pages.size())
        return {};
    const PdfTextSearch::Match &match = matches[index];
    const QRect page = pages[match.page];
    const QSizeF points = m_pagePoints[match.page];
    if (points.isEmpty())
        return {};
    const qreal sx = page.width() / points.width();
    const qreal sy = page.height() / points.height();
    QRectF united;
    for (const QRectF &rect : match.rects)
        united |= QRectF(page.left() + rect.left() * sx, page.top() + rect.top() * sy, rect.width() * sx,
                         rect.height() * sy);
    return united.toAlignedRect();
}

QRect PdfPageView::currentMatchRect() const
{
    const QRect rect = matchRect(m_search->current());
    if (rect.isEmpty())
        return {};
    return rect.translated(-m_view->horizontalScrollBar()->value(), -m_view->verticalScrollBar()->value());
}

void PdfPageView::paintMatches(QPainter &painter) const
{
    const QList<PdfTextSearch::Match> &matches = m_search->matches();
    if (matches.isEmpty() || m_state != State::ready)
        return;
    const QList<QRect> &pages = pageRects();
    const QPoint offset(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
    const QRect visible(offset, m_view->viewport()->size());
    painter.translate(-offset);
    painter.setRenderHint(QPainter::Antialiasing);
    // The matches come page after page: only those on the pages in sight are drawn.
    const auto firstPage = std::partition_point(pages.begin(), pages.end(),
                                                [&](const QRect &page) { return page.bottom() < visible.top(); });
    const int from = int(firstPage - pages.begin());
    auto match = std::partition_point(matches.begin(), matches.end(),
                                      [&](const PdfTextSearch::Match &m) { return m.page < from; });
    for (; match != matches.end() && match->page < pages.size() && pages[match->page].top() <= visible.bottom();
         ++match) {
        const int index = int(match - matches.begin());
        const QRect page = pages[match->page];
        const QSizeF points = m_pagePoints[match->page];
        if (points.isEmpty())
            continue;
        const qreal sx = page.width() / points.width();
        const qreal sy = page.height() / points.height();
        const bool current = index == m_search->current();
        painter.setPen(current ? QPen(QColor(0xd9, 0x73, 0x00), 1.5) : Qt::NoPen);
        painter.setBrush(current ? currentMatchColor() : matchColor());
        for (const QRectF &rect : match->rects) {
            const QRectF shown(page.left() + rect.left() * sx, page.top() + rect.top() * sy, rect.width() * sx,
                               rect.height() * sy);
            painter.drawRoundedRect(shown.adjusted(-1, -1, 1, 1), 2, 2);
        }
    }
}

void PdfPageView::revealCurrentMatch()
{
    const QRect target = matchRect(m_search->current());
    if (!target.isEmpty()) {
        QScrollBar *vertical = m_view->verticalScrollBar();
        QScrollBar *horizontal = m_view->horizontalScrollBar();
        const QSize viewport = m_view->viewport()->size();
        const QRect visible(QPoint(horizontal->value(), vertical->value()), viewport);
        // A match out of sight comes to the middle of the view; one in sight stays where it is.
        if (target.top() < visible.top() || target.bottom() > visible.bottom())
            vertical->setValue(target.center().y() - viewport.height() / 2);
        if (target.left() < visible.left() || target.right() > visible.right())
            horizontal->setValue(target.center().x() - viewport.width() / 2);
    }
    m_view->viewport()->update();
}
