#include "FakeImageSource.h"
#include "IgnoredInspectActions.h"

#include "Inspect/ImageInspectWindow.h"
#include "Inspect/InspectDocumentView.h"
#include "Support/TestEnvironment.h"
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "WebTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

QString writeDocument(const QString &name, const QByteArray &text)
{
    return TestEnvironment::writeFile(TestEnvironment::makeFolder("documents-" + name) + "/" + name, text);
}

} // namespace

// Renders come for every load result (a file size, metadata, a task change); the document must not load again for
// each, only when it becomes the focused item or after a failed load.
TEST(InspectDocumentView, ADocumentLoadsWhenFocusedNotOnEveryRender)
{
    auto state = std::make_shared<FakeImageSource::State>();
    ImageInspectWindow window(std::make_unique<FakeImageSource>(state), ignoredInspectActions());
    const QString notes = writeDocument("notes.md", "# Title\n\nFish & chips > 3 < 4\n");
    const QUrl image = QUrl::fromLocalFile("/pictures/0.png");
    window.show({MediaInfo(QUrl::fromLocalFile(notes), true, MediaInfo::Kind::markdown),
                 MediaInfo(image, true, MediaInfo::Kind::image)},
                QList<std::optional<LoadedMedia>>(2), 0, std::nullopt);
    ASSERT_TRUE(window.documentView());
    EXPECT_EQ(window.documentLoads(), 1);
    QWebEngineView *view = nullptr;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return (view = window.documentView()->webView()) != nullptr; }));
    // The markdown reaches the page as written ("&", "<" and ">" included) and is rendered.
    ASSERT_TRUE(WebTest::waitForScript(view->page(), "document.getElementById('rendered') && "
                                                     "document.getElementById('rendered').textContent.includes('Title')"));
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(WebTest::run(view->page(), "document.getElementById('rendered').textContent.includes('Fish & chips > 3 < 4')")
                    .toBool());

    // Load results for the other item render the session again and again.
    ASSERT_TRUE(state->complete(FakeImageSource::Kind::fileSize, QUrl::fromLocalFile(notes), std::nullopt, 30));
    ASSERT_TRUE(state->complete(FakeImageSource::Kind::metadata, QUrl::fromLocalFile(notes)));
    ASSERT_TRUE(state->complete(FakeImageSource::Kind::preview, image, QImage(8, 8, QImage::Format_RGB32)));
    EXPECT_EQ(window.documentLoads(), 1);

    // Back to the document after the image: it loads again.
    window.navigate(1);
    window.navigate(-1);
    EXPECT_EQ(window.documentLoads(), 2);

    // The file is edited and opened again in a new session: the page shows what the file holds now.
    TestEnvironment::writeFile(notes, "# Second draft\n");
    window.show({MediaInfo(QUrl::fromLocalFile(notes), true, MediaInfo::Kind::markdown)},
                QList<std::optional<LoadedMedia>>(1), 0, std::nullopt);
    EXPECT_EQ(window.documentLoads(), 3);
    EXPECT_TRUE(WebTest::waitForScript(view->page(),
                                       "document.getElementById('rendered') && "
                                       "document.getElementById('rendered').textContent.includes('Second draft')"));
}

TEST(InspectDocumentView, TheWindowTakesItsKeysBeforeTheWebView)
{
    auto state = std::make_shared<FakeImageSource::State>();
    ImageInspectWindow window(std::make_unique<FakeImageSource>(state), ignoredInspectActions());
    int closes = 0;
    window.onClose = [&closes] { ++closes; };
    int menuCloses = 0;
    auto *menuClose = new QAction(&window);
    menuClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    menuClose->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(menuClose, &QAction::triggered, [&menuCloses] { ++menuCloses; });
    window.addAction(menuClose);

    const QString notes = writeDocument("notes.md", "# Notes\n");
    window.show({MediaInfo(QUrl::fromLocalFile(notes), true, MediaInfo::Kind::markdown),
                 MediaInfo(QUrl::fromLocalFile("/pictures/0.png"), true, MediaInfo::Kind::image)},
                QList<std::optional<LoadedMedia>>(2), 0, std::nullopt);
    QWebEngineView *view = nullptr;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return (view = window.documentView()->webView()) != nullptr; }));
    ASSERT_TRUE(WebTest::waitForScript(view->page(), "document.body && document.body.innerText.includes('Notes')"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view->focusProxy() != nullptr; }));
    QWidget *target = view->focusProxy();
    target->setFocus();

    QTest::keyClick(target, Qt::Key_Right);
    EXPECT_EQ(window.session()->focusedIndex, 1);
    QTest::keyClick(target, Qt::Key_Left);
    EXPECT_EQ(window.session()->focusedIndex, 0);

    // A code file shows in the code view, which gives the window its keys as well.
    const QString code = writeDocument("script.py", "print('hello')\n");
    window.show({MediaInfo(QUrl::fromLocalFile(code), true, MediaInfo::Kind::text),
                 MediaInfo(QUrl::fromLocalFile("/pictures/0.png"), true, MediaInfo::Kind::image)},
                QList<std::optional<LoadedMedia>>(2), 0, std::nullopt);
    CodeTextView *text = window.documentView()->textView();
    ASSERT_TRUE(text);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return text->toPlainText() == QStringLiteral("print('hello')\n"); }));
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Right);
    EXPECT_EQ(window.session()->focusedIndex, 1);
    QTest::keyClick(text, Qt::Key_Left);
    EXPECT_EQ(window.session()->focusedIndex, 0);
    // Keys typed into its find field are the field's: its arrows move in it and Escape closes the bar alone.
    QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(text->isFindBarVisible());
    QTest::keyClicks(text->findField(), QStringLiteral("hello"));
    QTest::keyClick(text->findField(), Qt::Key_Left);
    QTest::keyClick(text->findField(), Qt::Key_Right);
    EXPECT_EQ(window.session()->focusedIndex, 0);
    EXPECT_EQ(text->findField()->text(), QStringLiteral("hello"));
    QTest::keyClick(text->findField(), Qt::Key_Escape);
    EXPECT_FALSE(text->isFindBarVisible());
    EXPECT_EQ(closes, 0);
    text->setFocus();
    QTest::keyClick(text, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(menuCloses, 0);
}

