#include "FakeBackend/FakeBackend.h"
#include "Support/WindowTestActions.h"
#include "Media/MediaInfo.h"
#include "Platform/NotificationCenter.h"
#include "Preview/ContentPanel.h"
#include "Preview/ContentPages.h"
#include "Preview/ContentZoom.h"
#include "Preview/GitDiffWindow.h"
#include "Preview/ImageFillView.h"
#include "Preview/WebFindBar.h"
#include "Support/TestEnvironment.h"
#include "UI/CodeTextView.h"
#include "UI/FocusSweepLoadingView.h"
#include "UI/PanelStyle.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

MediaInfo item(const QUrl &url, MediaInfo::Kind kind)
{
    return MediaInfo(url, url.isLocalFile(), kind);
}

QByteArray pngOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The backend's "/slow.png": a small picture, answered after `delayMs`.
void routeSlowPicture(FakeBackend &backend, int delayMs)
{
    const QByteArray png = pngOfSize(64, 64);
    backend.route("GET", QStringLiteral("/slow.png"), [png, delayMs](const FakeBackend::Request &) {
        FakeBackend::Response response;
        response.contentType = "image/png";
        response.body = png;
        response.delayMs = delayMs;
        return response;
    });
}

// Loads an item and waits until its content is in.
void loadAndWait(const MediaInfo &info)
{
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    QSignalSpy loaded(&panel, &ContentPanel::contentLoaded);
    panel.load(info);
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
}

QString writePdf(const QString &path)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("Sans"), 40));
    painter.drawText(QRect(0, 0, 4000, 1000), QStringLiteral("One page"));
    painter.end();
    return path;
}

} // namespace

TEST(ContentPanelTest, WindowSizes)
{
    struct Row {
        const char *name;
        QSizeF image;
        std::optional<QSizeF> visible;
        QSizeF window;
    };
    const Row rows[] = {
        {"large photo capped by the screen's height", {4000, 3000}, QSizeF(1440, 900), {4000.0 * 620 / 3000, 720}},
        {"small image gets both minimums", {100, 50}, QSizeF(1440, 900), {300, 200}},
        {"no screen limits to 1024 × 640", {2000, 400}, std::nullopt, {1024, 304.8}},
        {"large screen still at most 1200 × 900", {3000, 3000}, QSizeF(2560, 1440), {800, 900}},
        {"fits as it is", {600, 400}, QSizeF(1440, 900), {600, 500}},
    };
    for (const Row &row : rows) {
        const QSizeF size = ContentPanel::imageWindowSize(row.image, row.visible);
        EXPECT_NEAR(size.width(), row.window.width(), 0.01) << row.name;
        EXPECT_NEAR(size.height(), row.window.height(), 0.01) << row.name;
    }
    EXPECT_EQ(ContentPanel::sizeFor(ContentPanel::Kind::markdown), QSize(720, 960));
    EXPECT_EQ(ContentPanel::sizeFor(ContentPanel::Kind::pdf), QSize(720, 960));
    EXPECT_EQ(ContentPanel::sizeFor(ContentPanel::Kind::webpage), QSize(970, 990));
}

TEST(ContentPanelTest, PanLimits)
{
    struct Row {
        const char *name;
        QPointF pan;
        QSizeF image, view;
        qreal zoom;
        QPointF expected;
    };
    const Row rows[] = {
        {"clamped to the overflow of a wide image", {500, 0}, {1200, 400}, {600, 400}, 2, {300, 0}},
        {"no vertical overflow keeps y at 0", {-500, 80}, {1200, 400}, {600, 400}, 2, {-300, 0}},
        {"inside the limits stays", {100, -10}, {400, 400}, {400, 400}, 3, {100, -10}},
        {"zoom 1 leaves the pan alone", {500, 500}, {1200, 400}, {600, 400}, 1, {500, 500}},
        {"no image leaves the pan alone", {500, 0}, {0, 0}, {600, 400}, 2, {500, 0}},
        {"zero-sized view leaves the pan alone", {500, 0}, {1200, 400}, {0, 0}, 2, {500, 0}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ImageFillView::constrainedPan(row.pan, row.image, row.view, row.zoom), row.expected) << row.name;

    // On screen the pan moves by pan × zoom: the image's edge can reach the middle of the view.
    EXPECT_EQ(ImageFillView::imageRect({1200, 400}, {600, 400}, 2, {300, 0}), QRectF(300, 0, 1200, 400));
}

TEST(ContentPanelTest, ImageViewDragsOnlyWhenZoomed)
{
    ImageFillView view;
    view.resize(600, 400);
    view.setImage(QImage(1200, 400, QImage::Format_RGB32), {1200, 400});
    view.show();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&view, QPoint(400, 100));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(400, 100));
    EXPECT_EQ(view.panOffset(), QPointF(0, 0)) << "at zoom 1 a drag moves nothing";

    view.setCurrentZoom(2);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(550, 100), view.mapToGlobal(QPointF(550, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(550, 100));
    EXPECT_EQ(view.panOffset(), QPointF(300, 0));
    // Zooming back does not clamp the pan.
    view.setCurrentZoom(1);
    EXPECT_EQ(view.panOffset(), QPointF(300, 0));
}

