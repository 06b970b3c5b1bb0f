#include "FakeBackend/FakeBackend.h"
#include "Preview/ContentPages.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTest>

#include <sys/stat.h>

namespace {

TextContent fetch(const QUrl &url)
{
    std::optional<TextContent> result;
    QObject context;
    ContentPages::fetchTextContent(url, &context, [&](TextContent content) { result = std::move(content); });
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return result.has_value(); }, 20000)) << url.toString().toStdString();
    return result.value_or(TextContent{});
}

QString couldNotRead(const QString &path)
{
    return QStringLiteral("# Could not read file\n\nPath: `%1`").arg(path);
}

} // namespace

TEST(TextLoadingTest, LocalFiles)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("text-loading"));
    // A file that is read but is no UTF-8 text is shown all the same, each byte that is not text as U+FFFD, and
    // says so: it has no bytes of its own to save.
    using Outcome = TextContent::Outcome;
    struct Row {
        const char *name;
        QByteArray bytes;
        QString text;
        Outcome outcome;
    };
    const Row rows[] = {
        {"empty.txt", QByteArray(), QString(), Outcome::loaded},
        {"utf8.md", QByteArray("# Caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80\n"), QStringLiteral("# Café 中 \U0001F600\n"),
         Outcome::loaded},
        {"bom.txt", QByteArray("\xef\xbb\xbfx"), QStringLiteral("\uFEFFx"), Outcome::loaded},
        {"latin1.txt", QByteArray("Caf\xe9 cr\xe8me"), QStringLiteral("Caf\uFFFD cr\uFFFDme"), Outcome::notUtf8},
        {"nul.txt", QByteArray("a\0b\0\n", 5), QStringLiteral("a\uFFFDb\uFFFD\n"), Outcome::notUtf8},
        {"invalid-and-nul.log", QByteArray("ok\xff\0\xc3\xa9\n", 7), QStringLiteral("ok\uFFFD\uFFFDé\n"),
         Outcome::notUtf8},
        {"letter-cut-at-the-end.txt", QByteArray("ab\xe4\xb8"), QStringLiteral("ab\uFFFD\uFFFD"), Outcome::notUtf8},
        {"lone-continuation-byte.txt", QByteArray("a\x80z"), QStringLiteral("a\uFFFDz"), Outcome::notUtf8},
        {"encoded-surrogate.txt", QByteArray("a\xed\xa0\x80z"), QStringLiteral("a\uFFFD\uFFFD\uFFFDz"),
         Outcome::notUtf8},
    };
    for (const Row &row : rows) {
        const QString path = TestEnvironment::writeFile(folder + QLatin1Char('/') + QString::fromUtf8(row.name), row.bytes);
        const TextContent content = fetch(QUrl::fromLocalFile(path));
        EXPECT_EQ(content.text, row.text) << row.name;
        EXPECT_EQ(content.outcome, row.outcome) << row.name;
        EXPECT_EQ(content.fileSize, row.bytes.size()) << row.name;
        if (row.outcome == Outcome::loaded) {
            // The bytes handed along are the text's own UTF-8, its byte order mark included.
            EXPECT_EQ(content.utf8, content.text.toUtf8()) << row.name;
            EXPECT_TRUE(content.stamp.has_value()) << row.name;
        } else {
            EXPECT_TRUE(content.utf8.isEmpty()) << row.name;
            EXPECT_FALSE(content.stamp.has_value()) << row.name;
        }
    }
    // A long text is decoded in pieces: letters of every length and a byte order mark fall across their cuts, and
    // one bad byte in the middle makes the whole no text, that byte alone replaced.
    {
        QByteArray longText;
        while (longText.size() < 10 * 1024 * 1024)
            longText += QStringLiteral("a\u00e9\u4e2d\U0001F600\uFEFF line %1\n").arg(longText.size()).toUtf8();
        const QString path = TestEnvironment::writeFile(folder + QStringLiteral("/long.md"), longText);
        const TextContent content = fetch(QUrl::fromLocalFile(path));
        EXPECT_EQ(content.outcome, TextContent::Outcome::loaded);
        EXPECT_TRUE(content.text == QString::fromUtf8(longText)) << "the long text differs from its bytes";
        longText[6 * 1024 * 1024] = char(0xFF);
        TestEnvironment::writeFile(path, longText);
        const TextContent invalid = fetch(QUrl::fromLocalFile(path));
        EXPECT_EQ(invalid.outcome, TextContent::Outcome::notUtf8);
        EXPECT_TRUE(invalid.text.contains(QChar::ReplacementCharacter));
        EXPECT_TRUE(invalid.text == QString::fromUtf8(longText)) << "the long text differs from its bytes";
    }
    // A file that tells no size (as those under /proc do) is still read whole.
    const TextContent status = ContentPages::readTextFile(QStringLiteral("/proc/self/status"), false);
    EXPECT_EQ(status.outcome, TextContent::Outcome::loaded);
    EXPECT_TRUE(status.text.startsWith(QLatin1String("Name:")) && status.text.contains(QLatin1String("\nPid:")))
        << status.text.left(200).toStdString();
    const QString missing = folder + QStringLiteral("/missing.txt");
    EXPECT_EQ(fetch(QUrl::fromLocalFile(missing)).text, couldNotRead(missing));
    EXPECT_EQ(fetch(QUrl::fromLocalFile(folder)).outcome, TextContent::Outcome::failed) << "a folder";
    // A FIFO has no writer: a blocking read would hang the worker for good. It is refused unopened, and said so.
    const QString fifo = folder + QStringLiteral("/pipe.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const TextContent refused = fetch(QUrl::fromLocalFile(fifo));
    EXPECT_EQ(refused.outcome, TextContent::Outcome::failed);
    EXPECT_EQ(refused.text, QStringLiteral("# Not a regular file\n\nThis is not a regular file (it is a pipe, a socket "
                                           "or a device), so it cannot be opened.\n\nPath: `%1`")
                                .arg(fifo));
}

