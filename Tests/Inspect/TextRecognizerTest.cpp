#include "Inspect/ImageExporter.h"
#include "Inspect/TextRecognizer.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFont>
#include <QPainter>

#include <csignal>

#include <memory>

namespace {

// Dark text on white, one line per entry, in a face that has both Latin and Han glyphs.
QImage renderedLines(const QStringList &lines, int width = 900)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(40);
    QImage image(width, 40 + 70 * int(lines.size()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(30, 70 + 70 * i, lines.at(i));
    return image;
}

std::optional<TextRecognizer::Result> recognize(TextRecognizer &recognizer, const QImage &image, QObject *owner)
{
    std::optional<TextRecognizer::Result> result;
    recognizer.recognize(image, owner, [&](const TextRecognizer::Result &r) { result = r; });
    TestEnvironment::waitFor([&] { return result.has_value(); }, 20000);
    return result;
}

QString squeezed(QString text)
{
    return text.remove(u' ');
}

} // namespace

TEST(TextRecognizerTest, joinsLinesAndDropsSpacesBetweenChineseCharacters)
{
    struct Row {
        const char *name;
        QStringList lines;
        const char *expected;
    } rows[] = {
        {"between Han and before digits", {QStringLiteral("截 图\n"), QStringLiteral("图 2024")}, "截图\n图 2024"},
        {"empty and blank lines dropped", {QStringLiteral("  a  "), QString(), QStringLiteral("  "), QStringLiteral("b")},
         "a\nb"},
        {"CJK punctuation and full-width forms", {QStringLiteral("你好 ， 世界 ！")}, "你好，世界！"},
        {"Latin words keep their spaces", {QStringLiteral("hello  world 你 好")}, "hello  world 你好"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(TextRecognizer::joinedText(row.lines), QString::fromUtf8(row.expected)) << row.name;
    EXPECT_EQ(TextRecognizer::tesseractLanguages({QStringLiteral("zh-Hans"), QStringLiteral("en-US")}),
              QStringLiteral("chi_sim+eng"));
}

TEST(TextRecognizerTest, readsEnglishChineseAndMixedLines)
{
    QObject owner;
    const auto result = recognize(
        TextRecognizer::shared(),
        renderedLines({QStringLiteral("The quick brown fox"), QStringLiteral("截图工具"), QStringLiteral("截图 2024 Report")}),
        &owner);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->ok) << result->error.toStdString();
    const QStringList lines = result->text.split(u'\n');
    ASSERT_EQ(lines.size(), 3) << result->text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("The quick brown fox"));
    EXPECT_EQ(lines[1], QStringLiteral("截图工具"));
    EXPECT_EQ(squeezed(lines[2]), QStringLiteral("截图2024Report"));
}

TEST(TextRecognizerTest, readsATurnedImageOnceItIsTurnedBack)
{
    QObject owner;
    const QImage sideways = *ImageExporter::rotate(renderedLines({QStringLiteral("Rotated heading")}), 3);
    // What the window hands over is the picture as shown: turned back by a quarter clockwise.
    const auto result = recognize(TextRecognizer::shared(), *ImageExporter::rotate(sideways, 1), &owner);
    ASSERT_TRUE(result && result->ok);
    EXPECT_EQ(result->text, QStringLiteral("Rotated heading"));
}

TEST(TextRecognizerTest, aNewerRequestReplacesTheRunningOne)
{
    QObject owner;
    int firstCalls = 0;
    std::optional<TextRecognizer::Result> second;
    TextRecognizer::shared().recognize(renderedLines({QStringLiteral("First Request")}), &owner,
                                       [&](const TextRecognizer::Result &) { ++firstCalls; });
    TextRecognizer::shared().recognize(renderedLines({QStringLiteral("Second Request")}), &owner,
                                       [&](const TextRecognizer::Result &r) { second = r; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return second.has_value(); }, 20000));
    EXPECT_EQ(second->text, QStringLiteral("Second Request"));
    TestEnvironment::waitFor([] { return false; }, 300);
    EXPECT_EQ(firstCalls, 0);