TEST(ContentPanelTest, ImageMetaLines)
{
    struct Row {
        const char *name;
        QString path;
        std::optional<qint64> size;
        std::optional<QSizeF> dimensions;
        QString line;
    };
    const Row rows[] = {
        {"extension only", "/p/photo.jpeg", std::nullopt, std::nullopt, "JPEG"},
        {"no extension, no size", "/p/photo", std::nullopt, std::nullopt, ""},
        {"all parts, fractions dropped", "/p/a.png", 1234567, QSizeF(640.7, 480.2), "PNG · 1.2 MB · 640 × 480"},
        {"zero dimensions are left out", "/p/a.gif", 12, QSizeF(0, 10), "GIF · 12 bytes"},
        {"a null extension is no value", "/p/a.null", std::nullopt, QSizeF(10, 10), "10 × 10"},
    };
    for (const Row &row : rows) {
        MediaInfo info(QUrl::fromLocalFile(row.path), true, MediaInfo::Kind::image);
        info.fileSize = row.size;
        info.dimensions = row.dimensions;
        EXPECT_EQ(ContentPanel::imageMetaLine(info), row.line) << row.name;
    }
}

TEST(ContentPanelTest, FallbackPageEncodesTheAddress)
{
    const QString page = ContentPanel::imageFallbackPage(
        QUrl(QStringLiteral("https://example.org/a\"><script>alert(1)</script>&x=é.png")));
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    EXPECT_EQ(page.count(QStringLiteral("<img")), 1);
    EXPECT_TRUE(page.contains(
        QStringLiteral("src=\"https://example.org/a%22%3E%3Cscript%3Ealert(1)%3C/script%3E&amp;x=%C3%A9.png\"")))
        << page.toStdString();
}