TEST(TextLoadingTest, AShownTextIsReadWithoutItsStamp)
{
    const QString path = TestEnvironment::writeFile(
        TestEnvironment::makeFolder(QStringLiteral("text-stamp")) + QStringLiteral("/notes.md"), "# Notes\n");
    const TextContent editable = ContentPages::readTextFile(path);
    const TextContent shown = ContentPages::readTextFile(path, false);
    ASSERT_TRUE(editable.stamp.has_value()) << "an editable text keeps what it was read as, for its save";
    EXPECT_EQ(editable.stamp->size, 8);
    EXPECT_FALSE(shown.stamp.has_value());
    EXPECT_EQ(shown.text, editable.text);
    EXPECT_EQ(shown.utf8, editable.utf8);
    EXPECT_EQ(shown.outcome, TextContent::Outcome::loaded);
}

TEST(TextLoadingTest, LargeFileIsCutAtACharacterBoundary)
{
    // "é" is two bytes; put one across the limit so a byte cut would split it.
    QByteArray bytes(ContentPages::textSizeLimit - 1, 'a');
    bytes.append("\xc3\xa9tail");
    const QString path = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("large"))
                                                        + QStringLiteral("/big.txt"),
                                                    bytes);
    const TextContent content = fetch(QUrl::fromLocalFile(path));
    EXPECT_EQ(content.outcome, TextContent::Outcome::truncated);
    EXPECT_EQ(content.text.size(), ContentPages::textSizeLimit - 1);
    EXPECT_TRUE(content.text.endsWith(QLatin1Char('a')));

    // Exactly at the limit nothing is cut.
    QByteArray exact(ContentPages::textSizeLimit, 'b');
    const QString exactPath = TestEnvironment::writeFile(QFileInfo(path).path() + QStringLiteral("/exact.txt"), exact);
    const TextContent whole = fetch(QUrl::fromLocalFile(exactPath));
    EXPECT_EQ(whole.outcome, TextContent::Outcome::loaded);
    EXPECT_EQ(whole.text.size(), ContentPages::textSizeLimit);
}

