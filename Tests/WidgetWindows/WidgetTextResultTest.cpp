#include "WidgetWindows/WidgetTextResultReader.h"
#include "WidgetWindows/WidgetTextResultViews.h"
#include "WidgetWindows/WidgetTextResultWindow.h"

#include "Media/MediaInfo.h"
#include "UI/PanelStyle.h"
#include "Widgets/WidgetTaskRecord.h"
#include "WidgetWindowsFixtures.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <sys/stat.h>

#include <gtest/gtest.h>

using TestEnvironment::waitFor;

namespace {

MediaInfo imageInfo(const QString &path, std::optional<QSizeF> dimensions)
{
    MediaInfo info(QUrl::fromLocalFile(path), true, MediaInfo::Kind::image);
    info.dimensions = dimensions;
    return info;
}

WidgetTaskRecord record()
{
    WidgetTaskRecord r;
    r.widgetName = QStringLiteral("Describe Image");
    return r;
}

} // namespace

TEST(WidgetTextResultWindow, MovesBetweenWaitingResultAndErrorStates)
{
    WidgetTextResultWindow window;
    EXPECT_EQ(window.size(), QSize(456, 720));
    EXPECT_EQ(window.shownText(), QStringLiteral("Waiting for Widget result…"));
    EXPECT_EQ(window.shownTextColor(), PanelStyle::textTertiary());
    EXPECT_EQ(window.countText(), QStringLiteral("0 characters"));
    EXPECT_FALSE(window.copyButton()->isEnabled());

    window.showLoading(record(), imageInfo(QStringLiteral("/pics/cat.png"), QSizeF(1920, 1080)), std::nullopt);
    EXPECT_EQ(window.widgetNameText(), QStringLiteral("Describe Image"));
    EXPECT_EQ(window.fileNameText(), QStringLiteral("cat.png"));
    EXPECT_EQ(window.metadataLabelText(), QStringLiteral("1920 × 1080  ·  PNG"));
    EXPECT_TRUE(window.inputPreview()->showsPlaceholder());

    window.showResult(QStringLiteral("A cat é on a mat"));
    EXPECT_EQ(window.shownTextColor(), PanelStyle::textPrimary());
    EXPECT_EQ(window.countText(), QStringLiteral("16 characters"));
    EXPECT_TRUE(window.copyButton()->isEnabled());

    window.showResult(QString());
    EXPECT_EQ(window.shownText(), QStringLiteral("No text returned"));
    EXPECT_EQ(window.countText(), QStringLiteral("0 characters"));
    EXPECT_FALSE(window.copyButton()->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    window.copyResult();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_FALSE(window.copyButton()->isCopied());

    window.showResult(QStringLiteral(" "));
    EXPECT_EQ(window.countText(), QStringLiteral("1 characters"));
    EXPECT_TRUE(window.copyButton()->isEnabled());

    window.showError(QStringLiteral("Unable to read Widget text result"));
    EXPECT_EQ(window.shownTextColor(), PanelStyle::failure());
    EXPECT_EQ(window.countText(), QStringLiteral("0 characters"));
    EXPECT_TRUE(window.resultText().isEmpty());
    EXPECT_FALSE(window.copyButton()->isEnabled());

    window.setSourceImage(QImage(0, 0, QImage::Format_RGB32));
    EXPECT_TRUE(window.inputPreview()->showsPlaceholder());
}

TEST(WidgetTextResultWindow, CopiedRevertsAfterTheLastCopyAndAtOnceOnLoading)
{
    WidgetTextResultWindow window;
    window.showResult(QStringLiteral("text"));
    QElapsedTimer clock;
    clock.start();
    window.copyResult();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("text"));
    EXPECT_EQ(window.copyButton()->title(), QStringLiteral("Copied"));
    waitFor([] { return false; }, 700);
    window.copyResult();
    const qint64 second = clock.elapsed();
    waitFor([] { return false; }, 1300 - int(clock.elapsed()) + 100); // past 1.2 s after the first copy
    EXPECT_TRUE(window.copyButton()->isCopied());
    ASSERT_TRUE(waitFor([&] { return !window.copyButton()->isCopied(); }, 2000));
    EXPECT_GE(clock.elapsed(), second + 1150);

    window.copyResult();
    window.showLoading(record(), imageInfo(QStringLiteral("/pics/a.jpg"), std::nullopt), std::nullopt);
    EXPECT_FALSE(window.copyButton()->isCopied());
    EXPECT_EQ(window.copyButton()->title(), QStringLiteral("Copy"));
    waitFor([] { return false; }, 1300);
    EXPECT_FALSE(window.copyButton()->isCopied());
}

