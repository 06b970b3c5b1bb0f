#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/PanelStyle.h"
#include "UI/PrismTokenizer.h"

#include "Support/TestEnvironment.h"

#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

TokenKind kindAt(const QList<QList<TokenSpan>> &lines, int line, int column)
{
    for (const TokenSpan &span : lines.value(line))
        if (column >= span.start && column < span.start + span.length)
            return TokenKind(span.kind);
    return TokenKind::Plain;
}

} // namespace

TEST(PrismTokenizer, ColoursTheUsualTokensOfCode)
{
    PrismTokenizer tokenizer;
    ASSERT_TRUE(tokenizer.isReady());
    const QString code = QStringLiteral("// note\nint main() {\n    return \"hi\" + 42; /* a\nb */\n}\n");
    const auto lines = tokenizer.tokenize(code, QStringLiteral("cpp"));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(kindAt(lines, 0, 3), TokenKind::Comment);
    EXPECT_EQ(kindAt(lines, 1, 0), TokenKind::Purple) << "keyword int";
    EXPECT_EQ(kindAt(lines, 1, 4), TokenKind::Blue) << "function name";
    EXPECT_EQ(kindAt(lines, 2, 4), TokenKind::Purple) << "keyword return";
    EXPECT_EQ(kindAt(lines, 2, 12), TokenKind::Green) << "string";
    EXPECT_EQ(kindAt(lines, 2, 18), TokenKind::Orange) << "number";
    // A block comment over two lines is cut at the line break.
    EXPECT_EQ(kindAt(lines, 2, 23), TokenKind::Comment);
    EXPECT_EQ(kindAt(lines, 3, 0), TokenKind::Comment);
    EXPECT_EQ(kindAt(lines, 4, 0), TokenKind::Plain);
}

namespace {

QColor colourAt(QTextDocument *document, int line, int column)
{
    const QTextBlock block = document->findBlockByNumber(line);
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length && range.format.hasProperty(QTextFormat::ForegroundBrush))
            return range.format.foreground().color();
    return {};
}

bool waitColoured(CodeHighlighter *highlighter)
{
    return TestEnvironment::waitFor([&] { return !highlighter->isBusy(); }, 10000);
}

} // namespace

TEST(CodeHighlighter, ColoursTheTextOffTheMainThreadAndKeepsItAfterEdits)
{
    CodeTextView *view = PanelStyle::makeCodeTextView();
    view->setPlainText(QStringLiteral("int a = 1; // one\nreturn a;\n"));
    view->highlighter()->setLanguage(QStringLiteral("cpp"));
    ASSERT_TRUE(waitColoured(view->highlighter()));
    QTextDocument *document = view->document();
    EXPECT_EQ(colourAt(document, 0, 0), CodeHighlighter::colorFor(TokenKind::Purple));
    EXPECT_EQ(colourAt(document, 0, 8), CodeHighlighter::colorFor(TokenKind::Orange));
    EXPECT_EQ(colourAt(document, 0, 12), CodeHighlighter::colorFor(TokenKind::Comment));
    EXPECT_EQ(colourAt(document, 1, 0), CodeHighlighter::colorFor(TokenKind::Purple));

    // An edit that opens a block comment re-colours the following line after the pause.
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("/* open\nstill comment"));
    ASSERT_TRUE(waitColoured(view->highlighter()));
    EXPECT_EQ(colourAt(document, 3, 0), CodeHighlighter::colorFor(TokenKind::Comment));

    // No language: the text takes the theme's plain colour.
    view->highlighter()->setLanguage(std::nullopt);
    ASSERT_TRUE(waitColoured(view->highlighter()));
    EXPECT_EQ(colourAt(document, 0, 0), CodeHighlighter::textColor());
    delete view;
}
