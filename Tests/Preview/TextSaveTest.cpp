#include "Media/MediaInfo.h"
#include "Preview/ContentPanel.h"
#include "Preview/ContentViewerWindow.h"
#include "Support/TestEnvironment.h"
#include "Support/WindowTestActions.h"
#include "TextWindowSupport.h"
#include "UI/CodeTextView.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using TextWindowSupport::contents;

namespace {

// One edit as a user makes it: the cursor put after the first `after` of the shown text (at the end when null),
// `remove` characters deleted, then `typed` typed key by key ('\n' is Return, '\r' is Shift+Return).
struct Edit {
    const char *after = nullptr;
    int remove = 0;
    const char *typed = "";
};

void apply(CodeTextView *view, const Edit &edit)
{
    QTextCursor cursor = view->textCursor();
    if (edit.after) {
        const QString marker = QString::fromUtf8(edit.after);
        const qsizetype at = view->toPlainText().indexOf(marker);
        ASSERT_GE(at, 0) << edit.after;
        cursor.setPosition(int(at + marker.size()));
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    view->setTextCursor(cursor);
    for (int i = 0; i < edit.remove; ++i)
        QTest::keyClick(view, Qt::Key_Delete);
    for (const QChar character : QString::fromUtf8(edit.typed)) {
        if (character == QLatin1Char('\n'))
            QTest::keyClick(view, Qt::Key_Return);
        else if (character == QLatin1Char('\r'))
            QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
        else
            QTest::keyClicks(view, QString(character));
    }
}

struct Row {
    const char *name;
    QByteArray before;
    QList<Edit> edits;
    QByteArray saved;
};

// Thirteen lines with every kind of break, CRLF the most frequent, for edits far apart.
const QByteArray mixed = "l1\r\nl2\nl3\rl4\r\nl5\nl6\rl7\r\nl8\nl9\rl10\r\nl11\nl12\r\nl13";

const Row rows[] = {
    {"a letter at the end of a CRLF file", "one\r\ntwo\r\n", {{nullptr, 0, "x"}}, "one\r\ntwo\r\nx"},
    {"an edit in the middle of a CRLF file", "one\r\ntwo\r\nthree\r\n", {{"one\n", 3, "2"}}, "one\r\n2\r\nthree\r\n"},
    {"lone CR breaks", "a\rb\r", {{nullptr, 0, "x"}}, "a\rb\rx"},
    {"mixed breaks keep each line's own", "a\r\nb\nc\rd", {{"b", 0, "X"}}, "a\r\nbX\nc\rd"},
    {"no-break spaces", "a\xC2\xA0" "b\xC2\xA0\n", {{nullptr, 0, "x"}}, "a\xC2\xA0" "b\xC2\xA0\nx"},
    {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", {{nullptr, 0, "!"}},
     "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c!"},
    {"a byte order mark", "\xEF\xBB\xBF" "head\n", {{nullptr, 0, "x"}}, "\xEF\xBB\xBF" "head\nx"},
    {"a typed line at the very start of a file with a byte order mark", "\xEF\xBB\xBF" "a\r\n", {{"", 0, "z\n"}},
     "\xEF\xBB\xBF" "z\r\na\r\n"},
    {"no final line break", "last line", {{nullptr, 0, "!"}}, "last line!"},
    {"new lines take the file's CRLF", "a\r\nb\r\n", {{"a", 0, "\nc"}}, "a\r\nc\r\nb\r\n"},
    {"new lines take the file's CR", "a\rb", {{nullptr, 0, "\n"}}, "a\rb\r"},
    {"Shift+Return is a line break too", "a\r\nb", {{"a", 0, "\r"}}, "a\r\n\r\nb"},
    {"a file without breaks takes LF", "", {{nullptr, 0, "x\ny"}}, "x\ny"},
    {"two lines joined", "a\r\nb\rc\r\n", {{"a", 1, ""}}, "ab\rc\r\n"},
    {"a CR and an LF brought together stay two breaks", "a\rz\nb", {{"a\n", 1, ""}}, "a\r\r\nb"},
    {"an empty line inside a deleted stretch", "ead\re\n\rz\ndb\nwM\n", {{"", 8, ""}}, "\ndb\nwM\n"},
    {"the whole text replaced", "a\r\nb\r\n", {{"", 4, "new\nlines"}}, "new\r\nlines"},
    {"edits far apart in a mixed file, one adding a line", mixed, {{"l2", 0, "\nnew"}, {"l11", 0, "!"}},
     "l1\r\nl2\nnew\r\nl3\rl4\r\nl5\nl6\rl7\r\nl8\nl9\rl10\r\nl11!\nl12\r\nl13"},
    {"edits far apart in a mixed file, one joining lines", mixed, {{"l3", 1, ""}, {"l12", 0, "."}},
     "l1\r\nl2\nl3l4\r\nl5\nl6\rl7\r\nl8\nl9\rl10\r\nl11\nl12.\r\nl13"},
};

} // namespace

// Save writes back the file that was read plus exactly the edit: line breaks of every kind (per line), the byte
// order mark and every character a text view hands out changed are written as they were read; a break the user
// types takes the file's own kind. Through the viewer window and through the content panel.
TEST(TextSaveTest, SavingWritesTheFileAsReadPlusTheEdit)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("round-trip"));
    for (const Row &row : rows) {
        const QString path = folder + QStringLiteral("/text.txt");
        {
            SCOPED_TRACE(std::string("viewer: ") + row.name);
            TestEnvironment::writeFile(path, row.before);
            const auto window = TextWindowSupport::openText(path);
            for (const Edit &edit : row.edits)
                apply(window->textView(), edit);
            QSignalSpy saved(window.get(), &ContentViewerWindow::saveFinished);
            window->saveTapped();
            ASSERT_EQ(saved.count(), 1);
            EXPECT_EQ(saved.first().first().toString(), QString());
            EXPECT_EQ(contents(path), row.saved);
            // The next save starts from what is now on disk.
            window->textView()->moveCursor(QTextCursor::End);
            QTest::keyClicks(window->textView(), QStringLiteral("+"));
            window->saveTapped();
            EXPECT_EQ(contents(path), row.saved + "+");
        }
        {
            SCOPED_TRACE(std::string("panel: ") + row.name);
            TestEnvironment::writeFile(path, row.before);
            ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
            panel.show();
            QSignalSpy shown(&panel, &ContentPanel::textShown);
            panel.load(MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::text));
            ASSERT_TRUE(shown.wait(5000));
            for (const Edit &edit : row.edits)
                apply(panel.textView(), edit);
            QSignalSpy saved(&panel, &ContentPanel::saveFinished);
            panel.saveTapped();
            ASSERT_EQ(saved.count(), 1);
            EXPECT_EQ(saved.first().first().toString(), QString());
            EXPECT_EQ(contents(path), row.saved);
            EXPECT_FALSE(panel.hasUnsavedEdits());
        }
    }
}

