#include "Preview/ContentChrome.h"
#include "Preview/ContentViewerWindow.h"
#include "TextWindowSupport.h"
#include "Support/WindowTestActions.h"
#include "Support/TestEnvironment.h"
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/PanelStyle.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using TextWindowSupport::contents;
using TextWindowSupport::openText;

TEST(TextViewerTest, EditAndSaveWritesTheFile)
{
    const QString path = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("save"))
                                                        + QStringLiteral("/main.py"),
                                                    "print('hi')\n");
    auto window = openText(path);
    CodeTextView *text = window->textView();
    EXPECT_EQ(window->kind(), ContentViewerWindow::Kind::text);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("print('hi')\n"));
    EXPECT_EQ(text->highlighter()->language(), QStringLiteral("python"));
    EXPECT_FALSE(window->saveButton()->isEnabled()) << "loading is no edit";
    EXPECT_FALSE(window->isDirty());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("main.py"));
    EXPECT_TRUE(window->noticeLabel()->isHidden()) << "a text read whole says nothing";

    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, QStringLiteral("#"));
    text->insertPlainText(QStringLiteral(" é ✓"));
    EXPECT_TRUE(window->isDirty());
    EXPECT_TRUE(window->saveButton()->isEnabled());

    QSignalSpy saved(window.get(), &ContentViewerWindow::saveFinished);
    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.first().first().toString(), QString());
    EXPECT_EQ(contents(path), QByteArray("print('hi')\n# \xc3\xa9 \xe2\x9c\x93"));
    EXPECT_FALSE(window->isDirty());
    EXPECT_FALSE(window->saveButton()->isEnabled());
    EXPECT_EQ(window->saveButton()->text(), QStringLiteral("Saved ✓"));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window->saveButton()->text() == QStringLiteral("Save"); }, 3000));

    // The next edit makes it dirty again.
    QTest::keyClicks(text, QStringLiteral("x"));
    EXPECT_TRUE(window->saveButton()->isEnabled());
}

// A text that is not UTF-8 (bytes invalid in it, NUL bytes) shows with those bytes as U+FFFD, read-only, and says
// so; nothing typed or saved, even into a view made writable behind the window's back, reaches the file.
TEST(TextViewerTest, UnreadableOrCutTextIsNeverSavedOverTheFile)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("latin1"));
    const QByteArray latin1("Caf\xe9 cr\xe8me\0\n", 12);
    const QString path = TestEnvironment::writeFile(folder + QStringLiteral("/menu.txt"), latin1);
    auto window = openText(path);
    CodeTextView *text = window->textView();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Caf\uFFFD cr\uFFFDme\uFFFD\n"));
    EXPECT_TRUE(text->isReadOnly());
    ASSERT_FALSE(window->noticeLabel()->isHidden());
    EXPECT_EQ(window->noticeLabel()->text(),
              QStringLiteral("The file is not valid UTF-8 text: bytes that are not text show as \uFFFD. It is read-only "
                             "here and will not be saved."));
    QTest::keyClicks(text, QStringLiteral("typed"));
    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
    window->saveTapped();
    EXPECT_FALSE(window->saveButton()->isEnabled());
    EXPECT_EQ(contents(path), latin1);
    text->setReadOnly(false);
    QTest::keyClicks(text, QStringLiteral("typed"));
    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
    window->saveTapped();
    EXPECT_FALSE(window->hasUnsavedEdits());
    EXPECT_EQ(contents(path), latin1);

    // A file past the size limit is shown cut and read-only as well.
    QByteArray big = QByteArray(63, 'z').append('\n').repeated(256 * 1024);
    big.append("tail");
    const QString bigPath = TestEnvironment::writeFile(folder + QStringLiteral("/big.log"), big);
    auto bigWindow = openText(bigPath);
    EXPECT_TRUE(bigWindow->textView()->isReadOnly());
    EXPECT_EQ(bigWindow->textView()->highlighter()->language(), std::nullopt) << "too large to colour";
    // It says so, with the file's size and why it is read-only.
    ASSERT_FALSE(bigWindow->noticeLabel()->isHidden());
    EXPECT_EQ(bigWindow->noticeLabel()->text(),
              QStringLiteral("The file is longer than 16 MiB; only its beginning is shown. It is 16.8 MB in all and "
                             "read-only here: saving would cut it to this part."));
    EXPECT_EQ(bigWindow->textView()->geometry().top(), bigWindow->noticeLabel()->geometry().bottom() + 1)
        << "the text starts below the notice";
    bigWindow->textView()->setReadOnly(false);
    QTest::keyClicks(bigWindow->textView(), QStringLiteral("y"));
    bigWindow->saveTapped();
    EXPECT_EQ(QFileInfo(bigPath).size(), big.size());
}

