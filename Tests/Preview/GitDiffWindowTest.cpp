#include "Preview/GitDiffWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

TEST(GitDiffWindowTest, ColumnsAlignAndScrollTogetherVertically)
{
    GitDiffService::Snapshot snapshot;
    snapshot.fileURL = QUrl::fromLocalFile(QStringLiteral("/work/repo/docs/notes.md"));
    snapshot.relativePath = QStringLiteral("docs/notes.md");
    snapshot.summary = QStringLiteral("M docs/notes.md");
    snapshot.beforeTitle = QStringLiteral("Before - HEAD");
    snapshot.afterTitle = QStringLiteral("After - Working Tree");
    for (int i = 0; i < 400; ++i) {
        const QString line = QStringLiteral("line %1 ").arg(i) + QString(i == 10 ? 400 : 10, QLatin1Char('x'));
        snapshot.beforeText += line + QLatin1Char('\n');
        if (i % 50 != 3)
            snapshot.afterText += line + QLatin1Char('\n');
    }
    GitDiffWindow window(snapshot, GitDiffWindow::rowsFor(snapshot));
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Git Diff - notes.md"));
    EXPECT_EQ(window.size(), GitDiffWindow::initialSize);
    EXPECT_EQ(window.pathLabel()->toolTip(), QStringLiteral("/work/repo/docs/notes.md"));
    EXPECT_EQ(window.summaryLabel()->toolTip(), QStringLiteral("M docs/notes.md  \u2022  docs/notes.md"));

    QPlainTextEdit *left = window.leftColumn();
    QPlainTextEdit *right = window.rightColumn();
    ASSERT_EQ(left->document()->blockCount(), right->document()->blockCount());
    EXPECT_EQ(left->document()->findBlockByNumber(3).text(), QStringLiteral("    4 - line 3 xxxxxxxxxx"));
    EXPECT_EQ(right->document()->findBlockByNumber(3).text().trimmed(), QString());
    EXPECT_TRUE(left->document()->findBlockByNumber(3).blockFormat().background().style() != Qt::NoBrush);

    QCoreApplication::processEvents();
    ASSERT_GT(left->horizontalScrollBar()->maximum(), 200) << "a long line scrolls sideways";
    left->horizontalScrollBar()->setValue(200);
    right->verticalScrollBar()->setValue(120);
    EXPECT_EQ(left->verticalScrollBar()->value(), 120);
    left->verticalScrollBar()->setValue(40);
    EXPECT_EQ(right->verticalScrollBar()->value(), 40);
    EXPECT_EQ(left->horizontalScrollBar()->value(), 200) << "each column keeps its horizontal offset";
    EXPECT_EQ(right->horizontalScrollBar()->value(), 0);
}
