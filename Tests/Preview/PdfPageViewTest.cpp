#include "Preview/PdfPageView.h"

#include "Support/TestEnvironment.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
