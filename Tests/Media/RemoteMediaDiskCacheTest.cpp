#include "Media/RemoteMediaDiskCache.h"

#include "FakeBackend/FakeBackend.h"
#include "Platform/Dispatch.h"
#include "Platform/StandardPaths.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using Response = FakeBackend::Response;

RemoteMediaDiskCache &cache()
{
    return RemoteMediaDiskCache::shared();
}

std::optional<QUrl> await(const std::function<void(RemoteMediaDiskCache::Completion)> &start, bool *onMain = nullptr)
{
    bool called = false;
    std::optional<QUrl> result;
    start([&](std::optional<QUrl> file) {
        if (onMain)
            *onMain = Dispatch::isMainThread();
        result = file;
        called = true;
    });
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return called; }, 8000));
    return result;
}

QString digest(const QString &url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QByteArray contents(const QUrl &file)
{
    QFile f(file.toLocalFile());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(RemoteMediaDiskCacheTest, NamesFilesByDigestAndASafeExtension)
{
    struct Row {
        const char *name;
        const char *url;
        const char *extension; // empty: a name without a dot
    };
    const Row rows[] = {
        {"path extension, lower-cased", "https://example.com/a/photo.JPG", "jpg"},
        {"format in the query", "https://cdn.example.com/image?id=7&format=WEBP", "webp"},
        {"fm in the query", "https://images.example.com/x?fm=png&w=300", "png"},
        {"ext/ at the start of the query", "https://example.com/img?ext/png", "png"},
        {"bang suffix", "https://host.example.com/pic/abc!webp", "webp"},
        {"nothing to go by", "https://example.com/download?id=12", ""},
        // What a URL offers as an extension becomes part of a file name: only short letters and digits are taken.
        {"spaces are not an extension", "https://example.com/a/file.j%20pg", ""},
        {"a long word is not an extension", "https://example.com/a/file.verylongextension", ""},
        {"non-ASCII is not an extension", "https://example.com/a/file.jp%C3%A9g", ""},
        {"an unsafe extension leaves the query's word", "https://example.com/a/file.x%0Ay?format=gif", "gif"},
    };
    for (const Row &row : rows) {
        const QUrl url(QString::fromLatin1(row.url));
        const QString expected = digest(url.toString(QUrl::FullyEncoded))
            + (*row.extension ? QStringLiteral(".") + QString::fromLatin1(row.extension) : QString());
        EXPECT_EQ(QFileInfo(cache().cacheFilePath(url)).fileName(), expected) << row.name;
        EXPECT_EQ(QFileInfo(cache().cacheFilePath(url)).absolutePath(), cache().directory()) << row.name;
    }
    EXPECT_EQ(cache().directory(), StandardPaths::caches() + QStringLiteral("/Tobrel/RemoteMedia"));
    // URLs that differ only in their query are different files.
    EXPECT_NE(cache().cacheFilePath(QUrl(QStringLiteral("https://example.com/a.png?v=1"))),
        cache().cacheFilePath(QUrl(QStringLiteral("https://example.com/a.png?v=2"))));
}

TEST(RemoteMediaDiskCacheTest, StoresLooksUpAndClears)
{
    const QUrl url(QStringLiteral("https://example.com/stored/clip.mp4"));
    cache().clear();
    bool onMain = true;
    EXPECT_FALSE(await([&](auto done) { cache().cachedURL(url, done); }, &onMain));
    EXPECT_TRUE(onMain);

    const std::optional<QUrl> stored = await([&](auto done) { cache().store("video bytes", url, done); }, &onMain);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(onMain) << "a store completes on the cache's own queue";
    EXPECT_EQ(contents(*stored), "video bytes");
    EXPECT_EQ(await([&](auto done) { cache().cachedURL(url, done); }), stored);

    cache().clear();
    EXPECT_FALSE(await([&](auto done) { cache().cachedURL(url, done); }));
    EXPECT_FALSE(QDir(cache().directory()).exists());
    // The next store makes the folder again.
    EXPECT_TRUE(await([&](auto done) { cache().store("again", url, done); }));
}

TEST(RemoteMediaDiskCacheTest, DownloadsOnceAndKeepsOnlySuccessfulAnswers)
{
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    backend.route("GET", QStringLiteral("/media/clip.webm"), [](const auto &) {
        Response response = Response::text("webm bytes");
        response.contentType = "video/webm";
        return response;
    });
    backend.route(
        "GET", QStringLiteral("/media/missing.webm"), [](const auto &) { return Response::text("not here", 404); });
    backend.route("GET", QStringLiteral("/media/unchanged.webm"), [](const auto &) { return Response::text("", 304); });
    cache().clear();
    const QUrl base = backend.baseUrl();
    const QUrl clip(base.toString() + QStringLiteral("/media/clip.webm"));

    bool onMain = false;
    const std::optional<QUrl> file = await([&](auto done) { cache().downloadIfNeeded(clip, done); }, &onMain);
    ASSERT_TRUE(file);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(file->toLocalFile(), cache().cacheFilePath(clip));
    EXPECT_EQ(contents(*file), "webm bytes");
    const FakeBackend::Request request = backend.requests().constFirst();
    EXPECT_EQ(request.headers.value("user-agent"), "Tobrel/1.0");
    EXPECT_EQ(await([&](auto done) { cache().downloadIfNeeded(clip, done); }), file);
    EXPECT_EQ(backend.requestCount("GET", QStringLiteral("/media/clip.webm")), 1);

    for (const QString &path : {QStringLiteral("/media/missing.webm"), QStringLiteral("/media/unchanged.webm")}) {
        const QUrl url(base.toString() + path);
        EXPECT_FALSE(await([&](auto done) { cache().downloadIfNeeded(url, done); })) << path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(cache().cacheFilePath(url))) << path.toStdString();
    }
    // No partial or temporary files are left behind.
    EXPECT_EQ(QDir(cache().directory()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