// What every view of a document says over a text as it was read: the cut, the bytes that are not text, or both.
TEST(TextViewerTest, TheReadNoticeTellsWhyATextIsReadOnly)
{
    const QString cut = QStringLiteral("The file is longer than 16 MiB; only its beginning is shown.");
    const QString notText = QStringLiteral(
        "The file is not valid UTF-8 text: bytes that are not text show as \uFFFD. It is read-only here and will not "
        "be saved.");
    struct Row {
        const char *name;
        TextContent::Outcome outcome;
        qint64 fileSize;
        QString notice;
    };
    const qint64 over = ContentPages::textSizeLimit + 1;
    const Row rows[] = {
        {"read whole", TextContent::Outcome::loaded, 10, QString()},
        {"a failure says it in its text", TextContent::Outcome::failed, 0, QString()},
        {"cut", TextContent::Outcome::truncated, over,
         cut + QStringLiteral(" It is 16.8 MB in all and read-only here: saving would cut it to this part.")},
        {"not UTF-8", TextContent::Outcome::notUtf8, 10, notText},
        {"not UTF-8 and cut", TextContent::Outcome::notUtf8, over, cut + QLatin1Char(' ') + notText},
    };
    for (const Row &row : rows) {
        TextContent content;
        content.outcome = row.outcome;
        content.fileSize = row.fileSize;
        EXPECT_EQ(ContentChrome::readNotice(content), row.notice) << row.name;
    }
}

// A long text comes into the view in two (its first screen first); loading it is still no edit, and Save writes
// the whole file back with the edit, whenever the edit came.
TEST(TextViewerTest, ALongTextShownInTwoSavesWhole)
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 400 * 1000; ++i)
        bytes += "row " + QByteArray::number(i) + (i % 3 ? "\r\n" : "\n");
    const QString path = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("two-parts"))
                                                        + QStringLiteral("/rows.txt"), bytes);
    auto window = openText(path);
    CodeTextView *text = window->textView();
    EXPECT_FALSE(window->isDirty());
    EXPECT_FALSE(window->saveButton()->isEnabled());
    // At once, before the rest has had its turn.
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(text, QStringLiteral("!"));
    EXPECT_TRUE(window->isDirty());
    window->saveTapped();
    EXPECT_EQ(contents(path), bytes + "!");
}

// A text whose lines are too many or too long for an edit to stay within bounds shows whole, read-only, and says
// why; nothing typed reaches it and Save never writes it. A text read whole that fits shows no notice.
TEST(TextViewerTest, ATextPastTheLayoutsBoundsIsShownReadOnlyAndSaysSo)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("shapes"));
    const QString readOnly = QStringLiteral("Its lines are too long or too many to edit here, so it is shown read-only.");
    const struct {
        const char *name;
        QByteArray bytes;
        QString notice;
    } rows[] = {
        {"carriage-returns.txt", QByteArray(1024 * 1024, '\r'), readOnly},
        // Code says in the same line that it is shown without colours.
        {"one-line.js", QByteArray("var a = 1; ").repeated(30000),
         readOnly + QStringLiteral(" Shown without colours: its lines are too long or too many to colour.")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = TestEnvironment::writeFile(folder + QLatin1Char('/') + QLatin1String(row.name), row.bytes);
        auto window = openText(path);
        CodeTextView *text = window->textView();
        EXPECT_TRUE(text->isShownInPieces());
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_EQ(text->highlighter()->language(), std::nullopt);
        ASSERT_FALSE(window->noticeLabel()->isHidden());
        EXPECT_EQ(window->noticeLabel()->text(), row.notice);
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
        EXPECT_TRUE(text->textCursor().atEnd()) << "the keyboard still walks the text";
        QTest::keyClicks(text, QStringLiteral("typed"));
        EXPECT_FALSE(window->isDirty());
        EXPECT_FALSE(window->saveButton()->isEnabled());
        window->saveTapped();
        EXPECT_EQ(contents(path), row.bytes);

        // The next text in the same window is editable again, without the notice.
        const QString small = TestEnvironment::writeFile(folder + QStringLiteral("/small.txt"), "one\r\ntwo\r\n");
        QSignalSpy shown(window.get(), &ContentViewerWindow::textShown);
        window->loadText(QUrl::fromLocalFile(small));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return shown.count() > 0; }));
        EXPECT_FALSE(text->isShownInPieces());
        EXPECT_FALSE(text->isReadOnly());
        EXPECT_TRUE(window->noticeLabel()->isHidden());
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral("three"));
        window->saveTapped();
        EXPECT_EQ(contents(small), QByteArray("one\r\ntwo\r\nthree"));
    }
}

