#include "UI/CodeTextView.h"

#include "Support/TestEnvironment.h"

#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// A view whose paste the test hands in, as Ctrl+V, a middle click or a drop do.
class PastingView : public CodeTextView {
public:
    void paste(const QString &text)
    {
        QMimeData data;
        data.setText(text);
        insertFromMimeData(&data);
    }
};

// Many short lines, as a log or a table is.
QString shortLines(int count, const char *what)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("%1 %2\n").arg(QLatin1String(what)).arg(i);
    return text;
}

} // namespace

// What a kept copy of a paste is made of must be what the view makes of it: every kind of break, the frame marks and
// the characters a text view keeps as they are, as QTextCursor::insertText lays them into a document.
TEST(CodeTextViewPaste, TheRawTextOfATextIsWhatADocumentMakesOfIt)
{
    const QStringList texts{
        QStringLiteral("plain"),
        QStringLiteral("a\nb\r\nc\rd"),
        QStringLiteral("\r\n\r\n\n\r\r"),
        QStringLiteral("ends in a CR\r"),
        QStringLiteral("para\u2029line\u2028nbsp\u00a0end"),
        QStringLiteral("frames\uFDD0in\uFDD1out"),
        QStringLiteral("smile \U0001F600\r\n"),
        QString(),
    };
    for (const QString &text : texts) {
        QTextDocument document;
        QTextCursor(&document).insertText(text);
        EXPECT_EQ(CodeTextView::rawTextOf(text), document.toRawText()) << text.toStdString();
    }
}

// A long paste of short lines comes in slices the event loop runs between; the text it comes to is known whole from
// its first moment; it ends as the paste taken at once would, one step to undo.
TEST(CodeTextViewPaste, ALongPasteComesInSlicesAndIsKnownWholeFromTheStart)
{
    PastingView view;
    view.resize(600, 400);
    const QString text = shortLines(2000, "the long text");
    view.showText(text);
    view.setReadOnly(false);
    view.finishShowing();
    QTextCursor end = view.textCursor();
    end.movePosition(QTextCursor::End);
    view.setTextCursor(end);
    const QString paste = shortLines(60000, "the pasted text");
    const QString whole = text + paste;

    view.paste(paste);
    ASSERT_TRUE(view.isPasteUnderWay()) << "taken at once";
    EXPECT_LT(view.document()->characterCount(), whole.size());
    EXPECT_TRUE(view.document()->isModified());
    // From the first slice on, the text to come is the whole: what an end keeps.
    EXPECT_EQ(view.rawTextToCome()(), CodeTextView::rawTextOf(whole));
    int turns = 0;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        ++turns;
        if (view.isPasteUnderWay())
            EXPECT_EQ(view.rawTextToCome()(), CodeTextView::rawTextOf(whole));
        return !view.isPasteUnderWay();
    }, 60000));
    EXPECT_GT(turns, 2) << "the event loop ran while the paste came in";
    EXPECT_EQ(view.toPlainText(), whole);
    EXPECT_EQ(view.textCursor().position(), view.document()->characterCount() - 1) << "the caret after the paste";
    view.document()->undo();
    EXPECT_EQ(view.toPlainText(), text) << "one step to undo";
}

// A key, a click or Save that comes while a paste is taken in finds the whole paste in place; a selection is what the
// paste replaces; a new text drops a paste of the one before.
TEST(CodeTextViewPaste, WhatComesDuringAPasteFindsItWhole)
{
    PastingView view;
    view.resize(600, 400);
    view.showText(QStringLiteral("head\nmiddle\ntail\n"));
    view.setReadOnly(false);
    QTextCursor middle(view.document());
    middle.setPosition(5);
    middle.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view.setTextCursor(middle);
    const QString paste = shortLines(20000, "pasted");
    view.paste(paste);
    ASSERT_TRUE(view.isPasteUnderWay());
    QTest::keyClicks(&view, QStringLiteral("x"));
    EXPECT_FALSE(view.isPasteUnderWay());
    EXPECT_EQ(view.toPlainText(), QStringLiteral("head\n") + paste + QStringLiteral("x\ntail\n"));

    // Save reads the document after finishShowing().
    view.paste(paste);
    ASSERT_TRUE(view.isPasteUnderWay());
    view.finishShowing();
    EXPECT_FALSE(view.isPasteUnderWay());
    EXPECT_EQ(view.toPlainText(), QStringLiteral("head\n") + paste + QStringLiteral("x") + paste
                                      + QStringLiteral("\ntail\n"));

    view.paste(paste);
    ASSERT_TRUE(view.isPasteUnderWay());
    view.showText(QStringLiteral("another\n"));
    EXPECT_FALSE(view.isPasteUnderWay());
    TestEnvironment::waitFor([] { return false; }, 200);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("another\n"));
}

// The rest of a long text still to come is part of the text to come, after everything.
TEST(CodeTextViewPaste, TheRestOfATextShownInTwoIsPartOfTheTextToCome)
{
    PastingView view;
    view.resize(600, 400);
    const QString text = shortLines(40000, "line\r");
    view.showText(text);
    ASSERT_TRUE(view.isRestToCome());
    EXPECT_EQ(view.rawTextToCome()(), CodeTextView::rawTextOf(text));
}