TEST(ContentPanelTest, TextLoadsDisableSaveAndDropLateResults)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("panel-text"));
    const QString first = TestEnvironment::writeFile(folder + QStringLiteral("/first.py"), "print(1)\n");
    const QString second = TestEnvironment::writeFile(folder + QStringLiteral("/second.txt"), "second\n");
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    panel.show();
    loadAndWait(item(QUrl::fromLocalFile(first), MediaInfo::Kind::text));
    EXPECT_EQ(panel.textView()->toPlainText(), QStringLiteral("print(1)\n"));
    EXPECT_FALSE(panel.saveButton()->isEnabled());
    panel.textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(panel.textView(), QStringLiteral("#"));
    EXPECT_TRUE(panel.saveButton()->isEnabled());

    // A new item waits for the answer about the edits, with the edited text still shown.
    panel.load(item(QUrl::fromLocalFile(second), MediaInfo::Kind::text));
    auto *question = panel.findChild<QMessageBox *>(QStringLiteral("unsavedEditsQuestion"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(panel.textView()->toPlainText(), QStringLiteral("print(1)\n#"));
    QAbstractButton *dontSave = nullptr;
    for (QAbstractButton *button : question->buttons()) {
        if (button->text() == QStringLiteral("Don't Save"))
            dontSave = button;
    }
    ASSERT_NE(dontSave, nullptr);
    dontSave->click();
    // Then it loads, and Save is disabled at once; the old text cannot go into the new file meanwhile.
    EXPECT_FALSE(panel.saveButton()->isEnabled());
    panel.saveTapped();
    QSignalSpy shown(&panel, &ContentPanel::textShown);
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(panel.textView()->toPlainText(), QStringLiteral("second\n"));
    QFile file(second);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second\n"));

    // A slow remote text loaded first, a local one after it: the remote one never shows.
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    backend.route("GET", QStringLiteral("/slow.txt"), [](const FakeBackend::Request &) {
        auto response = FakeBackend::Response::text("late text");
        response.delayMs = 600;
        return response;
    });
    backend.route("GET", QStringLiteral("/slow.md"), [](const FakeBackend::Request &) {
        auto response = FakeBackend::Response::text("# late page");
        response.delayMs = 600;
        return response;
    });
    panel.load(item(backend.baseUrl().resolved(QUrl(QStringLiteral("/slow.txt"))), MediaInfo::Kind::text));
    loadAndWait(item(QUrl::fromLocalFile(first), MediaInfo::Kind::text));
    panel.load(item(backend.baseUrl().resolved(QUrl(QStringLiteral("/slow.md"))), MediaInfo::Kind::markdown));
    loadAndWait(item(QUrl::fromLocalFile(second), MediaInfo::Kind::text));
    QTest::qWait(900);
    EXPECT_EQ(panel.textView()->toPlainText(), QStringLiteral("second\n"));
    EXPECT_EQ(panel.currentURL(), QUrl::fromLocalFile(second));
    EXPECT_TRUE(panel.textView()->isVisible()) << "the late markdown page replaced the text";
    backend.stop();
}

TEST(ContentPanelTest, FailedTextIsReadOnly)
{
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    panel.show();
    const QString missing = TestEnvironment::makeFolder(QStringLiteral("panel-missing")) + QStringLiteral("/gone.txt");
    loadAndWait(item(QUrl::fromLocalFile(missing), MediaInfo::Kind::text));
    EXPECT_TRUE(panel.textView()->isReadOnly());
    panel.textView()->insertPlainText(QStringLiteral("x"));
    EXPECT_FALSE(panel.saveButton()->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// A picture the decoder refuses shows the failure mark, not an empty page.
TEST(ContentPanelTest, UndecodableLocalImageShowsTheFailureMark)
{
    const QString broken = TestEnvironment::writeFile(
        TestEnvironment::makeFolder(QStringLiteral("panel-broken")) + QStringLiteral("/png-that-is-not.png"),
        QByteArray("\x89PNG\r\n\x1a\nnot really a picture", 28));
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    panel.show();
    QSignalSpy loaded(&panel, &ContentPanel::contentLoaded);
    panel.load(item(QUrl::fromLocalFile(broken), MediaInfo::Kind::image));
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
    EXPECT_FALSE(loaded.last().at(0).toBool());
    EXPECT_TRUE(panel.loadFailedView()->isVisible());
    EXPECT_FALSE(panel.imageView()->isVisible());
}

TEST(ContentPanelTest, ZoomReachesTextAndImages)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("panel-zoom"));
    const QString text = TestEnvironment::writeFile(folder + QStringLiteral("/zoom.txt"), "zoom\n");
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    panel.show();
    loadAndWait(item(QUrl::fromLocalFile(text), MediaInfo::Kind::text));
    struct Row {
        double level;
        qreal points;
    };
    for (const Row &row : {Row {2.0, 26}, Row {0.25, 6}, Row {5.0, 65}}) {
        panel.resetZoom();
        while (panel.zoomLevel() < row.level - 1e-9)
            panel.pinch(row.level / panel.zoomLevel() - 1);
        while (panel.zoomLevel() > row.level + 1e-9)
            panel.pinch(row.level / panel.zoomLevel() - 1);
        EXPECT_NEAR(panel.textView()->font().pointSizeF(), PanelStyle::pointSize(row.points), 0.01) << row.level;
    }
    // Key steps go one past the ceiling, then stop; a pinch comes back to it.
    panel.resetZoom();
    panel.pinch(3.95);
    panel.zoomIn();
    EXPECT_NEAR(panel.zoomLevel(), 5.445, 1e-9);
    panel.zoomIn();
    EXPECT_NEAR(panel.zoomLevel(), 5.445, 1e-9);
    panel.pinch(0.0);
    EXPECT_EQ(panel.zoomLevel(), 5.0);

    const QString image = TestEnvironment::writeFile(folder + QStringLiteral("/wide.png"), pngOfSize(1200, 400));
    loadAndWait(item(QUrl::fromLocalFile(image), MediaInfo::Kind::image));
    EXPECT_EQ(panel.zoomLevel(), 1.0) << "an image starts at 1";
    EXPECT_TRUE(panel.imageView()->isVisible());
    EXPECT_FALSE(panel.imageInfoBar()->isHidden());
    EXPECT_EQ(panel.imageInfoNameLabel()->property("fullText").toString(), QStringLiteral("wide.png"));
    panel.zoomIn();
    EXPECT_NEAR(panel.imageView()->currentZoom(), 1.1, 1e-9);
    panel.imageView()->setPanOffset({40, 0});
    // Ctrl+0 resets both.
    QTest::keyClick(panel.imageView(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(panel.zoomLevel(), 1.0);
    EXPECT_EQ(panel.imageView()->panOffset(), QPointF(0, 0));
    // The find button of an image does nothing.
    panel.findTapped();
    EXPECT_FALSE(panel.findBar()->isVisible());
}

TEST(ContentPanelTest, LateRemoteImageIsNeverShown)
{
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    routeSlowPicture(backend, 600);
    const QString text = TestEnvironment::writeFile(
        TestEnvironment::makeFolder(QStringLiteral("panel-late-image")) + QStringLiteral("/after.txt"), "after\n");
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    panel.show();
    const QUrl slow = backend.baseUrl().resolved(QUrl(QStringLiteral("/slow.png")));
    panel.load(item(slow, MediaInfo::Kind::image));
    loadAndWait(item(QUrl::fromLocalFile(text), MediaInfo::Kind::text));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return backend.requests().size() > 0; }, 3000));
    QTest::qWait(1000);
    EXPECT_TRUE(panel.textView()->isVisible());
    EXPECT_FALSE(panel.imageView()->isVisible());
    EXPECT_EQ(panel.kind(), ContentPanel::Kind::text);
    backend.stop();
}

