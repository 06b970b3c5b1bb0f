#include "Media/MediaInfo.h"
#include "Platform/SessionEnd.h"
#include "Platform/SystemEvents.h"
#include "Preview/ContentChrome.h"
#include "Preview/ContentPanel.h"
#include "Preview/ContentViewerWindow.h"
#include "Support/TestEnvironment.h"
#include "Support/WindowTestActions.h"
#include "TextWindowSupport.h"
#include "UI/CodeTextView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using TextWindowSupport::contents;
using TextWindowSupport::openText;

namespace {

void typeAtTheEnd(CodeTextView *view, const QString &text)
{
    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view, text);
}

// A quit as the application's own quit() delivers it; whether it went on to the windows.
bool quit()
{
    QEvent event(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
    return event.isAccepted();
}

QMessageBox *editsQuestion(QWidget *window)
{
    return window->findChild<QMessageBox *>(QStringLiteral("unsavedEditsQuestion"));
}

void answer(QMessageBox *question, const QString &label)
{
    for (QAbstractButton *button : question->buttons()) {
        if (button->text() == label) {
            button->click();
            break;
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What the session-end check found wrong, said on the standard error (the parent shows it).
int failures = 0;
void check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

// The session ends (SIGTERM, as a logout sends) while the viewer holds edits of a file whose name is 238 ASCII
// bytes and the content panel edits of one named with 84 CJK characters: both copies are written under names that
// fit (the date first, the extension kept), and the quit goes on. Then, with the folder blocked, a copy cannot be
// written: the edits stay in the view and the quit is held for the question. Exits with the number of failures.
[[noreturn]] void endTheSessionWithEdits()
{
    SystemEvents events;
    ::raise(SIGTERM);
    check(TestEnvironment::waitFor([] { return SystemEvents::isTerminating(); }), "the termination was noted");

    const QString folder = TestEnvironment::makeFolder(QStringLiteral("long-names"));
    const QString ascii = TestEnvironment::writeFile(folder + QLatin1Char('/') + QString(234, QLatin1Char('a'))
                                                         + QStringLiteral(".txt"),
                                                     "ascii\r\n");
    const QString cjk = TestEnvironment::writeFile(folder + QLatin1Char('/') + QString(84, QChar(0x6587))
                                                       + QStringLiteral(".md"),
                                                   "cjk\n");
    check(!ascii.isEmpty() && !cjk.isEmpty(), "the files with long names were written");
    auto viewer = openText(ascii);
    typeAtTheEnd(viewer->textView(), QStringLiteral("late"));
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    panel.show();
    QSignalSpy shown(&panel, &ContentPanel::textShown);
    panel.load(MediaInfo(QUrl::fromLocalFile(cjk), true, MediaInfo::Kind::text));
    check(TestEnvironment::waitFor([&] { return shown.count() > 0; }), "the panel showed the text");
    panel.textView()->moveCursor(QTextCursor::End);
    panel.textView()->insertPlainText(QStringLiteral("\u665a"));
    check(viewer->hasUnsavedEdits() && panel.hasUnsavedEdits(), "both views hold edits");

    check(quit(), "the quit went on once the edits were taken");
    check(!viewer->hasUnsavedEdits() && !panel.hasUnsavedEdits(), "taken edits are settled at once");
    // The copies are written off the main thread; the end waits for them.
    SessionEnd::waitForKeptCopies();
    check(SessionEnd::keptEveryCopy(), "every copy reached the disk");
    QDir kept(ContentChrome::unsavedEditsFolder());
    const QStringList names = kept.entryList(QDir::Files);
    check(names.size() == 2, "two copies were kept");
    const QRegularExpression dated(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d "));
    for (const QString &name : names) {
        std::fprintf(stderr, "kept: %s (%d bytes)\n", qPrintable(name), int(name.toUtf8().size()));
        check(name.toUtf8().size() <= 255, "the name fits a file name");
        check(dated.match(name).hasMatch(), "the name starts with the date");
        if (name.endsWith(QStringLiteral(".txt"))) {
            check(name.contains(QStringLiteral(" aaaa")), "the name goes on with the file's own");
            check(contents(kept.filePath(name)) == "ascii\r\nlate", "the viewer's copy holds the file and the edit");
        } else {
            check(name.endsWith(QStringLiteral("\u6587.md")), "the name is cut at a character, the extension kept");
            check(contents(kept.filePath(name)) == QStringLiteral("cjk\n\u665a").toUtf8(),
                  "the panel's copy holds the file and the edit");
        }
    }
    check(!viewer->hasUnsavedEdits() && !panel.hasUnsavedEdits(), "kept edits are settled");
    check(contents(ascii) == "ascii\r\n" && contents(cjk) == "cjk\n", "the files themselves are untouched");

    // A copy that cannot be written keeps nothing: the edits stay, and the quit waits for the question.
    viewer = openText(ascii);
    typeAtTheEnd(viewer->textView(), QStringLiteral("later"));
    check(kept.removeRecursively(), "the folder was removed");
    check(!TestEnvironment::writeFile(kept.path(), "in the way").isEmpty(), "a file stands in the folder's place");
    check(!quit(), "the quit is held");
    check(viewer->hasUnsavedEdits(), "the edits stay in the view");
    check(viewer->isVisible(), "the view stays");
    check(editsQuestion(viewer.get()) != nullptr, "the user is asked after all");

    std::fflush(stderr);
    ::_exit(failures);
}

} // namespace

// Runs in a process of its own: a termination cannot be taken back.
TEST(UnsavedEditsTest, SessionEndKeepsEditsOfFilesWithLongNames)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endTheSessionWithEdits(), ::testing::ExitedWithCode(0), "");
}

// A quit while two views hold edits asks about each in turn, holding everything (windows and all) meanwhile.
// Cancel on the second question ends the quit whole: the first view's Don't Save is taken back with it. Asked
// again, Save and Don't Save settle both.
TEST(UnsavedEditsTest, AQuitAsksAboutEveryViewAndCancelEndsItWhole)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("quit"));
    const QString first = TestEnvironment::writeFile(folder + QStringLiteral("/first.txt"), "one\r\n");
    const QString second = TestEnvironment::writeFile(folder + QStringLiteral("/second.txt"), "two\n");
    auto a = openText(first);
    auto b = openText(second);
    typeAtTheEnd(a->textView(), QStringLiteral("A"));
    typeAtTheEnd(b->textView(), QStringLiteral("B"));

    EXPECT_FALSE(quit()) << "nothing closes while edits are unsettled";
    ASSERT_NE(editsQuestion(a.get()), nullptr);
    EXPECT_EQ(editsQuestion(b.get()), nullptr) << "one question at a time";
    EXPECT_TRUE(a->isVisible() && b->isVisible());
    answer(editsQuestion(a.get()), QStringLiteral("Don't Save"));
    ASSERT_NE(editsQuestion(b.get()), nullptr);
    answer(editsQuestion(b.get()), QStringLiteral("Cancel"));
    EXPECT_TRUE(a->isVisible() && b->isVisible());
    EXPECT_TRUE(a->hasUnsavedEdits()) << "Cancel took back the quit and the Don't Save on its way";
    EXPECT_TRUE(b->hasUnsavedEdits());

    EXPECT_FALSE(quit());
    ASSERT_NE(editsQuestion(a.get()), nullptr);
    answer(editsQuestion(a.get()), QStringLiteral("Save"));
    ASSERT_NE(editsQuestion(b.get()), nullptr);
    answer(editsQuestion(b.get()), QStringLiteral("Don't Save"));
    EXPECT_FALSE(a->hasUnsavedEdits());
    EXPECT_FALSE(b->hasUnsavedEdits());
    EXPECT_EQ(contents(first), QByteArray("one\r\nA"));
    EXPECT_EQ(contents(second), QByteArray("two\n"));
}
