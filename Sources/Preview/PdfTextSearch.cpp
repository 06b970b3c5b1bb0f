#include "Preview/PdfTextSearch.h"

#include "Core/Logger.h"
#include "Platform/Dispatch.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfSearchModel>
#include <QPdfSelection>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace {

// The worker's own document over the bytes it was handed: made, searched and closed on the worker, never shared
// with the view's document. The document goes first, then the buffer it reads, then the bytes.
struct WorkerDocument {
    explicit WorkerDocument(const QByteArray &source)
        : bytes(source)
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // From a buffer holding every byte the document is ready (or failed) when load() returns.
        document.load(&buffer);
    }
    bool isReady() const { return document.status() == QPdfDocument::Status::Ready; }

    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument document;
};

// The library may give a rectangle per character of a match: those on one line become one, so a match is marked as
// one piece per line.
QList<QRectF> joinedByLine(const QList<QRectF> &rects)
{
    QList<QRectF> lines;
    for (const QRectF &rect : rects) {
        if (!lines.isEmpty()) {
            QRectF &last = lines.last();
            const qreal shared = std::min(last.bottom(), rect.bottom()) - std::max(last.top(), rect.top());
            if (shared > 0.5 * std::min(last.height(), rect.height())) {
                last = last.united(rect);
                continue;
            }
        }
        lines.append(rect);
    }
    return lines;
}

// Between two pages a worker gives way: the library runs one call at a time under one lock, which the view's
// layout and its page renderer need too, and a view laying itself out holds the workers until it is done.
bool giveWay(const std::atomic_bool &cancelled, const std::atomic_int &held)
{
    QThread::yieldCurrentThread();
    while (held.load() > 0 && !cancelled.load())
        QThread::msleep(2);
    return !cancelled.load();
}

} // namespace

PdfTextSearch::Hold::Hold(std::shared_ptr<std::atomic_int> held)
    : m_held(std::move(held))
{
    ++*m_held;
}

PdfTextSearch::Hold::~Hold()
{
    --*m_held;
}

PdfTextSearch::PdfTextSearch(QObject *parent)
    : QObject(parent)
{
}

PdfTextSearch::~PdfTextSearch()
{
    // A worker still on a page stops at its end; what it would report is dropped with this object.
    cancel(m_searchCancel);
    cancel(m_layerCancel);
}

void PdfTextSearch::cancel(CancelFlag &flag)
{
    if (flag)
        *flag = true;
    flag.reset();
}

PdfTextSearch::Hold PdfTextSearch::holdWorkers() const
{
    return Hold(m_held);
}

void PdfTextSearch::setDocument(const QByteArray &bytes)
{
    cancel(m_layerCancel);
    ++m_layerGeneration;
    m_bytes = bytes;
    m_textLayer = TextLayer::unknown;
    clear();
}

void PdfTextSearch::clear()
{
    cancel(m_searchCancel);
    ++m_searchGeneration;
    const bool had = !m_matches.isEmpty() || m_searching || !m_query.isEmpty();
    m_query.clear();
    m_matches.clear();
    m_current = -1;
    m_searching = false;
    m_stepPending = false;
    if (had)
        Q_EMIT changed();
}

// Qt 6.4's getAllText() never closes the page it opens (a few kilobytes a page stay allocated until the program
// ends), so the text layer is asked for only once a search found nothing, once per document, and only until a page
// with text turns up.
void PdfTextSearch::checkTextLayer()
{
    if (m_bytes.isEmpty() || m_textLayer != TextLayer::unknown || m_layerCancel)
        return;
    m_layerCancel = std::make_shared<std::atomic_bool>(false);
    const quint64 generation = m_layerGeneration;
    QPointer<PdfTextSearch> self(this);
    Dispatch::background([self, generation, bytes = m_bytes, cancelled = m_layerCancel, held = m_held] {
        WorkerDocument source(bytes);
        TextLayer layer = TextLayer::absent;
        for (int page = 0; source.isReady() && page < source.document.pageCount(); ++page) {
            if (!giveWay(*cancelled, *held))
                return;
            if (!source.document.getAllText(page).text().trimmed().isEmpty()) {
                layer = TextLayer::present;
                break;
            }
        }
        Dispatch::main([self, generation, layer] {
            if (self && self->m_layerGeneration == generation)
                self->learnTextLayer(layer);
        });
    });
}

