#pragma once

#include <QPointer>
#include <QWidget>

class PdfPageView;
class QLabel;
class QLineEdit;
class QPushButton;
class QWebEnginePage;
class QWebEngineScript;

// The find bar of the web-view documents (markdown and code pages, web pages) and of PDFs: a query field that
// searches on every edit, a "3 / 12" counter, previous, next and Done. A page's side is webFindScript(), installed
// per page in the application's script world; the page's own scripts can neither see nor fake it. A PDF's own text
// is searched by its view (PdfPageView::textSearch), whose count grows as its pages are searched; a PDF without
// text says so instead of a count. The host places the bar (36 high, full width) and decides what Escape does.
// Main thread.
class WebFindBar : public QWidget {
    Q_OBJECT
public:
    explicit WebFindBar(QWidget *parent = nullptr);

    static constexpr int barHeight = 36;

    static QString highlightCommand(const QString &query);
    static QString nextCommand();
    static QString previousCommand();
    static QString clearCommand();
    static QString counterText(int matchCount, int currentIndex, const QString &fieldText);
    // The counter over a PDF: as counterText, but nothing while its search may still find a first match or before
    // it is known whether the document has text, and "This PDF has no text to search" for one that has none.
    static QString pdfCounterText(int matchCount, int currentIndex, const QString &fieldText, bool searching,
                                  bool textKnown, bool hasText);
    // The find script as a page script: at DocumentReady, main frame only, in the application's world.
    static QWebEngineScript webFindScript();
    // Adds webFindScript() to a page (once).
    static void install(QWebEnginePage *page);

    // The page searched from now on; null for a document without page text.
    void setPage(QWebEnginePage *page);
    // The PDF searched from now on, in place of a page; null for none.
    void setPdf(PdfPageView *view);

    // Shows the bar, focuses and selects the field and searches its text again.
    void showBar();
    // Hides the bar, removes every mark and resets the counter; emits closed().
    void hideBar();
    void runFind(const QString &query);
    void findNext();
    void findPrevious();

    int matchCount() const;
    int currentIndex() const;
    QLineEdit *field() const { return m_field; }
    QLabel *countLabel() const { return m_countLabel; }
    QWidget *line() const { return m_line; }

Q_SIGNALS:
    void closed();
    // The counter was written (after a search, a step or closing).
    void counterUpdated();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateCountLabel();
    void step(const QString &command);
    void placeChildren();

    QPointer<QWebEnginePage> m_page;
    QPointer<PdfPageView> m_pdf;
    QWidget *m_background = nullptr;
    QWidget *m_line = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_countLabel = nullptr;
    QPushButton *m_previousButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_doneButton = nullptr;
    int m_matchCount = 0;
    int m_currentIndex = -1;
};
