#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <atomic>
#include <memory>

// Find in a PDF's own text: Qt's PDF search (QPdfSearchModel, case-insensitive), page after page on
// Dispatch::background over a document of its own made from the same bytes. On the main thread the model searches a
// page per timer tick, and one page dense with matches took 260 ms there (a 300-page document at twice the cores'
// load), besides 30 s for the whole count to come in. Matches arrive a page at a time, so the count grows. Whether
// the document has any text at all (QPdfDocument::getAllText, page after page until one has some) is learned off the
// main thread too, once per document, when a search found nothing: it is known before anything says "0 results". The
// current match moves with next() and previous(). PdfPageView makes one for its document and draws the matches; main
// thread.
class PdfTextSearch : public QObject {
    Q_OBJECT
public:
    enum class TextLayer { unknown, present, absent };
    struct Match {
        int page = 0;
        // In the page's points, y down from the page's top edge.
        QList<QRectF> rects;
    };

    explicit PdfTextSearch(QObject *parent = nullptr);
    ~PdfTextSearch() override;

    // The document searched from now on, as its whole bytes (nothing for none). What was searched before ends and
    // its matches and text layer are forgotten.
    void setDocument(const QByteArray &bytes);
    // Starts learning whether the document has text, unless that is known or being learned. A search that found
    // nothing does it by itself.
    void checkTextLayer();
    // Searches the document for `query`, in place of the search before; an empty query only clears. A document
    // known to have no text is not searched.
    void find(const QString &query);
    // Ends the search and forgets its matches (the text layer stays known).
    void clear();
    // Moves the current match on (after the last: to the first, or to the next one found while the search still
    // runs) or back (before the first: to the last, once the search is over).
    void next();
    void previous();

    // While one lives, the workers wait between pages. The PDF library runs one call at a time under one lock, and
    // laying the view out asks it every page's size: held, the main thread waits for one page's search at most.
    class Hold {
    public:
        explicit Hold(std::shared_ptr<std::atomic_int> held);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        std::shared_ptr<std::atomic_int> m_held;
    };
    [[nodiscard]] Hold holdWorkers() const;

    QString query() const { return m_query; }
    const QList<Match> &matches() const { return m_matches; }
    int matchCount() const { return int(m_matches.size()); }
    // The current match's index; -1 without matches.
    int current() const { return m_current; }
    bool isSearching() const { return m_searching; }
    TextLayer textLayer() const { return m_textLayer; }

Q_SIGNALS:
    // The matches, the current one, whether it searches or the text layer changed.
    void changed();
    // The current match is another one (to be shown).
    void currentChanged();

private:
    using CancelFlag = std::shared_ptr<std::atomic_bool>;
    static void cancel(CancelFlag &flag);
    void addMatches(const QList<Match> &found);
    void finishSearch();
    void learnTextLayer(TextLayer layer);
    void setCurrent(int index);

    QByteArray m_bytes;
    QString m_query;
    QList<Match> m_matches;
    int m_current = -1;
    bool m_searching = false;
    // A step past the last match while the search runs waits for the next match found.
    bool m_stepPending = false;
    TextLayer m_textLayer = TextLayer::unknown;
    // Every answer of the workers carries the generation it was asked in; the document and each query move it on.
    quint64 m_searchGeneration = 0;
    quint64 m_layerGeneration = 0;
    CancelFlag m_searchCancel;
    CancelFlag m_layerCancel;
    std::shared_ptr<std::atomic_int> m_held = std::make_shared<std::atomic_int>(0);
};