// The content panel shows a text that is not UTF-8 read-only, under its notice, and never writes it back: not after
// keys typed and Ctrl+S, not from a view made writable behind its back.
TEST(TextSaveTest, APanelNeverSavesATextThatIsNotUtf8)
{
    const QByteArray bytes("name\tvalue\r\n\xff\xfe\0\0row\r\n", 21);
    const QString path = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("not-utf8"))
                                                        + QStringLiteral("/table.csv"),
                                                    bytes);
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    panel.show();
    QSignalSpy shown(&panel, &ContentPanel::textShown);
    panel.load(MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::text));
    ASSERT_TRUE(shown.wait(5000));
    CodeTextView *text = panel.textView();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("name\tvalue\n\uFFFD\uFFFD\uFFFD\uFFFDrow\n"));
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_FALSE(panel.noticeLabel()->isHidden());
    EXPECT_TRUE(panel.noticeLabel()->text().startsWith(QStringLiteral("The file is not valid UTF-8 text")));
    QTest::keyClicks(text, QStringLiteral("typed"));
    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
    text->setReadOnly(false);
    QTest::keyClicks(text, QStringLiteral("typed"));
    panel.saveTapped();
    EXPECT_FALSE(panel.hasUnsavedEdits());
    EXPECT_EQ(contents(path), bytes);
}