// The panel is hidden, never deleted: what it showed goes when it closes (a long text laid out holds several times
// its size), whichever way it closes, and the next item loads anew.
TEST(ContentPanelTest, ClosingLetsGoOfTheShownTextAndPicture)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("panel-release"));
    const QString text = TestEnvironment::writeFile(folder + QStringLiteral("/notes.txt"), "kept only while shown\n");
    const QString picture = TestEnvironment::writeFile(folder + QStringLiteral("/tile.png"), pngOfSize(64, 48));
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    const std::pair<const char *, std::function<void()>> closes[] = {
        {"close button", [&panel] { panel.close(); }},
        {"dismissed", [&panel] { panel.dismiss(); }},
    };
    for (const auto &[name, close] : closes) {
        SCOPED_TRACE(name);
        panel.show();
        loadAndWait(item(QUrl::fromLocalFile(text), MediaInfo::Kind::text));
        ASSERT_EQ(panel.textView()->toPlainText(), QStringLiteral("kept only while shown\n"));
        close();
        EXPECT_FALSE(panel.isVisible());
        EXPECT_TRUE(panel.textView()->toPlainText().isEmpty());
        EXPECT_FALSE(panel.saveButton()->isEnabled());

        panel.show();
        loadAndWait(item(QUrl::fromLocalFile(picture), MediaInfo::Kind::image));
        ASSERT_FALSE(panel.imageView()->image().isNull());
        close();
        EXPECT_TRUE(panel.imageView()->image().isNull());
    }
}

TEST(ContentPanelTest, EscapeDismissesOncePostingTheNotification)
{
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    int posts = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(ContentPanel::didCloseNotification, &observer,
                                                    [&posts](const Notification &) { ++posts; });
    QWidget other;
    other.show();
    panel.show();
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    // The same press reported again by the keyboard tap.
    panel.cancelOperation();
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 1);

    // The controller's dismissal posts nothing.
    panel.show();
    panel.dismiss();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(posts, 1);
}

