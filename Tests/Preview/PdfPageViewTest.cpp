#include "Preview/PdfPageView.h"

#include "Platform/Dispatch.h"
#include "Preview/PdfTextSearch.h"
#include "Preview/WebFindBar.h"
#include "Support/TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// An A4 document at 72 dots per inch (a dot is a point) with `lines` drawn as text, one list per page.
void writeTextPdf(const QString &file, const QList<QStringList> &pages)
{
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    for (int page = 0; page < pages.size(); ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < pages[page].size(); ++line)
            painter.drawText(QPoint(60, 300 + 40 * line), pages[page][line]);
    }
}

// A scan: the same words, but as a picture, with no text in the document.
void writePicturePdf(const QString &file)
{
    QImage scan(600, 200, QImage::Format_RGB32);
    scan.fill(Qt::white);
    {
        QPainter painter(&scan);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(40);
        painter.setFont(font);
        painter.drawText(QPoint(20, 100), QStringLiteral("Invoice 1024"));
    }
    QPdfWriter writer(file);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawImage(QRect(40, 40, 500, 166), scan);
}

bool loaded(PdfPageView &view, const QString &file)
{
    view.load(QUrl::fromLocalFile(file));
    return TestEnvironment::waitFor([&] { return view.state() == PdfPageView::State::ready; }, 20000);
}

bool searched(const PdfTextSearch &search)
{
    return TestEnvironment::waitFor(
        [&] { return !search.isSearching() && search.textLayer() != PdfTextSearch::TextLayer::unknown; }, 30000);
}

// The share of the pixels inside `area` of the view's picture that show the current match's mark over a white
// page (the glyphs under it and their edges do not count).
double currentMarkShare(PdfPageView &view, const QRect &area)
{
    const QImage shot = view.grab().toImage();
    const QColor mark = PdfPageView::currentMatchColor();
    const qreal a = mark.alphaF();
    const QColor overWhite(int(mark.red() * a + 255 * (1 - a)), int(mark.green() * a + 255 * (1 - a)),
                           int(mark.blue() * a + 255 * (1 - a)));
    int close = 0;
    int all = 0;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            ++all;
            close += qAbs(pixel.red() - overWhite.red()) <= 16 && qAbs(pixel.green() - overWhite.green()) <= 16
                && qAbs(pixel.blue() - overWhite.blue()) <= 16;
        }
    }
    return all ? double(close) / all : 0;
}

} // namespace

// Find over a PDF's own text, as the find bar drives it: a word on the second page (in another case) is found,
// counted with the others, marked, made current and scrolled into sight; the steps go round in both directions;
// closing the bar lets the matches go.
TEST(PdfPageViewTest, FindsAWordOnALaterPageCountsItAndStepsToIt)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("invoice-march.pdf"));
    writeTextPdf(file, {{QStringLiteral("Summary of the quarter")},
                        {QStringLiteral("Invoice 1024 for March"), QStringLiteral("The invoice total is due")},
                        {QStringLiteral("Paid against INVOICE 1024")}});
    PdfPageView view;
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(loaded(view, file));
    WebFindBar bar;
    bar.resize(600, WebFindBar::barHeight);
    bar.setPdf(&view);
    bar.showBar();
    bar.field()->setText(QStringLiteral("invoice"));
    bar.runFind(QStringLiteral("invoice"));
    ASSERT_TRUE(searched(*view.textSearch()));

    const PdfTextSearch &search = *view.textSearch();
    EXPECT_EQ(search.textLayer(), PdfTextSearch::TextLayer::present);
    ASSERT_EQ(search.matchCount(), 3);
    EXPECT_EQ(bar.matchCount(), 3);
    EXPECT_EQ(search.matches()[0].page, 1);
    EXPECT_EQ(search.matches()[1].page, 1);
    EXPECT_EQ(search.matches()[2].page, 2);
    // A match within a line is one mark, however the library cuts it.
    EXPECT_EQ(search.matches()[0].rects.size(), 1);
    EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("1 / 3"));

    // The first match is on the second page, below the first screen: the view went down to it.
    const QRect viewport(QPoint(0, 0), view.pdfView()->viewport()->size());
    EXPECT_GT(view.pdfView()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(viewport.contains(view.currentMatchRect())) << "the current match is out of sight";
    // Marked in the current match's colour, which stops at the match.
    const auto expectMarked = [&](const char *step) {
        const QRect match = view.currentMatchRect();
        EXPECT_GT(currentMarkShare(view, match), 0.08) << step << ": the current match is not marked";
        EXPECT_LT(currentMarkShare(view, match.translated(0, 2 * match.height())), 0.01) << step;
    };
    expectMarked("first");

    const struct {
        bool forward;
        const char *counter;
        int page;
    } steps[] = {{true, "2 / 3", 1}, {true, "3 / 3", 2}, {true, "1 / 3", 1}, {false, "3 / 3", 2}, {false, "2 / 3", 1}};
    for (const auto &step : steps) {
        step.forward ? bar.findNext() : bar.findPrevious();
        EXPECT_EQ(bar.countLabel()->text(), QString::fromUtf8(step.counter));
        EXPECT_EQ(search.matches()[search.current()].page, step.page) << step.counter;
        EXPECT_TRUE(viewport.contains(view.currentMatchRect())) << step.counter << ": out of sight";
        expectMarked(step.counter);
    }

    bar.hideBar();
    EXPECT_EQ(search.matchCount(), 0);
    EXPECT_EQ(search.current(), -1);
    EXPECT_TRUE(view.currentMatchRect().isEmpty());
}