// Code shows in a read-only code view, coloured by its language in the colouring helper as the content panel's is,
// never in the page's renderer; a text that is not UTF-8 shows too, with its bytes that are not text replaced, under
// a notice that says so.
TEST(InspectDocumentView, CodeIsColouredInTheCodeViewAndATextThatIsNotUtf8SaysSo)
{
    auto state = std::make_shared<FakeImageSource::State>();
    ImageInspectWindow window(std::make_unique<FakeImageSource>(state), ignoredInspectActions());
    window.resize(800, 600);
    window.show();
    const QString code = writeDocument("style.css", "body { color: red; }\n");
    window.show({MediaInfo(QUrl::fromLocalFile(code), true, MediaInfo::Kind::text)},
                QList<std::optional<LoadedMedia>>(1), 0, std::nullopt);
    CodeTextView *text = window.documentView()->textView();
    ASSERT_TRUE(text);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return text->toPlainText() == QStringLiteral("body { color: red; }\n"); }));
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->highlighter()->language(), QStringLiteral("css"));
    EXPECT_TRUE(window.documentView()->webView() == nullptr || window.documentView()->webView()->isHidden())
        << "no page colours the code";

    const QString notText = writeDocument("menu.txt", QByteArray("Caf\xe9\0\n", 6));
    window.show({MediaInfo(QUrl::fromLocalFile(notText), true, MediaInfo::Kind::text)},
                QList<std::optional<LoadedMedia>>(1), 0, std::nullopt);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return text->toPlainText() == QStringLiteral("Caf\uFFFD\uFFFD\n"); }));
    QLabel *notice = window.documentView()->findChild<QLabel *>(QStringLiteral("cutNotice"));
    ASSERT_TRUE(notice && notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("The file is not valid UTF-8 text"))) << notice->text().toStdString();
    EXPECT_GE(text->geometry().top(), notice->geometry().bottom());
}

// A text past the 16 MiB the inspector reads shows its beginning under a notice that says so, above the page; the
// next document, read whole, shows none.
TEST(InspectDocumentView, ATextTooLongToShowWholeSaysItIsCut)
{
    auto state = std::make_shared<FakeImageSource::State>();
    ImageInspectWindow window(std::make_unique<FakeImageSource>(state), ignoredInspectActions());
    const QByteArray line("0123456789 the same line again and again, numbered only by where it stands\n");
    QByteArray text;
    while (text.size() <= 16 * 1024 * 1024)
        text += line;
    const QString huge = writeDocument("huge.txt", text);
    window.show({MediaInfo(QUrl::fromLocalFile(huge), true, MediaInfo::Kind::text)},
                QList<std::optional<LoadedMedia>>(1), 0, std::nullopt);
    ASSERT_TRUE(window.documentView());
    QLabel *notice = nullptr;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            notice = window.documentView()->findChild<QLabel *>(QStringLiteral("cutNotice"));
            return notice && notice->isVisible();
        },
        60000));
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("The file is longer than 16 MiB; only its beginning is shown.")))
        << notice->text().toStdString();
    ASSERT_TRUE(window.documentView()->textView());
    EXPECT_GT(notice->height(), 0);
    EXPECT_GE(window.documentView()->textView()->geometry().top(), notice->geometry().bottom());

    const QString small = writeDocument("small.txt", "print('whole')\n");
    window.show({MediaInfo(QUrl::fromLocalFile(small), true, MediaInfo::Kind::text)},
                QList<std::optional<LoadedMedia>>(1), 0, std::nullopt);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !notice->isVisible(); }, 30000));
}
