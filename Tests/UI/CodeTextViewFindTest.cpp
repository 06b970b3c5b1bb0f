#include "UI/CodeTextView.h"
#include "UI/TextFinder.h"

#include "Support/TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QHash>
#include <QScrollBar>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

// What a text view shows of a text: each line break one.
QString shownForm(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString selected(const CodeTextView &view)
{
    return view.textCursor().selectedText();
}

QString matchLabel(const CodeTextView &view)
{
    const QList<QLabel *> labels = view.findChildren<QLabel *>();
    for (QLabel *label : labels)
        if (label->parentWidget() == view.findField()->parentWidget())
            return label->text();
    return {};
}

} // namespace

// The keys a user presses in the find field move between the matches and never reach the text: Return, Enter
// (the keypad's too) and Shift+Return leave the text as it was and unmodified, the match selected each time. A
// short text is searched at once; a long one off the main thread.
TEST(CodeTextViewFind, TheFindFieldsKeysNeverChangeTheText)
{
    QString longText;
    for (int i = 0; longText.size() < 2 * 1024 * 1024; ++i)
        longText += QStringLiteral("line %1 of a long text, nothing to see here\n").arg(i);
    longText.insert(1000, QStringLiteral("Milk "));
    longText.insert(longText.size() / 2, QStringLiteral("milk "));
    longText += QStringLiteral("more milk\n");
    const struct {
        const char *name;
        QString text;
        int matches;
    } rows[] = {
        {"a todo list", QStringLiteral("Buy milk\n\nCall the bank\nmilk again\nMILK\n"), 3},
        {"CRLF line breaks", QStringLiteral("Buy milk\r\n\r\nCall the bank\r\nmilk again\r\nMILK\r\n"), 3},
        {"a 2 MB text", longText, 3},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        CodeTextView view;
        view.resize(700, 400);
        view.showText(row.text);
        view.setReadOnly(false);
        view.show();
        view.finishShowing();
        const QString before = view.toPlainText();
        ASSERT_EQ(before, shownForm(row.text));
        QList<int> starts;
        for (qsizetype at = before.indexOf(QStringLiteral("milk"), 0, Qt::CaseInsensitive); at >= 0;
             at = before.indexOf(QStringLiteral("milk"), at + 4, Qt::CaseInsensitive))
            starts.append(int(at));
        ASSERT_EQ(starts.size(), row.matches);
        view.showFindBar();
        QTest::keyClicks(view.findField(), QStringLiteral("milk"));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.isSearchDone(); }, 10000));
        EXPECT_EQ(view.matchCount(), row.matches);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.textCursor().selectionStart() == starts[0]; }, 5000));
        EXPECT_EQ(selected(view), before.sliced(starts[0], 4));

        // On, on, on around the end to the first, back around the start to the last.
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int match;
        } keys[] = {
            {Qt::Key_Return, Qt::NoModifier, 1},
            {Qt::Key_Return, Qt::NoModifier, 2},
            {Qt::Key_Enter, Qt::KeypadModifier, 0},
            {Qt::Key_Return, Qt::ShiftModifier, 2},
        };
        for (const auto &key : keys) {
            QTest::keyClick(view.findField(), key.key, key.modifiers);
            EXPECT_EQ(view.textCursor().selectionStart(), starts[key.match]);
            EXPECT_EQ(selected(view), before.sliced(starts[key.match], 4));
            EXPECT_EQ(view.toPlainText(), before);
            EXPECT_FALSE(view.document()->isModified());
        }
        QTest::keyClick(view.findField(), Qt::Key_Escape);
        EXPECT_FALSE(view.isFindBarVisible());
        EXPECT_EQ(view.toPlainText(), before);
        EXPECT_FALSE(view.document()->isModified());
        EXPECT_FALSE(view.document()->isUndoAvailable());
    }
}

// A text shown from its pieces is searched as the text it stands for: a match across the place where a long line
// was cut is found and selected whole.
TEST(CodeTextViewFind, AMatchAcrossTheCutOfALongLineIsFound)
{
    const qsizetype cut = 40 * TextPieces::pieceChars;
    const QString text = QString(cut - 3, u'a') + QStringLiteral("needle") + QString(100000, u'b');
    CodeTextView view;
    view.resize(700, 400);
    view.showText(text);
    ASSERT_TRUE(view.isShownInPieces());
    view.show();
    view.showFindBar();
    QTest::keyClicks(view.findField(), QStringLiteral("NEEDLE"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.isSearchDone(); }, 10000));
    EXPECT_EQ(view.matchCount(), 1);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.textCursor().hasSelection(); }, 5000));
    const QString shown = selected(view);
    EXPECT_TRUE(shown.contains(QChar::ParagraphSeparator)) << "the match runs across the cut";
    EXPECT_EQ(QString(shown).remove(QChar::ParagraphSeparator), QStringLiteral("needle"));
    EXPECT_EQ(matchLabel(view), QStringLiteral("1 match"));
}

