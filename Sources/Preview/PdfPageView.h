#pragma once

#include <QUrl>
#include <QWidget>

class QBuffer;
class QLabel;
class QPdfDocument;
class QPdfView;

// A PDF shown page after page (Qt PDF, not the web view's viewer): a local file is read on a worker, a remote one
// downloaded over http(s) with a time limit and a size cap; a failure (no such file, not a PDF, a transfer error or
// a non-2xx answer) is shown in words in place of the pages. At zoom level 1 the widest page fits the view's width
// (as it changes); other levels are multiples of that. Main thread.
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

Q_SIGNALS:
    void loadStarted();
    void loadFinished(bool ok);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyZoom();
    void showBytes(quint64 sequence, const QByteArray &bytes);
    void showFailure(const QString &text);

    QPdfDocument *m_document = nullptr;
    QPdfView *m_view = nullptr;
    QLabel *m_failureLabel = nullptr;
    QBuffer *m_buffer = nullptr;
    QUrl m_url;
    QString m_failureText;
    State m_state = State::empty;
    double m_zoomLevel = 1.0;
    quint64 m_sequence = 0;
};
