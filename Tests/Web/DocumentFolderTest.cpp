#include "Web/DocumentFolder.h"
#include "Web/WebPageScheme.h"
#include "Web/WebViewFactory.h"

#include "Media/PictureHelper.h"
#include "Platform/BoundedHelperPool.h"
#include "Support/EverydayPictures.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A git work tree with a document in a subfolder, its pictures, and a secret picture beside the tree:
//   outside/secret.png
//   repo/.git/  repo/img/shot.png  repo/docs/guide.md  repo/docs/next.md  repo/docs/link-out -> ../../outside/…
class DocumentFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        top = dir.path();
        repo = top + QStringLiteral("/repo");
        QDir().mkpath(repo + QStringLiteral("/.git"));
        TestEnvironment::writeFile(top + QStringLiteral("/outside/secret.png"), pngBytes());
        TestEnvironment::writeFile(repo + QStringLiteral("/img/shot.png"), pngBytes());
        document = TestEnvironment::writeFile(repo + QStringLiteral("/docs/guide.md"), "![shot](../img/shot.png)");
        TestEnvironment::writeFile(repo + QStringLiteral("/docs/next.md"), "# Next");
        ASSERT_EQ(::symlink("../../outside/secret.png", QFile::encodeName(repo + "/docs/link-out").constData()), 0);
        folder = DocumentFolder::forDocument(document);
        ASSERT_TRUE(folder);
    }

    QTemporaryDir dir;
    QString top, repo, document;
    std::shared_ptr<DocumentFolder> folder;
};