// A long text shown in two is searched whole before its rest is in: a match in the rest (past CRLF line breaks,
// one position each in the view) is selected exactly once the rest has come.
TEST(CodeTextViewFind, AMatchInTheRestStillToComeIsSelectedWhenItComes)
{
    QString text;
    for (int i = 0; text.size() < 700 * 1000; ++i)
        text += QStringLiteral("let line%1 = %1;\r\n").arg(i);
    text += QStringLiteral("let needle = 0;\r\n");
    CodeTextView view;
    view.resize(700, 400);
    view.showText(text);
    ASSERT_TRUE(view.isRestToCome());
    view.showFindBar();
    QTest::keyClicks(view.findField(), QStringLiteral("needle"));
    view.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.textCursor().hasSelection(); }, 10000));
    EXPECT_EQ(selected(view), QStringLiteral("needle"));
    EXPECT_EQ(view.textCursor().selectionStart(), view.toPlainText().indexOf(QStringLiteral("needle")));
    EXPECT_FALSE(view.document()->isModified());
}

// Past the matches kept the count says "more than", and moving on still reaches every match.
TEST(CodeTextViewFind, MovingOnGoesPastTheMatchesCounted)
{
    const int many = int(TextFinder::matchLimit) * 3;
    CodeTextView view;
    view.resize(700, 400);
    view.showText(QStringLiteral("ab ").repeated(many));
    view.show();
    view.showFindBar();
    QTest::keyClicks(view.findField(), QStringLiteral("ab"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.isSearchDone(); }, 5000));
    EXPECT_EQ(matchLabel(view), QStringLiteral("%1+ matches").arg(TextFinder::matchLimit));
    QTextCursor last(view.document());
    last.setPosition(3 * (int(TextFinder::matchLimit) - 1));
    last.setPosition(last.position() + 2, QTextCursor::KeepAnchor);
    view.setTextCursor(last);
    ASSERT_TRUE(view.findNext());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.textCursor().selectionStart() == 3 * int(TextFinder::matchLimit); }, 5000));
    QTextCursor start(view.document());
    view.setTextCursor(start);
    ASSERT_TRUE(view.findPrevious());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.textCursor().selectionStart() == 3 * (many - 1); }, 5000));
    EXPECT_EQ(selected(view), QStringLiteral("ab"));
}

// Return pressed before a long text's matches are known is not lost: each press moves once they are.
TEST(CodeTextViewFind, ReturnsBeforeTheMatchesAreKnownEachCount)
{
    QString text;
    for (int i = 0; text.size() < 2 * 1024 * 1024; ++i)
        text += QStringLiteral("line %1 of a long text\n").arg(i);
    text += QStringLiteral("milk\nmilk\nmilk\n");
    CodeTextView view;
    view.resize(700, 400);
    view.showText(text);
    view.finishShowing();
    view.show();
    view.showFindBar();
    QTest::keyClicks(view.findField(), QStringLiteral("milk"));
    QTest::keyClick(view.findField(), Qt::Key_Return);
    QTest::keyClick(view.findField(), Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.isSearchDone() && view.textCursor().hasSelection(); }, 10000));
    const qsizetype last = view.toPlainText().lastIndexOf(QStringLiteral("milk"));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return view.textCursor().selectionStart() == last; }, 5000))
        << "at " << view.textCursor().selectionStart() << ", the third match is at " << last;

    // An edit under the open bar is searched too: the text as it is now, not as it was shown.
    QTextCursor start(view.document());
    start.insertText(QStringLiteral("MILK first "));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.isSearchDone() && view.matchCount() == 4; }, 10000))
        << view.matchCount();
    QTest::keyClick(view.findField(), Qt::Key_Return);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return view.textCursor().selectionStart() == 0; }, 5000))
        << view.textCursor().selectionStart();
}

namespace {

// The marks the view draws: the match moved to apart from the others (its own background).
struct Marks {
    int current = 0;
    int others = 0;
    std::optional<std::pair<int, int>> currentAt;
};

Marks marks(const CodeTextView &view)
{
    const QList<QTextEdit::ExtraSelection> selections = view.extraSelections();
    if (selections.isEmpty())
        return {};
    // The current match's background is the one no other mark has.
    QHash<QRgb, int> backgrounds;
    for (const QTextEdit::ExtraSelection &selection : selections)
        ++backgrounds[selection.format.background().color().rgba()];
    Marks counted;
    for (const QTextEdit::ExtraSelection &selection : selections) {
        if (backgrounds.size() > 1 && backgrounds.value(selection.format.background().color().rgba()) == 1) {
            ++counted.current;
            counted.currentAt = std::pair(selection.cursor.selectionStart(), selection.cursor.selectionEnd());
        } else {
            ++counted.others;
        }
    }
    return counted;
}

} // namespace

