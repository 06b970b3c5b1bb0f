#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/PanelStyle.h"
#include "UI/TextPieces.h"

#include "Support/TestEnvironment.h"

#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// The text as a copy from a text view gives it: every line break an LF.
QString copiedForm(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar mark : {QChar(u'\r'), QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator),
                             QChar(0xFDD0), QChar(0xFDD1)})
        text.replace(mark, QLatin1Char('\n'));
    return text;
}

// The shown text as QTextCursor::selectedText() has it: blocks parted by U+2029.
QString selectedForm(const QString &shown)
{
    QString selected = shown;
    selected.replace(QLatin1Char('\n'), QChar(QChar::ParagraphSeparator));
    return selected;
}

const QString surrogatePair = QStringLiteral("\U0001F600");

} // namespace

TEST(TextPieces, ATextFitsEditingWhileItsLinesAreFewAndShortEnough)
{
    const qsizetype longest = TextPieces::editableLineChars;
    const qsizetype most = TextPieces::editableLines;
    const struct {
        const char *name;
        QString text;
        bool fits;
    } rows[] = {
        {"empty", QString(), true},
        {"a line at the limit", QString(longest, u'x'), true},
        {"a line past it", QString(longest + 1, u'x'), false},
        {"U+2028 parts no block", QString(longest / 2, u'x') + QChar(QChar::LineSeparator) + QString(longest / 2, u'x'),
         false},
        {"a long line among short ones", QStringLiteral("a\r\nb\n") + QString(longest + 1, u'x') + QStringLiteral("\nc"),
         false},
        {"the most lines (LF)", QString(most - 1, u'\n'), true},
        {"one line more (LF)", QString(most, u'\n'), false},
        {"CRLF is one break", QStringLiteral("\r\n").repeated(most - 1), true},
        {"CR alone is one", QString(most, u'\r'), false},
        {"so is U+2029", QString(most, QChar(QChar::ParagraphSeparator)), false},
        {"and a frame mark", QString(most, QChar(0xFDD0)), false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(TextPieces::fitsEditing(row.text), row.fits) << row.name;
}

// Whatever the shape, the pieces are few and short, never part a surrogate pair, and a copy of them (whole or from
// any block on) is the text with its line breaks as LF.
TEST(TextPieces, PiecesAreBoundedAndCopyBackToTheText)
{
    const qsizetype piece = TextPieces::pieceChars;
    QString mixed;
    for (int i = 0; i < 3000; ++i)
        mixed += QStringLiteral("line %1\r\n").arg(i) + (i % 7 == 0 ? QStringLiteral("x\r") : QString())
            + (i % 500 == 0 ? QString(3 * piece + 11, u'y') + QChar(QChar::ParagraphSeparator) : QString());
    const struct {
        const char *name;
        QString text;
        bool grouped;
    } rows[] = {
        {"one long line", QString(5 * piece + 3, u'a'), false},
        {"a line of exact pieces", QString(2 * piece, u'b') + QStringLiteral("\nend"), false},
        {"surrogate pairs across every cut", QString(piece - 1, u'c') + surrogatePair.repeated(piece), false},
        {"millions of CR", QString(1024 * 1024 + 1, u'\r'), true},
        {"short lines past the line limit", QStringLiteral("ab\n").repeated(TextPieces::editableLines + 5), true},
        {"mixed breaks with long lines", mixed, false},
        {"a U+2028 of its own and a closing break", QStringLiteral("a") + QChar(QChar::LineSeparator)
                                                        + QString(piece + 1, u'd') + QStringLiteral("\n"), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TextPieces pieces = TextPieces::of(row.text);
        EXPECT_EQ(pieces.groupsLines(), row.grouped);
        const QString shown = pieces.takeShown();
        EXPECT_TRUE(pieces.shown().isEmpty());
        const QStringList blocks = shown.split(QLatin1Char('\n'));
        EXPECT_LE(blocks.size(), 3 * TextPieces::groupedBlocks + row.text.size() / piece + 1);
        for (qsizetype b = 0; b < blocks.size(); ++b) {
            ASSERT_LE(blocks[b].size(), 2 * piece + 1) << "block " << b;
            if (pieces.endsInsideALine(int(b)))
                ASSERT_FALSE(blocks[b].endsWith(surrogatePair.at(0))) << "block " << b;
        }
        const QString selected = selectedForm(shown);
        EXPECT_EQ(pieces.copied(selected, 0), copiedForm(row.text));
        // From a later block on: the same text's tail.
        const int from = int(blocks.size() / 2);
        qsizetype start = 0;
        for (int b = 0; b < from; ++b)
            start = shown.indexOf(QLatin1Char('\n'), start) + 1;
        EXPECT_TRUE(copiedForm(row.text).endsWith(pieces.copied(QStringView(selected).sliced(start), from)));
    }
}

namespace {

// A copy of the view's selection, as Ctrl+C or a drag takes it.
class CopyingView : public CodeTextView {
public:
    QString copiedSelection() const
    {
        const std::unique_ptr<QMimeData> data(createMimeDataFromSelection());
        return data->text();
    }
};

QColor formatColourAt(QTextDocument *document, int line, int column)
{
    const QTextBlock block = document->findBlockByNumber(line);
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length
            && range.format.hasProperty(QTextFormat::ForegroundBrush))
            return range.format.foreground().color();
    return {};
}

} // namespace

// A text past the bounds shows from its pieces in a document of its own, read-only, and copies as itself; the next
// text shows line by line again in the view's own document, where typing and colouring work as before.
TEST(CodeTextView, ATextPastTheBoundsShowsFromItsPiecesAndTheNextOneAsUsual)
{
    CopyingView view;
    view.resize(600, 400);
    view.setReadOnly(false);
    QTextDocument *own = view.document();
    const QString carriageReturns(1024 * 1024 + 1, u'\r');
    view.showText(carriageReturns);
    EXPECT_TRUE(view.isShownInPieces());
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_NE(view.document(), own);
    EXPECT_LE(view.document()->blockCount(), 2 * TextPieces::groupedBlocks);
    EXPECT_FALSE(view.document()->isModified());
    EXPECT_TRUE(own->isEmpty()) << "the view's own document gives its text up";
    view.selectAll();
    EXPECT_EQ(view.copiedSelection(), QString(1024 * 1024 + 1, u'\n'));

    // Pieces made off the main thread show the same way.
    QString longLine = QStringLiteral("abc ").repeated(70000);
    ASSERT_GT(longLine.size(), TextPieces::editableLineChars);
    std::shared_ptr<CodeTextView::Pieces> made;
    std::thread([&] { made = CodeTextView::makePieces(longLine); }).join();
    ASSERT_TRUE(made);
    view.showText(longLine, made);
    EXPECT_TRUE(view.isShownInPieces());
    EXPECT_EQ(view.document(), made->document.get());
    QTextCursor middle(view.document());
    middle.setPosition(TextPieces::pieceChars - 2);
    middle.setPosition(TextPieces::pieceChars + 6, QTextCursor::KeepAnchor);
    view.setTextCursor(middle);
    EXPECT_EQ(view.copiedSelection(), longLine.mid(TextPieces::pieceChars - 2, 7)) << "a copy over a cut leaves it out";

    view.showText(QStringLiteral("int a = 1;\nreturn a;\n"));
    EXPECT_FALSE(view.isShownInPieces());
    EXPECT_EQ(view.document(), own);
    EXPECT_EQ(view.document()->blockCount(), 3);
    view.setReadOnly(false);
    QTextCursor end(view.document());
    end.movePosition(QTextCursor::End);
    view.setTextCursor(end);
    QTest::keyClicks(&view, QStringLiteral("x"));
    EXPECT_TRUE(view.toPlainText().endsWith(QStringLiteral("\nx")));
    EXPECT_EQ(QTextCursor(view.document()).charFormat().foreground().color(), CodeHighlighter::textColor())
        << "the text has the theme's colour before any colouring";
    view.highlighter()->setLanguage(QStringLiteral("cpp"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !view.highlighter()->isBusy(); }, 10000));
    EXPECT_EQ(formatColourAt(view.document(), 0, 0), CodeHighlighter::colorFor(TokenKind::Purple));
    // An edit is coloured again after the pause, through the view's own document.
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\nreturn 2;"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !view.highlighter()->isBusy(); }, 10000));
    EXPECT_EQ(formatColourAt(view.document(), 3, 0), CodeHighlighter::colorFor(TokenKind::Purple));
}

// A long text shown line by line comes in two: its first screen at once, the rest after it was painted (or when
// anything needs the whole). Neither part is an edit, and what waited for the whole (a language, a key) gets it.
TEST(CodeTextView, ALongTextComesInTwoAndNeitherPartIsAnEdit)
{
    CopyingView view;
    view.resize(600, 400);
    view.setReadOnly(false);
    QString text;
    for (int i = 0; text.size() < 700 * 1000; ++i)
        text += QStringLiteral("let line%1 = %1;\r\n").arg(i);
    int modifiedSignals = 0;
    QObject::connect(view.document(), &QTextDocument::modificationChanged, [&](bool modified) {
        modifiedSignals += modified ? 1 : 0;
    });
    // Setting the text is the owner's to tell apart from an edit; what comes after is no edit of anyone's.
    view.showText(text);
    view.setLanguage(QStringLiteral("javascript"));
    modifiedSignals = 0;
    EXPECT_LT(view.document()->characterCount(), text.size()) << "the first screen first";
    EXPECT_TRUE(view.isRestToCome());
    EXPECT_EQ(view.highlighter()->language(), std::nullopt) << "the language waits for the whole";
    view.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !view.isRestToCome(); }, 10000));
    EXPECT_EQ(view.toPlainText(), copiedForm(text));
    EXPECT_FALSE(view.isRestToCome());
    EXPECT_EQ(view.highlighter()->language(), QStringLiteral("javascript"));
    EXPECT_FALSE(view.document()->isModified());
    EXPECT_FALSE(view.document()->isUndoAvailable());
    EXPECT_EQ(modifiedSignals, 0);

    // A key that comes before the rest finds the whole text.
    view.showText(text);
    modifiedSignals = 0;
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&view, QStringLiteral("x"));
    EXPECT_EQ(view.toPlainText(), copiedForm(text) + QStringLiteral("x"));
    EXPECT_TRUE(view.document()->isModified());
    EXPECT_EQ(modifiedSignals, 1);
}