// An SVG's text in one encoding, with its byte order mark.
QByteArray encoded(const QString &text, QStringConverter::Encoding encoding, bool withBom)
{
    QStringEncoder encoder(encoding, withBom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// The picture, or a failure when asking for it did not come back: a read that waits on the FIFO at `pipe` is let go
// by opening the FIFO's other end, so the test ends either way.
DocumentFolder::Picture pictureOrHang(const DocumentFolder &folder, const QString &path, const QString &pipe)
{
    std::future<DocumentFolder::Picture> asked =
        std::async(std::launch::async, [&folder, path] { return folder.picture(path); });
    if (asked.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
        return asked.get();
    ADD_FAILURE() << path.toStdString() << " waits on the FIFO";
    const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    asked.wait();
    return {{}, {}, DocumentFolder::Failure::unreadable};
}

} // namespace

TEST_F(DocumentFolderTest, ServesFromTheWorkTreeRootElseTheDocumentsFolder)
{
    EXPECT_EQ(folder->root(), repo);
    EXPECT_EQ(folder->relativePath(document), QStringLiteral("docs/guide.md"));
    EXPECT_FALSE(folder->relativePath(top + QStringLiteral("/outside/secret.png")));
    EXPECT_FALSE(folder->relativePath(top + QStringLiteral("/repository/x.md"))) << "a name that only starts alike";

    const QString loose = TestEnvironment::writeFile(top + QStringLiteral("/loose/notes/a.md"), "x");
    EXPECT_EQ(DocumentFolder::forDocument(loose)->root(), top + QStringLiteral("/loose/notes"));
    // A work tree whose .git is a file (a linked work tree or a submodule) counts too.
    TestEnvironment::writeFile(top + QStringLiteral("/linked/.git"), "gitdir: elsewhere\n");
    const QString linked = TestEnvironment::writeFile(top + QStringLiteral("/linked/a/b.md"), "x");
    EXPECT_EQ(DocumentFolder::forDocument(linked)->root(), top + QStringLiteral("/linked"));
    EXPECT_FALSE(DocumentFolder::forDocument(top + QStringLiteral("/gone/a.md")));
}

// Only pictures, by their bytes, from below the folder; nothing a hostile document names outside it, no FIFO, no
// file past the limit, and no SVG that could make its drawing read another file.
TEST_F(DocumentFolderTest, HandsOutOnlyPicturesFromBelowTheFolder)
{
    using Failure = DocumentFolder::Failure;
    TestEnvironment::writeFile(repo + QStringLiteral("/picture.dat"), pngBytes());
    TestEnvironment::writeFile(repo + QStringLiteral("/fake.png"), "root:x:0:0:root:/root:/bin/bash\n");
    TestEnvironment::writeFile(repo + QStringLiteral("/drawing.svg"),
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                               "<rect width=\"20\" height=\"10\" fill=\"blue\"/></svg>");
    TestEnvironment::writeFile(repo + QStringLiteral("/script.svg"),
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                               "<script>fetch('https://example.org/?'+document.cookie)</script>"
                               "<rect width=\"20\" height=\"10\" onload=\"alert(1)\"/></svg>");
    TestEnvironment::writeFile(repo + QStringLiteral("/external.svg"),
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                               "width=\"20\" height=\"10\"><image xlink:href=\"../outside/secret.png\" width=\"20\" "
                               "height=\"10\"/></svg>");
    ASSERT_EQ(::mkfifo(QFile::encodeName(repo + "/pipe.png").constData(), 0600), 0);
    {
        // 2 GB that take no room: a PNG's header, then a hole.
        const int fd = ::open(QFile::encodeName(repo + "/huge.png").constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray head = pngBytes();
        ASSERT_EQ(::write(fd, head.constData(), size_t(head.size())), head.size());
        ASSERT_EQ(::ftruncate(fd, 2LL * 1024 * 1024 * 1024), 0);
        ::close(fd);
    }

    struct Row {
        const char *path;
        Failure failure;
        const char *mimeType;
    };
    const Row rows[] = {
        {"img/shot.png", Failure::none, "image/png"},
        {"docs/../img/shot.png", Failure::none, "image/png"},
        {"picture.dat", Failure::none, "image/png"},
        {"drawing.svg", Failure::none, "image/png"},
        {"script.svg", Failure::none, "image/png"},
        {"fake.png", Failure::notPicture, nullptr},
        {"external.svg", Failure::none, "image/png"},
        {"docs/guide.md", Failure::notPicture, nullptr},
        {"../../etc/passwd", Failure::outside, nullptr},
        {"../outside/secret.png", Failure::outside, nullptr},
        {"/etc/passwd", Failure::outside, nullptr},
        {"docs/link-out", Failure::outside, nullptr},
        {"pipe.png", Failure::notRegular, nullptr},
        {"img", Failure::notRegular, nullptr},
        {"huge.png", Failure::tooLarge, nullptr},
        {"missing.png", Failure::missing, nullptr},
        {"", Failure::missing, nullptr},
    };
    for (const Row &row : rows) {
        const DocumentFolder::Picture picture = folder->picture(QString::fromUtf8(row.path));
        EXPECT_EQ(picture.failure, row.failure) << row.path;
        if (row.mimeType) {
            EXPECT_EQ(picture.mimeType, QByteArray(row.mimeType)) << row.path;
            EXPECT_FALSE(QImage::fromData(picture.bytes).isNull()) << row.path;
        } else {
            EXPECT_TRUE(picture.bytes.isEmpty()) << row.path;
        }
    }
    // An SVG naming a file beside it is drawn without that part: the secret (red) is never read.
    EXPECT_EQ(QImage::fromData(folder->picture(QStringLiteral("external.svg")).bytes).pixelColor(10, 5).alpha(), 0);
    // An SVG is handed over drawn: none of its script or markup reaches the page.
    const DocumentFolder::Picture drawn = folder->picture(QStringLiteral("script.svg"));
    EXPECT_TRUE(drawn.bytes.startsWith("\x89PNG"));
    EXPECT_FALSE(drawn.bytes.contains("script"));
    EXPECT_EQ(QImage::fromData(drawn.bytes).size(), QSize(20, 10));
}

// A published page's file addresses name files below its folder only; a click on one goes to the page's file
// opener, a script's navigation to one is refused, and an address that leaves the folder names nothing.
TEST_F(DocumentFolderTest, PageFileAddressesStayInTheFolder)
{
    WebPageScheme::Page page;
    page.address = WebPageScheme::newAddress();
    page.folder = folder;
    const QUrl published = WebPageScheme::publish(page);
    ASSERT_EQ(published, page.address);

    const QUrl next = WebPageScheme::fileUrl(published, QStringLiteral("docs/next.md"));
    EXPECT_EQ(WebPageScheme::localFile(next), repo + QStringLiteral("/docs/next.md"));
    const QUrl withFragment(next.toString() + QStringLiteral("#part"));
    EXPECT_EQ(WebPageScheme::localFile(withFragment), repo + QStringLiteral("/docs/next.md"));
    for (const QString &out : {QStringLiteral("../../etc/passwd"), QStringLiteral("docs/link-out"),
                               QStringLiteral("docs/missing.md"), QStringLiteral("%2Fetc%2Fpasswd")}) {
        EXPECT_FALSE(WebPageScheme::localFile(WebPageScheme::fileUrl(published, out))) << out.toStdString();
    }
    QUrl climbing = published;
    climbing.setPath(published.path() + QStringLiteral("/files/../../../etc/passwd"));
    EXPECT_FALSE(WebPageScheme::localFile(climbing));

    using Navigation = WebViewFactory::Navigation;
    using Type = QWebEnginePage::NavigationType;
    const auto kind = WebViewFactory::PageKind::generated;
    EXPECT_EQ(WebViewFactory::navigationFor(kind, next, Type::NavigationTypeLinkClicked, true), Navigation::openLocalFile);
    EXPECT_EQ(WebViewFactory::navigationFor(kind, next, Type::NavigationTypeOther, true), Navigation::refuse)
        << "only a click opens a file";
    EXPECT_EQ(WebViewFactory::navigationFor(kind, next, Type::NavigationTypeLinkClicked, false), Navigation::refuse);
    EXPECT_EQ(WebViewFactory::navigationFor(kind, WebPageScheme::fileUrl(published, QStringLiteral("docs/link-out")),
                                            Type::NavigationTypeLinkClicked, true),
              Navigation::refuse);

    WebPageScheme::withdraw(published);
    EXPECT_FALSE(WebPageScheme::localFile(next)) << "a withdrawn page names nothing";
}

// An SVG is judged as its renderer reads it, in every encoding the picture reader takes: whatever names a file or an
// address outside the picture (directly, through an entity, a style sheet or a nested picture) is left out of the
// drawing, never read, so neither the secret beside the folder (red) nor a FIFO, a device or a /proc file is ever
// opened; an external entity refuses the picture.
TEST_F(DocumentFolderTest, DrawsAnSvgWithoutWhatNamesAnythingOutsideItselfInAnyEncoding)
{
    const QString secret = top + QStringLiteral("/outside/secret.png");
    const QString sheet = TestEnvironment::writeFile(top + QStringLiteral("/outside/sheet.css"), "rect{fill:red}");
    const QString pipe = top + QStringLiteral("/outside/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString head = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"20\" height=\"10\">");
    const auto image = [&](const QString &href) {
        return head + QStringLiteral("<image xlink:href=\"%1\" width=\"20\" height=\"10\"/></svg>").arg(href);
    };
    const QString nested = QString::fromLatin1(image(secret).toUtf8().toBase64());

    enum Drawn { whole, withoutIt, refused };
    struct Row {
        const char *name;
        QString svg;
        Drawn drawn;
    };
    const Row rows[] = {
        {"references inside the picture",
         head + QStringLiteral("<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#00f\"/>"
                               "<stop offset=\"1\" stop-color=\"#00f\"/></linearGradient>"
                               "<rect id=\"r\" width=\"20\" height=\"10\" style=\"fill: url(#g)\"/></defs>"
                               "<use xlink:href=\"#r\"/></svg>"),
         whole},
        {"an image outside the folder", image(secret), withoutIt},
        {"an image in the folder", image(QStringLiteral("img/shot.png")), withoutIt},
        {"an image as a file address", image(QStringLiteral("file://") + secret), withoutIt},
        {"an image named by a fragment", image(QStringLiteral("#r")), withoutIt},
        {"a FIFO", image(pipe), withoutIt},
        {"a device", image(QStringLiteral("/dev/zero")), withoutIt},
        {"a /proc file", image(QStringLiteral("/proc/self/environ")), withoutIt},
        {"a plain href", head + QStringLiteral("<image href=\"%1\" width=\"20\" height=\"10\"/></svg>").arg(secret),
         withoutIt},
        {"an entity", QStringLiteral("<!DOCTYPE svg [<!ENTITY p \"%1\">]>").arg(pipe) + image(QStringLiteral("&p;")),
         withoutIt},
        {"an external entity",
         QStringLiteral("<!DOCTYPE svg [<!ENTITY e SYSTEM \"%1\">]>").arg(sheet) + head
             + QStringLiteral("<text y=\"8\">&e;</text></svg>"),
         refused},
        {"a style sheet instruction",
         QStringLiteral("<?xml-stylesheet type=\"text/css\" href=\"%1\"?>").arg(pipe) + head
             + QStringLiteral("<rect width=\"20\" height=\"10\"/></svg>"),
         withoutIt},
        {"a style sheet import",
         head + QStringLiteral("<style><![CDATA[@import url(\"%1\");]]></style><rect width=\"20\" height=\"10\"/></svg>")
                    .arg(sheet),
         withoutIt},
        {"a style address",
         head + QStringLiteral("<rect width=\"20\" height=\"10\" style=\"fill:url(%1#g)\"/></svg>").arg(sheet), withoutIt},
        {"a nested picture in a data address",
         image(QStringLiteral("data:image/svg+xml;base64,") + nested), withoutIt},
    };
    struct Encoding {
        const char *name;
        QStringConverter::Encoding encoding;
        bool withBom;
    };
    const Encoding encodings[] = {
        {"UTF-8", QStringConverter::Utf8, false},       {"UTF-8 with BOM", QStringConverter::Utf8, true},
        {"UTF-16 LE", QStringConverter::Utf16LE, true}, {"UTF-16 BE", QStringConverter::Utf16BE, true},
        {"UTF-32 LE", QStringConverter::Utf32LE, true}, {"UTF-32 BE", QStringConverter::Utf32BE, true},
    };
    int file = 0;
    for (const Encoding &encoding : encodings) {
        for (const Row &row : rows) {
            const QString name = QStringLiteral("drawing-%1.svg").arg(++file);
            TestEnvironment::writeFile(repo + QLatin1Char('/') + name,
                                       encoded(row.svg, encoding.encoding, encoding.withBom));
            const DocumentFolder::Picture picture = pictureOrHang(*folder, name, pipe);
            const std::string what = std::string(row.name) + " in " + encoding.name;
            EXPECT_EQ(picture.ok(), row.drawn != refused) << what;
            if (picture.ok()) {
                const QImage drawn = QImage::fromData(picture.bytes);
                EXPECT_EQ(drawn.size(), QSize(20, 10)) << what;
                if (row.drawn == whole)
                    EXPECT_EQ(drawn.pixelColor(10, 5), QColor(Qt::blue)) << what;
                else
                    EXPECT_NE(drawn.pixelColor(10, 5), QColor(Qt::red)) << what << ": what it names was read";
            }
        }
    }
}

// A drawing that takes more than an opened picture's share of the processor is given up midway and shown as missing:
// twenty thousand translucent circles, most of them covering much of a 4000-pixel square.
TEST_F(DocumentFolderTest, GivesUpADrawingThatTakesTooLong)
{
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4000\" height=\"4000\">");
    for (int i = 0; i < 20000; ++i) {
        svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"#%4\" fill-opacity=\"0.3\"/>")
                   .arg((i * 7919) % 4000)
                   .arg((i * 104729) % 4000)
                   .arg(1000 + (i * 31) % 1000)
                   .arg(i * 2654435761u % 0xffffff, 6, 16, QLatin1Char('0'));
    }
    svg += QStringLiteral("</svg>");
    TestEnvironment::writeFile(repo + QStringLiteral("/circles.svg"), svg.toUtf8());
    const DocumentFolder::Picture picture = folder->picture(QStringLiteral("circles.svg"));
    EXPECT_EQ(picture.failure, DocumentFolder::Failure::tooComplex);
    EXPECT_TRUE(picture.bytes.isEmpty());
}

// A drawing that runs out of a page picture's short budget (as an honest map does on a busy machine) is drawn with
// the opened picture's while the page wants it, and given up, its helper ended, once the page no longer does.
TEST_F(DocumentFolderTest, DrawsAPicturePastItsShortBudgetWhileThePageWantsIt)
{
    // As many washes as it takes on this machine for the short budget to run out.
    QByteArray sheet;
    PictureHelper::Refusal refusal = PictureHelper::Refusal::none;
    for (int layers = 500; layers <= 40000 && refusal != PictureHelper::Refusal::overBudget; layers = layers * 3 / 2) {
        sheet = EverydayPictures::glazedSheet(layers);
        refusal = PictureHelper::drawSvg(sheet, 4096).refusal;
    }
    ASSERT_EQ(refusal, PictureHelper::Refusal::overBudget);
    TestEnvironment::writeFile(repo + QStringLiteral("/glazes.svg"), sheet);

    const DocumentFolder::Picture drawn = folder->picture(QStringLiteral("glazes.svg"), [] { return true; });
    ASSERT_TRUE(drawn.ok()) << int(drawn.failure);
    EXPECT_EQ(drawn.mimeType, QByteArray("image/png"));
    EXPECT_EQ(QImage::fromData(drawn.bytes).size(), QSize(1600, 1200));

    std::atomic_bool wanted = true;
    std::thread pageCloses([&wanted] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        wanted = false;
    });
    const int jobs = PictureHelper::pool().jobs();
    const DocumentFolder::Picture given = folder->picture(QStringLiteral("glazes.svg"), [&wanted] { return wanted.load(); });
    pageCloses.join();
    EXPECT_EQ(given.failure, DocumentFolder::Failure::abandoned);
    EXPECT_EQ(PictureHelper::pool().jobs(), jobs + 1) << "the drawing was not tried again";
}