    // Another owner's request is its own and is not cancelled.
    QObject other;
    int otherCalls = 0;
    TextRecognizer::shared().recognize(renderedLines({QStringLiteral("one")}), &other,
                                       [&](const TextRecognizer::Result &) { ++otherCalls; });
    const auto mine = recognize(TextRecognizer::shared(), renderedLines({QStringLiteral("two")}), &owner);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return otherCalls == 1; }, 20000));
    EXPECT_TRUE(mine && mine->ok);
}

TEST(TextRecognizerTest, largeImagesAreReducedAndAClosedWindowStopsItsRequest)
{
    // 12000 x 9000 would be 324 MB for tesseract alone and minutes of work; it is read at 16 megapixels.
    QImage huge(12000, 9000, QImage::Format_ARGB32);
    huge.fill(Qt::transparent);
    const QImage prepared = TextRecognizer::preparedInput(huge);
    EXPECT_LE(qint64(prepared.width()) * prepared.height(), TextRecognizer::maximumPixels);
    EXPECT_NEAR(double(prepared.width()) / prepared.height(), 12000.0 / 9000.0, 0.01);
    EXPECT_EQ(prepared.pixel(10, 10), qRgb(255, 255, 255)) << "transparent reads as paper";
    EXPECT_EQ(TextRecognizer::preparedInput(renderedLines({QStringLiteral("small")})).size(), QSize(900, 110));

    // A window that goes away cancels its request, running or waiting: its completion never comes.
    TextRecognizer recognizer;
    QObject window;
    QObject other;
    int windowCalls = 0;
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("Line %1 of a long page that takes a while to read").arg(i);
    recognizer.recognize(renderedLines(many, 2400), &window, [&](const TextRecognizer::Result &) { ++windowCalls; });
    QElapsedTimer clock;
    clock.start();
    recognizer.cancel(&window);
    const auto after = recognize(recognizer, renderedLines({QStringLiteral("after")}), &other);
    ASSERT_TRUE(after && after->ok);
    TestEnvironment::waitFor([] { return false; }, 300);
    EXPECT_EQ(windowCalls, 0);
}

TEST(TextRecognizerTest, missingRecognitionDataIsAFailureNotAnEmptyResult)
{
    const QByteArray saved = qgetenv("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", TestEnvironment::makeFolder(QStringLiteral("no-tessdata")).toUtf8());
    TextRecognizer recognizer;
    QObject owner;
    const auto result = recognize(recognizer, renderedLines({QStringLiteral("anything")}), &owner);
    if (saved.isNull())
        qunsetenv("TESSDATA_PREFIX");
    else
        qputenv("TESSDATA_PREFIX", saved);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    EXPECT_FALSE(result->error.isEmpty());
}

// Closing a window three seconds into a large page ends its recognition within a second (the helper reading it is
// gone), and the next image is read by a new helper.
TEST(TextRecognizerTest, closingTheOwnerEndsARunningRecognitionAtOnce)
{
    QStringList many;
    for (int i = 0; i < 110; ++i)
        many << QStringLiteral("Line %1 of a long page: the quick brown fox jumps over the lazy dog, 截图工具 %1").arg(i);
    const QImage page = renderedLines(many, 3600);

    TextRecognizer recognizer;
    auto window = std::make_unique<QObject>();
    int windowCalls = 0;
    recognizer.recognize(page, window.get(), [&](const TextRecognizer::Result &) { ++windowCalls; });
    TestEnvironment::waitFor([] { return false; }, 3000);
    const qint64 helper = recognizer.helperProcessId();
    ASSERT_GT(helper, 0);
    ASSERT_EQ(windowCalls, 0) << "the page was read in under three seconds: too small to show a cancel";

    QElapsedTimer clock;
    clock.start();
    window.reset();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return ::kill(pid_t(helper), 0) != 0; }, 5000));
    EXPECT_LT(clock.elapsed(), 2500); // at once, not when the reading ends

    QObject other;
    const auto next = recognize(recognizer, renderedLines({QStringLiteral("Next picture")}), &other);
    ASSERT_TRUE(next && next->ok) << (next ? next->error.toStdString() : "no answer");
    EXPECT_EQ(next->text, QStringLiteral("Next picture"));
    EXPECT_EQ(recognizer.helperStarts(), 2);
    EXPECT_NE(recognizer.helperProcessId(), helper);
    EXPECT_EQ(windowCalls, 0);
}
