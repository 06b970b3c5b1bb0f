#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

class PdfTextSearch;
class QBuffer;
class QLabel;
class QPainter;
class QPdfDocument;
class QPdfView;

// A PDF shown page after page (Qt PDF, not the web view's viewer): a local file is read on a worker, a remote one
// downloaded over http(s) with a time limit and a size cap; a failure (no such file, not a PDF, a transfer error or
// a non-2xx answer) is shown in words in place of the pages. At zoom level 1 the widest page fits the view's width
// (as it changes); other levels are multiples of that. Its find (textSearch(), driven by the find bar) searches the
// document's own text; the view marks every match over the pages, the current one in its own colour, and scrolls to
// the current one. The matches go with the document. Main thread.
class PdfPageView : public QWidget {
    Q_OBJECT
public:
    enum class State { empty, loading, ready, failed };

    explicit PdfPageView(QWidget *parent = nullptr);
    ~PdfPageView() override;

    void load(const QUrl &url);
    void setZoomLevel(double level);
    double zoomLevel() const { return m_zoomLevel; }

    State state() const { return m_state; }
    QUrl url() const { return m_url; }
    int pageCount() const;
    // The markdown failure text shown in place of the pages.
    QString failureText() const { return m_failureText; }
    QPdfView *pdfView() const { return m_view; }

    static constexpr qint64 sizeLimit = 256LL * 1024 * 1024;
    static constexpr int remoteTimeoutMs = 60000;

    // The zoom factor at which the widest page fills the view's width; 1 before a document is ready.
    double fittingFactor() const;

    PdfTextSearch *textSearch() const { return m_search; }
    // Where the current match stands in the view's viewport; empty without one.
    QRect currentMatchRect() const;
    // The colours of the matches over a page: every match, and the current one.
    static QColor matchColor();
    static QColor currentMatchColor();

Q_SIGNALS:
    void loadStarted();
    void loadFinished(bool ok);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyZoom();
    void showBytes(quint64 sequence, const QByteArray &bytes);
    void showReady();
    void showFailure(const QString &text);
    // Where each page stands in the scrolled document, as the page view itself places them.
    const QList<QRect> &pageRects() const;
    QRect matchRect(int index) const;
    void paintMatches(QPainter &painter) const;
    void revealCurrentMatch();

    PdfTextSearch *m_search = nullptr;
    QPdfDocument *m_document = nullptr;
    QPdfView *m_view = nullptr;
    QLabel *m_failureLabel = nullptr;
    QBuffer *m_buffer = nullptr;
    QUrl m_url;
    QString m_failureText;
    State m_state = State::empty;
    double m_zoomLevel = 1.0;
    quint64 m_sequence = 0;
    // Every page's size in points, read once when the document is ready: the layout asks for them on every paint
    // of the matches, and the library answers under a lock a search may hold.
    QList<QSizeF> m_pagePoints;
    mutable QList<QRect> m_pageRects;
    mutable qreal m_pageRectsZoom = 0;
    mutable int m_pageRectsWidth = -1;
};