// A code text left plain says so in one quiet line over it: one above the coloured-text limit, and one whose
// colouring passed its budget. Coloured after all (an edit that brings it under its budget), it says nothing.
TEST(TextViewerTest, ACodeTextLeftPlainSaysSoInAQuietLine)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("plain"));
    const auto colourOf = [](const QLabel *label) { return label->palette().color(QPalette::WindowText); };
    const QString large = TestEnvironment::writeFile(folder + QStringLiteral("/large.js"),
                                                     QByteArray("var total = 1; // adds\n").repeated(12000));
    auto window = openText(large);
    CodeHighlighter *highlighter = window->textView()->highlighter();
    // A text this long is shown in two steps, and its language is set with the second: the colouring (and so the
    // notice) may not have begun when the text is first shown.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !window->noticeLabel()->isHidden(); }, 60000));
    EXPECT_EQ(window->noticeLabel()->text(),
              QStringLiteral("Shown without colours: only texts up to 262 KB are coloured."));
    EXPECT_EQ(colourOf(window->noticeLabel()), PanelStyle::textSecondary()) << "a quiet line, not a warning";
    EXPECT_FALSE(window->textView()->isReadOnly()) << "it can still be edited";

    const QString small = TestEnvironment::writeFile(folder + QStringLiteral("/small.js"),
                                                     QByteArray("var total = 1; // adds\n").repeated(8000));
    highlighter->setColouringBudget(0, CodeHighlighter::colouringBudgetBytes);
    QSignalSpy shown(window.get(), &ContentViewerWindow::textShown);
    window->loadText(QUrl::fromLocalFile(small));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return shown.count() > 0; }));
    EXPECT_TRUE(window->noticeLabel()->isHidden()) << "nothing said of the text before";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !window->noticeLabel()->isHidden(); }, 60000));
    EXPECT_EQ(window->noticeLabel()->text(),
              QStringLiteral("Shown without colours: colouring it took longer than it may."));

    // The text typed over the whole: a short one, coloured within its budget in any build.
    highlighter->setColouringBudget(CodeHighlighter::colouringBudgetMs, CodeHighlighter::colouringBudgetBytes);
    window->textView()->selectAll();
    QTest::keyClicks(window->textView(), QStringLiteral("var more = 2;"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->noticeLabel()->isHidden(); }, 60000));
    EXPECT_EQ(highlighter->plainReason(), CodeHighlighter::PlainReason::no);
}

// Closing a window with unsaved edits asks first: Save / Don't Save / Cancel, Cancel the default and Escape's
// answer. Each answer is checked on disk and on the window.
TEST(TextViewerTest, ClosingWithUnsavedEditsAsksAndEachAnswerHolds)
{
    struct Row {
        const char *answer;
        QByteArray onDisk;
        bool closed;
    };
    const Row rows[] = {
        {"Cancel", "draft\n", false},
        {"Don't Save", "draft\n", true},
        {"Save", "draft\nmore", true},
    };
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("unsaved"));
    for (const Row &row : rows) {
        const QString path = TestEnvironment::writeFile(folder + QStringLiteral("/plan.txt"), "draft\n");
        auto window = openText(path);
        window->textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(window->textView(), QStringLiteral("more"));
        ASSERT_TRUE(window->hasUnsavedEdits());

        EXPECT_FALSE(window->close()) << row.answer;
        EXPECT_FALSE(window->close()) << "a second close joins the open question";
        const QList<QMessageBox *> questions = window->findChildren<QMessageBox *>(QStringLiteral("unsavedEditsQuestion"));
        ASSERT_EQ(questions.size(), 1) << row.answer;
        QMessageBox *question = questions.first();
        EXPECT_EQ(question->text(), QStringLiteral("Do you want to save the changes you made to “plan.txt”?"));
        EXPECT_EQ(question->windowModality(), Qt::WindowModal);
        ASSERT_NE(question->defaultButton(), nullptr);
        EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(question->escapeButton(), question->defaultButton());
        EXPECT_TRUE(window->isVisible()) << "nothing closes before the answer";
        EXPECT_EQ(contents(path), QByteArray("draft\n")) << "nothing is written before the answer";

        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : question->buttons()) {
            if (button->text() == QString::fromUtf8(row.answer))
                chosen = button;
        }
        ASSERT_NE(chosen, nullptr) << row.answer;
        chosen->click();
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return window->isVisible() != row.closed; }, 3000)) << row.answer;
        EXPECT_EQ(contents(path), row.onDisk) << row.answer;
        EXPECT_EQ(window->hasUnsavedEdits(), !row.closed) << row.answer;
    }
}