// A find bar searches the document it was opened over: Escape in its field closes the bar and leaves the panel up,
// and the next document closes an open bar, the page's bar (here over a PDF) as well as the text view's.
TEST(ContentPanelTest, AFindBarBelongsToItsDocument)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("panel-find"));
    const QUrl first = QUrl::fromLocalFile(TestEnvironment::writeFile(folder + QStringLiteral("/first.txt"), "alpha beta alpha\n"));
    const QUrl second = QUrl::fromLocalFile(TestEnvironment::writeFile(folder + QStringLiteral("/second.txt"), "gamma\n"));
    const QUrl pdf = QUrl::fromLocalFile(writePdf(folder + QStringLiteral("/page.pdf")));
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    panel.show();

    loadAndWait(item(first, MediaInfo::Kind::text));
    panel.findTapped();
    ASSERT_TRUE(panel.textView()->isFindBarVisible());
    QTest::keyClicks(panel.textView()->findField(), QStringLiteral("alpha"));
    EXPECT_EQ(panel.textView()->matchCount(), 2);
    // The field's keys stay in the bar, through the panel's own key handling too.
    QTest::keyClick(panel.textView()->findField(), Qt::Key_Return);
    QTest::keyClick(panel.textView()->findField(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(panel.textView()->toPlainText(), QStringLiteral("alpha beta alpha\n"));
    EXPECT_FALSE(panel.textView()->document()->isModified());
    EXPECT_EQ(panel.textView()->textCursor().selectedText(), QStringLiteral("alpha"));
    QTest::keyClick(panel.textView()->findField(), Qt::Key_Escape);
    EXPECT_FALSE(panel.textView()->isFindBarVisible());
    EXPECT_TRUE(panel.isVisible()) << "Escape in the find field closed the panel";
    panel.findTapped();
    loadAndWait(item(second, MediaInfo::Kind::text));
    EXPECT_FALSE(panel.textView()->isFindBarVisible()) << "the old query stands over the new text";

    loadAndWait(item(pdf, MediaInfo::Kind::pdf));
    panel.findTapped();
    ASSERT_TRUE(panel.findBar()->isVisible());
    QTest::keyClicks(panel.findBar()->field(), QStringLiteral("page"));
    // The PDF's own text is searched.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return panel.findBar()->countLabel()->text() == QStringLiteral("1 / 1"); },
                                         20000))
        << panel.findBar()->countLabel()->text().toStdString();
    QTest::keyClick(panel.findBar()->field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(panel.findBar()->isVisible()) << "Return left the page's find bar";
    QTest::keyClick(panel.findBar()->field(), Qt::Key_Escape);
    EXPECT_TRUE(panel.findBar()->isHidden());
    EXPECT_TRUE(panel.isVisible()) << "Escape in the find field closed the panel";
    panel.findTapped();
    ASSERT_TRUE(panel.findBar()->isVisible());
    loadAndWait(item(first, MediaInfo::Kind::text));
    EXPECT_TRUE(panel.findBar()->isHidden()) << "the old count stands over the new document";

    // Escape anywhere else in the panel still dismisses it.
    QTest::keyClick(panel.textView(), Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
}

TEST(ContentPanelTest, StaleGitCheckIsDropped)
{
    const QString root = QFileInfo(TestEnvironment::makeFolder(QStringLiteral("panel-git"))).canonicalFilePath();
    const QString tracked = TestEnvironment::writeFile(root + QStringLiteral("/notes.md"), "# notes\n");
    QProcess::execute(QStringLiteral("/usr/bin/git"), {QStringLiteral("-C"), root, QStringLiteral("init"), QStringLiteral("-q")});
    QProcess::execute(QStringLiteral("/usr/bin/git"), {QStringLiteral("-C"), root, QStringLiteral("add"), QStringLiteral("notes.md")});
    const QString outside = TestEnvironment::writeFile(
        TestEnvironment::makeFolder(QStringLiteral("panel-no-git")) + QStringLiteral("/plain.txt"), "plain\n");

    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    panel.show();
    QSignalSpy checks(&panel, &ContentPanel::gitCheckFinished);
    panel.load(item(QUrl::fromLocalFile(tracked), MediaInfo::Kind::text));
    EXPECT_TRUE(panel.gitDiffButton()->isHidden()) << "hidden while the check runs";
    ASSERT_TRUE(checks.wait(10000));
    EXPECT_FALSE(panel.gitDiffButton()->isHidden());
    ASSERT_TRUE(panel.currentGitContext());
    EXPECT_EQ(panel.currentGitContext()->statusLine, QStringLiteral("A  notes.md"));

    // A press opens a comparison window; while its snapshot is made the button is busy and a second press does
    // nothing.
    panel.gitDiffTapped();
    EXPECT_FALSE(panel.gitDiffButton()->isEnabled());
    EXPECT_EQ(panel.gitDiffButton()->text(), QStringLiteral("..."));
    panel.gitDiffTapped();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.gitDiffWindows().size() == 1; }, 10000));
    EXPECT_TRUE(panel.gitDiffButton()->isEnabled());
    EXPECT_EQ(panel.gitDiffButton()->text(), QStringLiteral("Diff"));
    QTest::qWait(200);
    EXPECT_EQ(panel.gitDiffWindows().size(), 1);
    panel.gitDiffWindows().first()->close();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return panel.gitDiffWindows().isEmpty(); }, 3000));

    // The first check is still running when the second file loads: its answer is dropped.
    checks.clear();
    panel.load(item(QUrl::fromLocalFile(tracked), MediaInfo::Kind::text));
    panel.load(item(QUrl::fromLocalFile(outside), MediaInfo::Kind::text));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return checks.size() >= 1; }, 10000));
    QTest::qWait(500);
    EXPECT_EQ(checks.size(), 1);
    EXPECT_TRUE(panel.gitDiffButton()->isHidden());
    EXPECT_FALSE(panel.currentGitContext());

    // Never for a file that is not local.
    panel.load(item(QUrl(QStringLiteral("http://127.0.0.1:9/notes.txt")), MediaInfo::Kind::text));
    EXPECT_TRUE(panel.gitDiffButton()->isHidden());
    panel.dismiss();
}