// A scanned PDF has no text layer: the bar says so as it opens and for a word the scan shows, and never says
// "0 results", not even for a moment.
TEST(PdfPageViewTest, APdfWithoutTextSaysSoAndNeverZeroResults)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("scan.pdf"));
    writePicturePdf(file);
    PdfPageView view;
    view.resize(600, 500);
    ASSERT_TRUE(loaded(view, file));
    WebFindBar bar;
    bar.resize(600, WebFindBar::barHeight);
    bar.setPdf(&view);
    QStringList counters;
    QObject::connect(&bar, &WebFindBar::counterUpdated, [&] { counters.append(bar.countLabel()->text()); });
    bar.showBar();
    bar.field()->setText(QStringLiteral("Invoice"));
    bar.runFind(QStringLiteral("Invoice"));
    ASSERT_TRUE(searched(*view.textSearch()));
    EXPECT_EQ(view.textSearch()->textLayer(), PdfTextSearch::TextLayer::absent);
    EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("This PDF has no text to search"));
    EXPECT_FALSE(counters.contains(QStringLiteral("0 results"))) << counters.join(QStringLiteral(" | ")).toStdString();

    // Opened again, it says so at once.
    bar.hideBar();
    bar.field()->clear();
    bar.showBar();
    EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("This PDF has no text to search"));
}

// The matches go with their document: another document loaded mid-search starts with none, and nothing the old
// search finds afterwards reaches it; a view deleted mid-search is reached by nothing (the sanitized run would say).
TEST(PdfPageViewTest, TheSearchEndsWithItsDocumentAndItsView)
{
    QTemporaryDir folder;
    QList<QStringList> pages;
    for (int page = 0; page < 120; ++page)
        pages.append({QStringLiteral("Ledger line %1 ledger").arg(page), QStringLiteral("ledger ledger ledger")});
    const QString longFile = folder.filePath(QStringLiteral("ledger.pdf"));
    writeTextPdf(longFile, pages);
    const QString shortFile = folder.filePath(QStringLiteral("note.pdf"));
    writeTextPdf(shortFile, {{QStringLiteral("A short note")}});

    PdfPageView view;
    view.resize(600, 500);
    ASSERT_TRUE(loaded(view, longFile));
    view.textSearch()->find(QStringLiteral("ledger"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.textSearch()->matchCount() > 0; }, 30000));
    ASSERT_TRUE(view.textSearch()->isSearching()) << "the search ended before the next document came";
    ASSERT_TRUE(loaded(view, shortFile));
    EXPECT_EQ(view.textSearch()->matchCount(), 0);
    EXPECT_FALSE(view.textSearch()->isSearching());
    Dispatch::blockingPool().waitForDone(60000);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.textSearch()->matchCount(), 0) << "a match of the old document reached the new one";
    EXPECT_EQ(view.textSearch()->query(), QString());

    auto *closing = new PdfPageView;
    closing->resize(600, 500);
    ASSERT_TRUE(loaded(*closing, longFile));
    closing->textSearch()->find(QStringLiteral("ledger"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return closing->textSearch()->matchCount() > 0; }, 30000));
    delete closing;
    EXPECT_TRUE(Dispatch::blockingPool().waitForDone(60000));
    QCoreApplication::processEvents();
}

// The document is the view's child and is deleted after the view's own destructor, closing on its way out and
// reporting its status. That report must find no handler of the view connected any more: the handler would read
// members already destroyed.
TEST(PdfPageViewTest, TheDocumentClosingAfterTheViewReachesNothingOfIt)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("one.pdf"));
    {
        QPdfWriter writer(file);
        QPainter painter(&writer);
        painter.drawText(QRect(0, 0, 4000, 1000), QStringLiteral("Page 1"));
    }
    auto *view = new PdfPageView;
    view->resize(400, 500);
    view->load(QUrl::fromLocalFile(file));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view->state() == PdfPageView::State::ready; }, 20000));

    QPdfDocument *document = view->pdfView()->document();
    const QObject *viewObject = view;
    int reports = 0;
    bool reachedTheView = false;
    // Connected after the view's handler, so it runs right after it for each report.
    QObject::connect(document, &QPdfDocument::statusChanged, [&](QPdfDocument::Status) {
        ++reports;
        reachedTheView = QObject::disconnect(document, &QPdfDocument::statusChanged, viewObject, nullptr) || reachedTheView;
    });
    delete view;
    ASSERT_GT(reports, 0) << "the document reported nothing on its way out";
    EXPECT_FALSE(reachedTheView) << "a report of the closing document went to the destroyed view";
}