TEST(TextViewerTest, AFailedSaveKeepsTheEditAndSaysSo)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("vanishing"));
    const QString path = TestEnvironment::writeFile(folder + QStringLiteral("/a.txt"), "one");
    auto window = openText(path);
    QTest::keyClicks(window->textView(), QStringLiteral("two"));
    QDir(folder).removeRecursively();
    QSignalSpy saved(window.get(), &ContentViewerWindow::saveFinished);
    window->saveTapped();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_FALSE(saved.first().first().toString().isEmpty());
    EXPECT_TRUE(window->isDirty());
    EXPECT_TRUE(window->saveButton()->isEnabled());
    auto *alert = window->findChild<QMessageBox *>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Couldn't save a.txt"));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    alert->close();
}

// Another program wrote the file after it was loaded: Save asks before writing over it, Cancel keeps the other
// program's version, Replace writes ours, and the next save (of what is now on disk) asks nothing. A change that
// keeps the size and the modification time is caught by the content.
TEST(TextViewerTest, SaveAsksBeforeWritingOverAChangeMadeElsewhere)
{
    const QString path = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("changed"))
                                                        + QStringLiteral("/plan.txt"),
                                                    "version one\n");
    const QDateTime modified = QFileInfo(path).lastModified();
    auto window = openText(path);
    window->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->textView(), QStringLiteral("mine"));
    TestEnvironment::writeFile(path, "version two\n");
    {
        QFile touched(path);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QSignalSpy saved(window.get(), &ContentViewerWindow::saveFinished);
    const auto answer = [&](const QString &button) {
        auto *question = window->findChild<QMessageBox *>();
        ASSERT_NE(question, nullptr) << "Save wrote without asking";
        EXPECT_EQ(question->text(), QStringLiteral("“plan.txt” changed on disk"));
        EXPECT_EQ(question->windowModality(), Qt::WindowModal);
        EXPECT_EQ(contents(path), QByteArray("version two\n")) << "written before the answer";
        for (QAbstractButton *choice : question->buttons()) {
            if (choice->text() == button)
                choice->click();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    window->saveTapped();
    answer(QStringLiteral("Cancel"));
    EXPECT_EQ(contents(path), QByteArray("version two\n"));
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(window->isDirty());
    EXPECT_TRUE(window->saveButton()->isEnabled());

    window->saveTapped();
    answer(QStringLiteral("Replace"));
    EXPECT_EQ(contents(path), QByteArray("version one\nmine"));
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.first().first().toString(), QString());
    EXPECT_FALSE(window->isDirty());

    QTest::keyClicks(window->textView(), QStringLiteral("!"));
    window->saveTapped();
    EXPECT_EQ(window->findChild<QMessageBox *>(), nullptr);
    EXPECT_EQ(contents(path), QByteArray("version one\nmine!"));
}

TEST(TextViewerTest, OnlyTheLatestLoadIsShown)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("sequence"));
    // The first file is large, so its read ends after the second's.
    const QString first = TestEnvironment::writeFile(folder + QStringLiteral("/first.txt"), QByteArray(8 << 20, 'f'));
    const QString second = TestEnvironment::writeFile(folder + QStringLiteral("/second.txt"), "second");
    ContentViewerWindow window(WindowTestActions::documents());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy shown(&window, &ContentViewerWindow::textShown);
    window.loadText(QUrl::fromLocalFile(first));
    window.loadText(QUrl::fromLocalFile(second));
    ASSERT_TRUE(shown.wait(5000));
    QTest::qWait(300);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(window.textView()->toPlainText(), QStringLiteral("second"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("second.txt"));
}

TEST(TextViewerTest, KeysZoomTheTextAndEscapeCloses)
{
    const QString path = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("zoom"))
                                                        + QStringLiteral("/z.rs"),
                                                    "fn main() {}\n");
    auto *window = new ContentViewerWindow(WindowTestActions::documents());
    QSignalSpy shown(window, &ContentViewerWindow::textShown);
    window->loadText(QUrl::fromLocalFile(path));
    window->show();
    ASSERT_TRUE(shown.wait(5000));
    CodeTextView *text = window->textView();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(text, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_NEAR(window->zoomLevel(), 1.61051, 1e-5);
    EXPECT_NEAR(text->font().pointSizeF(), text->highlighter()->codeFont().pointSizeF(), 1e-9);
    QTest::keyClick(text, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(window->zoomLevel(), 1.0);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(text, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LE(window->zoomLevel(), 0.25);
    EXPECT_GT(window->zoomLevel(), 0.2272);

    QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(text->isFindBarVisible());

    QPointer<ContentViewerWindow> guard(window);
    QTest::keyClick(text->findField(), Qt::Key_Escape);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return guard.isNull(); }, 2000)) << "closing deletes the window";
}