void PdfTextSearch::find(const QString &query)
{
    clear();
    if (query.isEmpty() || m_bytes.isEmpty())
        return;
    m_query = query;
    if (m_textLayer == TextLayer::absent) {
        Q_EMIT changed();
        return;
    }
    m_searching = true;
    m_searchCancel = std::make_shared<std::atomic_bool>(false);
    const quint64 generation = m_searchGeneration;
    QPointer<PdfTextSearch> self(this);
    Dispatch::background([self, generation, query, bytes = m_bytes, cancelled = m_searchCancel, held = m_held] {
        WorkerDocument source(bytes);
        if (source.isReady()) {
            // Only its per-page search is used: asked page by page here, its own timer (which would search a page
            // per tick on this thread's event loop, which never runs) never fires.
            QPdfSearchModel model;
            model.setDocument(&source.document);
            model.setSearchString(query);
            for (int page = 0; page < source.document.pageCount(); ++page) {
                if (!giveWay(*cancelled, *held))
                    return;
                QList<Match> found;
                for (const QPdfLink &link : model.resultsOnPage(page)) {
                    if (!link.rectangles().isEmpty())
                        found.append(Match{page, joinedByLine(link.rectangles())});
                }
                if (found.isEmpty())
                    continue;
                Dispatch::main([self, generation, found] {
                    if (self && self->m_searchGeneration == generation)
                        self->addMatches(found);
                });
            }
        } else {
            Logger::error(QStringLiteral("PdfTextSearch: the document could not be opened again to search it"));
        }
        Dispatch::main([self, generation] {
            if (self && self->m_searchGeneration == generation)
                self->finishSearch();
        });
    });
    Q_EMIT changed();
}

void PdfTextSearch::addMatches(const QList<Match> &found)
{
    const int before = matchCount();
    m_matches.append(found);
    // A match is text: the document has some, whatever the check of its text layer says later.
    if (m_textLayer != TextLayer::present)
        learnTextLayer(TextLayer::present);
    if (m_current < 0) {
        setCurrent(0);
    } else if (m_stepPending) {
        m_stepPending = false;
        setCurrent(before);
    }
    Q_EMIT changed();
}

void PdfTextSearch::finishSearch()
{
    m_searching = false;
    m_searchCancel.reset();
    // Nothing found: whether that is because the document has no text is learned now, before anything says so.
    if (m_matches.isEmpty())
        checkTextLayer();
    if (m_stepPending) {
        m_stepPending = false;
        setCurrent(0);
    }
    Q_EMIT changed();
}

void PdfTextSearch::learnTextLayer(TextLayer layer)
{
    cancel(m_layerCancel);
    ++m_layerGeneration;
    m_textLayer = layer;
    Q_EMIT changed();
}

void PdfTextSearch::next()
{
    if (m_matches.isEmpty())
        return;
    if (m_current + 1 < matchCount()) {
        setCurrent(m_current + 1);
    } else if (m_searching) {
        m_stepPending = true;
        return;
    } else {
        setCurrent(0);
    }
    Q_EMIT changed();
}

void PdfTextSearch::previous()
{
    if (m_matches.isEmpty())
        return;
    m_stepPending = false;
    if (m_current > 0)
        setCurrent(m_current - 1);
    else if (!m_searching)
        setCurrent(matchCount() - 1);
    else
        return;
    Q_EMIT changed();
}

void PdfTextSearch::setCurrent(int index)
{
    m_current = index;
    Q_EMIT currentChanged();
}