// With thousands of matches as with three, the match moved to is marked apart from the others and is on the
// screen; a word with no match then leaves nothing selected and nothing marked.
TEST(CodeTextViewFind, TheCurrentMatchIsMarkedWhateverTheCountAndNoMatchClearsIt)
{
    QString spaced;
    for (int i = 0; i < 5000; ++i)
        spaced += QStringLiteral("line %1 with a needle in it, and more after it to make it long\n").arg(i);
    const struct {
        const char *name;
        QString text;
    } rows[] = {
        {"three matches", QStringLiteral("one needle\ntwo needle\nthree needle\n")},
        {"5,000 matches on as many lines", spaced},
        {"5,000 matches on one line", QStringLiteral("needle ").repeated(5000)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        CodeTextView view;
        view.resize(700, 400);
        view.showText(row.text);
        view.show();
        view.showFindBar();
        QTest::keyClicks(view.findField(), QStringLiteral("needle"));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.isSearchDone() && view.textCursor().hasSelection(); },
                                             10000));
        QTest::keyClick(view.findField(), Qt::Key_Return);
        QTest::keyClick(view.findField(), Qt::Key_Return);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return marks(view).current == 1; }, 5000));
        const QTextCursor cursor = view.textCursor();
        EXPECT_EQ(marks(view).currentAt, std::pair(cursor.selectionStart(), cursor.selectionEnd()));
        EXPECT_GT(marks(view).others, 0) << "the other matches on the screen are marked too";
        EXPECT_TRUE(view.viewport()->rect().intersects(view.cursorRect(cursor))) << "scrolled to";

        QTest::keyClicks(view.findField(), QStringLiteral("zz"));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.isSearchDone(); }, 10000));
        EXPECT_EQ(view.matchCount(), 0);
        EXPECT_FALSE(view.textCursor().hasSelection()) << "the match of the word before stays selected";
        EXPECT_TRUE(view.extraSelections().isEmpty());
        EXPECT_EQ(matchLabel(view), QStringLiteral("0 matches"));
    }
}

// Emptying, replacing or ending a view whose find bar holds a word, with its marks drawn and a long search still
// running, touches nothing of the text it let go (the sanitized unit run reads what this one cannot see).
TEST(CodeTextViewFind, AFindGoesWithItsTextHoweverTheViewLetsItGo)
{
    QString longText;
    for (int i = 0; longText.size() < 3 * 1024 * 1024; ++i)
        longText += QStringLiteral("line %1 of a long text with a needle\n").arg(i);
    QString longLine = QStringLiteral("needle ").repeated(200000);
    const QString shortText = QStringLiteral("a needle\nanother needle\n");
    const struct {
        const char *name;
        std::function<void(CodeTextView &)> letGo;
    } ways[] = {
        {"emptied", [](CodeTextView &view) { view.showText(QString()); }},
        {"set anew", [&](CodeTextView &view) { view.setPlainText(shortText); }},
        {"cleared", [](CodeTextView &view) { view.clear(); }},
        {"another text", [&](CodeTextView &view) { view.showText(longLine); }},
        {"the bar closed", [](CodeTextView &view) { view.hideFindBar(); }},
    };
    for (const QString &text : {shortText, longText, longLine}) {
        for (const auto &way : ways) {
            SCOPED_TRACE(way.name);
            for (const bool waitForTheMatches : {true, false}) {
                auto view = std::make_unique<CodeTextView>();
                view->resize(700, 400);
                view->showText(text);
                view->show();
                view->showFindBar();
                QTest::keyClicks(view->findField(), QStringLiteral("needle"));
                if (waitForTheMatches)
                    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view->isSearchDone(); }, 10000));
                way.letGo(*view);
                QTest::keyClick(view->findField(), Qt::Key_Return);
                view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
                QTest::qWait(20);
                view.reset();
                // Whatever the search still had on its way arrives now, to a view that is gone.
                QTest::qWait(50);
            }
        }
    }
}

// Ctrl+F and the find keys over a long text still coming in need none of the rest: it keeps coming in its slices.
TEST(CodeTextViewFind, TheFindKeysLeaveTheRestOfALongTextToCome)
{
    QString text;
    for (int i = 0; text.size() < 2 * 1024 * 1024; ++i)
        text += QStringLiteral("let line%1 = %1;\n").arg(i);
    text += QStringLiteral("let needle = 0;\n");
    CodeTextView view;
    view.resize(700, 400);
    view.showText(text);
    ASSERT_TRUE(view.isRestToCome());
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(view.isFindBarVisible());
    EXPECT_TRUE(view.isRestToCome()) << "Ctrl+F appended the whole rest at once";
    QTest::keyClicks(view.findField(), QStringLiteral("needle"));
    view.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.textCursor().selectedText() == QStringLiteral("needle"); },
                                         20000));
}
