#include "Preview/PdfPageView.h"

#include "Core/LanguageService.h"
#include "Media/NetworkSession.h"
#include "Platform/Dispatch.h"
#include "Preview/ContentPages.h"
#include "UI/ChildConnections.h"
#include "UI/PanelStyle.h"

#include <QBuffer>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

PdfPageView::PdfPageView(QWidget *parent)
    : QWidget(parent)
    , m_document(new QPdfDocument(this))
    , m_view(new QPdfView(this))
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

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    layout->addWidget(m_failureLabel);

    connect(m_document, &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
        if (m_state != State::loading)
            return;
        if (status == QPdfDocument::Status::Ready) {
            m_state = State::ready;
            m_view->show();
            m_failureLabel->hide();
            applyZoom();
            Q_EMIT loadFinished(true);
        } else if (status == QPdfDocument::Status::Error) {
            showFailure(ContentPages::failedToLoadText(LanguageService::tr("The file is not a readable PDF."), m_url));
        }
    });
}

PdfPageView::~PdfPageView()
{
    // The document is a child and goes after this destructor: its close() on the way reports a status change, which
    // must not reach the handler above once this view's members are gone.
    endConnectionsFromChildren(this);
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
    if (m_state != State::ready || m_document->pageCount() <= 0)
        return 1.0;
    qreal widest = 0;
    for (int page = 0; page < m_document->pageCount(); ++page)
        widest = std::max(widest, m_document->pagePointSize(page).width());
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
    m_view->setZoomFactor(m_zoomLevel * fittingFactor());
}

void PdfPageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyZoom();
}

void PdfPageView::load(const QUrl &url)
{
    const quint64 sequence = ++m_sequence;
    m_url = url;
    m_state = State::loading;
    m_failureText.clear();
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
    if (m_state == State::loading && m_document->status() == QPdfDocument::Status::Ready) {
        m_state = State::ready;
        m_view->show();
        m_failureLabel->hide();
        applyZoom();
        Q_EMIT loadFinished(true);
    } else if (m_state == State::loading && m_document->status() == QPdfDocument::Status::Error) {
        showFailure(ContentPages::failedToLoadText(LanguageService::tr("The file is not a readable PDF."), m_url));
    }
}

void PdfPageView::showFailure(const QString &text)
{
    m_state = State::failed;
    m_failureText = text;
    m_document->close();
    m_failureLabel->setText(text);
    m_view->hide();
    m_failureLabel->show();
    Q_EMIT loadFinished(false);
}
