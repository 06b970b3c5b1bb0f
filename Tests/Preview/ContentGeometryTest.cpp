#include "Preview/ContentToolbarLayout.h"
#include "Preview/ContentViewerWindow.h"
#include "Preview/ContentZoom.h"
#include "Preview/WebFindBar.h"

#include <gtest/gtest.h>

TEST(ContentGeometryTest, ZoomStepsStopPastTheBounds)
{
    double level = 1.0;
    for (int i = 0; i < 5; ++i)
        level = ContentZoom::zoomIn(level);
    EXPECT_NEAR(level, 1.61051, 1e-5);
    EXPECT_NEAR(ContentZoom::zoomIn(4.9), 5.39, 1e-9);
    EXPECT_EQ(ContentZoom::zoomIn(ContentZoom::zoomIn(4.9)), ContentZoom::zoomIn(4.9));
    EXPECT_NEAR(ContentZoom::zoomOut(0.26), 0.236364, 1e-6);
    EXPECT_EQ(ContentZoom::zoomOut(0.236364), 0.236364);
    EXPECT_EQ(ContentZoom::zoomOut(0.25), 0.25);
    EXPECT_EQ(ContentZoom::pinch(5.39, 0.1), 5.0);
    EXPECT_EQ(ContentZoom::pinch(0.3, -0.5), 0.25);
    EXPECT_NEAR(ContentZoom::pinch(1.0, 0.2), 1.2, 1e-12);
}

TEST(ContentGeometryTest, TextSizesAndWebFactors)
{
    struct Row {
        double level;
        qreal points;
        double webFactor;
    };
    const Row rows[] = {{1.0, 13, 1.0}, {0.25, 6, 0.25}, {0.2272, 6, 0.25}, {5.39, 70.07, 5.0}, {20, 200, 5.0}};
    for (const Row &row : rows) {
        EXPECT_NEAR(ContentZoom::textPointSize(row.level), row.points, 1e-9) << row.level;
        EXPECT_EQ(ContentZoom::webZoomFactor(row.level), row.webFactor) << row.level;
    }
}

TEST(ContentGeometryTest, ToolbarFrames)
{
    const ContentToolbarLayout viewer = ContentToolbarLayout::place({652, 52}, false, false);
    EXPECT_EQ(viewer.save, QRectF(564, 13, 72, 26));
    EXPECT_EQ(viewer.find, QRectF(526, 13, 30, 26));
    EXPECT_FALSE(viewer.locate.has_value());
    EXPECT_FALSE(viewer.gitDiff.has_value());
    EXPECT_EQ(viewer.filename, QRectF(18, 11, 492, 18));
    EXPECT_EQ(viewer.modified, QRectF(18, 28, 492, 15));
    EXPECT_EQ(viewer.address, QRectF(18, 13, 492, 26));

    const ContentToolbarLayout all = ContentToolbarLayout::place({652, 52}, true, true);
    EXPECT_EQ(all.save, QRectF(564, 13, 72, 26));
    EXPECT_EQ(all.gitDiff, QRectF(484, 13, 72, 26));
    EXPECT_EQ(all.locate, QRectF(446, 13, 30, 26));
    EXPECT_EQ(all.find, QRectF(408, 13, 30, 26));
    EXPECT_EQ(all.filename.width(), 408 - 16 - 18);

    // A narrow toolbar keeps the label column at 80.
    EXPECT_EQ(ContentToolbarLayout::place({200, 52}, true, true).filename.width(), 80);
}

TEST(ContentGeometryTest, ResizeZones)
{
    using Zone = ContentViewerWindow::ResizeZone;
    const QSizeF size(652, 962);
    struct Row {
        const char *name;
        QPointF point;
        Zone zone;
    };
    const Row rows[] = {
        {"8 from left and bottom", {8, 954}, Zone::corner},
        {"9 from left and bottom", {9, 953}, Zone::none},
        {"top-right corner", {644, 8}, Zone::corner},
        {"left edge", {8, 400}, Zone::leftRightEdge},
        {"right edge", {644, 400}, Zone::leftRightEdge},
        {"top edge", {300, 0}, Zone::topBottomEdge},
        {"bottom edge", {300, 954}, Zone::topBottomEdge},
        {"9 from the left", {9, 400}, Zone::none},
        {"middle", {300, 400}, Zone::none},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ContentViewerWindow::resizeZone(row.point, size), row.zone) << row.name;
}

TEST(ContentGeometryTest, FindCommandsAndCounter)
{
    EXPECT_EQ(WebFindBar::highlightCommand(QStringLiteral("a\"b\n")),
              QStringLiteral("window.__vezeva && window.__vezeva.highlight(\"a\\\"b\\n\")"));
    EXPECT_EQ(WebFindBar::nextCommand(), QStringLiteral("window.__vezeva && window.__vezeva.next()"));
    EXPECT_EQ(WebFindBar::previousCommand(), QStringLiteral("window.__vezeva && window.__vezeva.prev()"));
    EXPECT_EQ(WebFindBar::clearCommand(), QStringLiteral("window.__vezeva && window.__vezeva.clear()"));
    EXPECT_EQ(WebFindBar::counterText(0, -1, QString()), QString());
    EXPECT_EQ(WebFindBar::counterText(0, -1, QStringLiteral("x")), QStringLiteral("0 results"));
    EXPECT_EQ(WebFindBar::counterText(12, 2, QStringLiteral("x")), QStringLiteral("3 / 12"));
}

// Over a PDF "0 results" waits for the whole document to be searched and known to hold text; one without text says
// so whatever is typed.
TEST(ContentGeometryTest, PdfCounter)
{
    struct Row {
        const char *name;
        int count;
        int current;
        const char *field;
        bool searching;
        bool textKnown;
        bool hasText;
        QString expected;
    };
    const QString noText = QStringLiteral("This PDF has no text to search");
    const Row rows[] = {
        {"empty field", 0, -1, "", false, true, true, QString()},
        {"searching, nothing yet", 0, -1, "x", true, true, true, QString()},
        {"searched, text layer not yet known", 0, -1, "x", false, false, false, QString()},
        {"searched through, nothing", 0, -1, "x", false, true, true, QStringLiteral("0 results")},
        {"first match while searching", 4, 0, "x", true, true, true, QStringLiteral("1 / 4")},
        {"stepped", 12, 2, "x", false, true, true, QStringLiteral("3 / 12")},
        {"no text, a word typed", 0, -1, "Invoice", false, true, false, noText},
        {"no text, the bar just opened", 0, -1, "", false, true, false, noText},
    };
    for (const Row &row : rows)
        EXPECT_EQ(WebFindBar::pdfCounterText(row.count, row.current, QString::fromUtf8(row.field), row.searching,
                                             row.textKnown, row.hasText),
                  row.expected)
            << row.name;
}

TEST(ContentGeometryTest, WindowSizesPerKind)
{
    using Kind = ContentViewerWindow::Kind;
    EXPECT_EQ(ContentViewerWindow::sizeFor(Kind::webpage), QSize(970, 990));
    EXPECT_EQ(ContentViewerWindow::sizeFor(Kind::text), QSize(970, 990));
    EXPECT_EQ(ContentViewerWindow::sizeFor(Kind::markdown), QSize(863, 919));
    EXPECT_EQ(ContentViewerWindow::sizeFor(Kind::pdf), QSize(863, 919));
}