TEST(TextLoadingTest, RemoteDocuments)
{
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    backend.route("GET", QStringLiteral("/missing.md"), [](const FakeBackend::Request &) {
        auto response = FakeBackend::Response::text("<html><body>Not here</body></html>", 404);
        response.contentType = "text/html";
        return response;
    });
    backend.route("GET", QStringLiteral("/latin1.txt"),
                  [](const FakeBackend::Request &) { return FakeBackend::Response::text("Caf\xe9"); });
    backend.route("GET", QStringLiteral("/notes.md"),
                  [](const FakeBackend::Request &) { return FakeBackend::Response::text("# Hello \xe2\x9c\x93"); });
    backend.route("GET", QStringLiteral("/huge.txt"), [](const FakeBackend::Request &) {
        return FakeBackend::Response::text(QByteArray(ContentPages::textSizeLimit + 10, 'x'));
    });
    const QUrl base = backend.baseUrl();

    const TextContent page = fetch(base.resolved(QUrl(QStringLiteral("/notes.md"))));
    EXPECT_EQ(page.text, QStringLiteral("# Hello ✓"));
    EXPECT_EQ(page.outcome, TextContent::Outcome::loaded);
    EXPECT_EQ(fetch(base.resolved(QUrl(QStringLiteral("/missing.md")))).text,
              QStringLiteral("<html><body>Not here</body></html>"))
        << "an error page's body is shown";

    // A body that is no UTF-8 text is shown as a local file is.
    const TextContent notText = fetch(base.resolved(QUrl(QStringLiteral("/latin1.txt"))));
    EXPECT_EQ(notText.text, QStringLiteral("Caf\uFFFD"));
    EXPECT_EQ(notText.outcome, TextContent::Outcome::notUtf8);

    const QUrl huge = base.resolved(QUrl(QStringLiteral("/huge.txt")));
    const TextContent tooLarge = fetch(huge);
    EXPECT_EQ(tooLarge.outcome, TextContent::Outcome::failed);
    EXPECT_TRUE(tooLarge.text.startsWith(QStringLiteral("# Failed to load\n\n"))) << tooLarge.text.toStdString();
    EXPECT_TRUE(tooLarge.text.endsWith(QStringLiteral("\n\n`") + huge.toString() + QLatin1Char('`')));

    // A port nobody listens on: take one, then close it.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/a.md").arg(port));
    const TextContent failed = fetch(refused);
    EXPECT_EQ(failed.outcome, TextContent::Outcome::failed);
    EXPECT_TRUE(failed.text.startsWith(QStringLiteral("# Failed to load\n\n"))) << failed.text.toStdString();
    EXPECT_TRUE(failed.text.contains(refused.toString()));

    const TextContent ftp = fetch(QUrl(QStringLiteral("ftp://127.0.0.1/a.md")));
    EXPECT_EQ(ftp.outcome, TextContent::Outcome::failed) << "only http(s) is fetched";
}

TEST(TextLoadingTest, AnswerIsDroppedOnceItsContextIsGone)
{
    const QString path = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("gone"))
                                                        + QStringLiteral("/a.txt"),
                                                    "x");
    bool called = false;
    auto *context = new QObject;
    ContentPages::fetchTextContent(QUrl::fromLocalFile(path), context, [&](TextContent) { called = true; });
    delete context;
    std::optional<TextContent> later;
    QObject other;
    ContentPages::fetchTextContent(QUrl::fromLocalFile(path), &other, [&](TextContent c) { later = c; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return later.has_value(); }));
    QTest::qWait(100);
    EXPECT_FALSE(called);
}