TEST(WidgetTextResultWindow, WritesTheMetadataLine)
{
    struct Row {
        const char *name;
        QString path;
        std::optional<QSizeF> dimensions;
        QString expected;
    } rows[] = {
        {"size and format", QStringLiteral("/p/shot.png"), QSizeF(1920, 1080), QStringLiteral("1920 × 1080  ·  PNG")},
        {"rounded size", QStringLiteral("/p/shot.jpeg"), QSizeF(99.6, 10.2), QStringLiteral("100 × 10  ·  JPEG")},
        {"unknown size", QStringLiteral("/p/shot.webp"), std::nullopt, QStringLiteral("WEBP")},
        {"zero width", QStringLiteral("/p/shot.gif"), QSizeF(0, 20), QStringLiteral("GIF")},
        {"no extension", QStringLiteral("/p/shot"), QSizeF(640, 480), QStringLiteral("640 × 480  ·  ")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(WidgetTextResultWindow::metadataText(imageInfo(row.path, row.dimensions)), row.expected) << row.name;
}

TEST(WidgetTextResultWindow, CountsCharactersAsReadersSeeThem)
{
    EXPECT_EQ(WidgetTextResultWindow::characterCount(QString()), 0);
    EXPECT_EQ(WidgetTextResultWindow::characterCount(QStringLiteral(" ")), 1);
    EXPECT_EQ(WidgetTextResultWindow::characterCount(QStringLiteral("e\u0301")), 1);
    EXPECT_EQ(WidgetTextResultWindow::characterCount(QStringLiteral("👍🏽中文")), 3);
}

TEST(WidgetTextResultWindow, StacksPanelsBesideTheAnchor)
{
    struct Row {
        const char *name;
        QRectF anchor;
        QRectF visible;
        int index, count;
        QRectF expected;
    } rows[] = {
        {"three panels, first", {200, 100, 800, 600}, {0, 0, 1440, 900}, 0, 3, {944, 100, 456, 720}},
        {"three panels, last", {200, 100, 800, 600}, {0, 0, 1440, 900}, 2, 3, {984, 100, 456, 720}},
        {"one panel beside the anchor", {100, 50, 400, 600}, {0, 0, 1440, 900}, 0, 1, {502, 50, 456, 720}},
        {"one panel pushed in from the right", {100, 50, 1300, 600}, {0, 0, 1440, 900}, 0, 1, {984, 50, 456, 720}},
        {"low screen", {0, 0, 400, 300}, {0, 25, 1024, 600}, 0, 1, {402, 25, 456, 600}},
        {"anchor low on the screen", {0, 500, 400, 300}, {0, 0, 1440, 900}, 0, 1, {402, 180, 456, 720}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(WidgetTextResultWindow::stackedFrame(row.anchor, row.visible, row.index, row.count), row.expected)
            << row.name;
}

TEST(WidgetTextResultWindow, DismissingTwiceCallsOnDismissOnce)
{
    WidgetTextResultWindow window;
    int dismissed = 0;
    window.onDismiss = [&] { ++dismissed; };
    window.onBecomeKey = [] {};
    window.show();
    window.dismiss();
    window.close();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(window.onBecomeKey);
    EXPECT_FALSE(window.isVisible());
}

TEST(WidgetTextResultReader, ReadsTextFilesAndFoldersInNaturalOrder)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("result-folder"));
    TestEnvironment::writeFile(folder + QStringLiteral("/10.txt"), "ten");
    TestEnvironment::writeFile(folder + QStringLiteral("/2.txt"), "two");
    TestEnvironment::writeFile(folder + QStringLiteral("/.hidden.txt"), "hidden");
    TestEnvironment::writeFile(folder + QStringLiteral("/image.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(WidgetTextResultReader::read(folder).text, QStringLiteral("two\n\nten"));
    EXPECT_EQ(WidgetTextResultReader::read(folder + QStringLiteral("/2.txt")).text, QStringLiteral("two"));
    EXPECT_FALSE(WidgetTextResultReader::read(folder + QStringLiteral("/image.png")).text);
    EXPECT_FALSE(WidgetTextResultReader::read(folder + QStringLiteral("/missing.txt")).text);

    const QString fifo = folder + QStringLiteral("/pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(WidgetTextResultReader::read(fifo).text); // refused at once, never waiting for a writer
}

TEST(WidgetTextResultReader, CutsALongResultAtACharacterBoundaryWithANote)
{
    // "中" is three bytes: a limit of 7 falls inside the third character.
    const QString path = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("long")) +
                                                        QStringLiteral("/long.txt"),
                                                    QStringLiteral("中中中中").toUtf8());
    const WidgetTextResultReader::Result result = WidgetTextResultReader::read(path, 7);
    ASSERT_TRUE(result.text);
    EXPECT_TRUE(result.truncated);
    EXPECT_TRUE(result.text->startsWith(QStringLiteral("中中\n\n")));
    EXPECT_TRUE(result.text->endsWith(QStringLiteral("only its beginning is shown.")));
    EXPECT_FALSE(result.text->contains(QChar::ReplacementCharacter));
    EXPECT_FALSE(WidgetTextResultReader::read(path).truncated);
}
