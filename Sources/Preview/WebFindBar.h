#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QWebEnginePage;
class QWebEngineScript;

// The find bar of the web-view documents (markdown and code pages, PDFs, web pages): a query field that searches
// on every edit, a "3 / 12" counter, previous, next and Done. The page side is webFindScript(), installed per
// page in the application's script world; the page's own scripts can neither see nor fake it. With no page to
// search (a PDF) every non-empty query has no results. The host places the bar (36 high, full width) and decides
// what Escape does. Main thread.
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
    // The find script as a page script: at DocumentReady, main frame only, in the application's world.
    static QWebEngineScript webFindScript();
    // Adds webFindScript() to a page (once).
    static void install(QWebEnginePage *page);

    // The page searched from now on; null for a document without page text.
    void setPage(QWebEnginePage *page);

    // Shows the bar, focuses and selects the field and searches its text again.
    void showBar();
    // Hides the bar, removes every mark and resets the counter; emits closed().
    void hideBar();
    void runFind(const QString &query);
    void findNext();
    void findPrevious();

    int matchCount() const { return m_matchCount; }
    int currentIndex() const { return m_currentIndex; }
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
