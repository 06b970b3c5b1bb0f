#include "Detection/PathDetector.h"
#include "Core/Logger.h"
#include "Detection/FileNameResolver.h"
#include "Detection/ImageFormatSupport.h"
#include "Support/ProcessorTimer.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <limits>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using Kind = DetectedPath::Kind;

void PrintTo(const DetectedPath &path, std::ostream *out)
{
    *out << DetectedPath::kindName(path.kind()).toStdString() << " " << path.deduplicationKey().toStdString();
}

namespace {

QString home()
{
    return TestEnvironment::home();
}

// "$HOME" in a table text stands for the temporary home folder.
QString expand(const char *text)
{
    return QString::fromUtf8(text).replace(QStringLiteral("$HOME"), home());
}

struct Expected {
    Kind kind;
    const char *payload; // the deduplication key: a URL's absolute text or an unresolved value's raw text
};

std::string describe(const QList<DetectedPath> &paths)
{
    std::string out;
    for (const DetectedPath &path : paths)
        out += DetectedPath::kindName(path.kind()).toStdString() + " " + path.deduplicationKey().toStdString() + "\n";
    return out.empty() ? "(nothing)\n" : out;
}

class PathDetectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char *file : {"Pictures/cat.png", "My Pictures/cat photo.png", "docs/readme.md",
                                 "Desktop/a.png", "report.document.pdf", "表格/季度😀.document.pdf", "图片/猫.png",
                                 "clips/clip.ts", "notes.MD", "report.pdf", "a.png", "a b.png"})
            TestEnvironment::writeFile(home() + QLatin1Char('/') + QString::fromUtf8(file), "x");
        for (const char *folder : {"Documents", "Documents/photos.png", "photos", "Tool.app"})
            QDir().mkpath(home() + QLatin1Char('/') + QString::fromUtf8(folder));
        QFile::link(home() + QStringLiteral("/a.png"), home() + QStringLiteral("/linked.png"));
        QFile::link(home() + QStringLiteral("/gone.png"), home() + QStringLiteral("/dangling.png"));
    }

    PathDetector detector;
};

struct DetectionCase {
    const char *name;
    const char *text;
    std::vector<Expected> expected;
};

const DetectionCase detectionCases[] = {
    {"home path followed by a comma", "see ~/Pictures/cat.png, thanks",
     {{Kind::localImage, "file://$HOME/Pictures/cat.png"}}},
    {"trailing parenthesis and full stop", "https://host/a.png).", {{Kind::remoteImage, "https://host/a.png"}}},
    {"path letters keep their case", "https://host/X.PNG", {{Kind::remoteImage, "https://host/X.PNG"}}},
    {"scheme without colon, https", "https//host/page", {{Kind::webPage, "https://host/page"}}},
    {"scheme without colon, http", "http//host/page", {{Kind::webPage, "http://host/page"}}},
    // "org" is also a text extension, so the bare-name pass reports the host as a name too.
    {"www domain with a path", "www.example.org/docs",
     {{Kind::webPage, "https://www.example.org/docs"}, {Kind::unresolvedFilename, "www.example.org"}}},
    {"bare domain with a path", "example.com/x", {{Kind::webPage, "https://example.com/x"}}},
    {"e-mail address gives no domain", "someone@example.com",
     {{Kind::unresolvedFilename, "someone"}, {Kind::unresolvedFilename, "example"}}},
    {"lazy match repaired by the extension retry", "$HOME/report.document.pdf",
     {{Kind::localPDF, "file://$HOME/report.document.pdf"}}},
    {"relative path under home", "docs/readme.md", {{Kind::localMarkdown, "file://$HOME/docs/readme.md"}}},
    {"dot-slash relative path", "./docs/readme.md", {{Kind::localMarkdown, "file://$HOME/docs/readme.md"}}},
    {"parent relative path is never resolved", "../docs/readme.md",
     {{Kind::unresolvedRelativePath, "../docs/readme.md"}}},
    {"missing relative path", "nodocs/readme.md", {{Kind::unresolvedRelativePath, "nodocs/readme.md"}}},
    {"dotted first component is an address", "my.notes/readme.md",
     {{Kind::remoteMarkdown, "https://my.notes/readme.md"}}},
    {"bare name", "photo.png", {{Kind::unresolvedFilename, "photo.png"}}},
    {"bare name with spaces starts at the first word", "open my photo.png",
     {{Kind::unresolvedFilename, "open my photo.png"}}},
    {"name that is also a domain (app)", "notes.app",
     {{Kind::remoteOther, "https://notes.app"}, {Kind::unresolvedFilename, "notes.app"}}},
    {"name that is also a domain (ai)", "logo.ai",
     {{Kind::remoteImage, "https://logo.ai"}, {Kind::unresolvedFilename, "logo.ai"}}},
    {"home path with spaces, then the bare tail", "~/My Pictures/cat photo.png",
     {{Kind::localImage, "file://$HOME/My%20Pictures/cat%20photo.png"}, {Kind::unresolvedFilename, "photo.png"}}},
    {"single word without extension", "readme", {{Kind::unresolvedFilename, "readme"}}},
    {"words shorter than three characters", "a b c", {}},
    {"at most three words without extension", "alpha beta gamma delta",
     {{Kind::unresolvedFilename, "alpha"}, {Kind::unresolvedFilename, "beta"}, {Kind::unresolvedFilename, "gamma"}}},
    {"existing folder from the folder pass", "~/Documents", {{Kind::localFolder, "file://$HOME/Documents"}}},
    {"folder with trailing slash and full stop", "look in ~/Documents/.",
     {{Kind::localFolder, "file://$HOME/Documents"}}},
    {"folder named like an image", "~/Documents/photos.png",
     {{Kind::localFolder, "file://$HOME/Documents/photos.png"}}},
    {"folder named like an application", "~/Tool.app", {{Kind::localFolder, "file://$HOME/Tool.app"}}},
    {"folder in brackets and quotes", "(\"~/Documents\")", {{Kind::localFolder, "file://$HOME/Documents"}}},
    {"folder path glued to a word is none", "x~/Documents", {}},
    {"folders one per line", "~/Documents\n~/photos\n~/nothing-here",
     {{Kind::localFolder, "file://$HOME/Documents"}, {Kind::localFolder, "file://$HOME/photos"}}},
    {"path wrapped inside its extension", "$HOME/Desktop/a.p\nng", {{Kind::localImage, "file://$HOME/Desktop/a.png"}}},
    {"path wrapped inside its extension, CRLF", "$HOME/Desktop/a.p\r\nng",
     {{Kind::localImage, "file://$HOME/Desktop/a.png"}}},
    // Lines ending in an extension are whole: joined, a listing of missing files gave "png/home/u9/b.png".
    {"listing of missing paths is not glued into names", "/home/u9/a.png\n/home/u9/b.png\n/home/u9/c.png", {}},
    {"line of paths glued together gives no relative path", "/home/u9/a.png/home/u9/b.png", {}},
    {"same path twice", "~/a.png and again ~/a.png", {{Kind::localImage, "file://$HOME/a.png"}}},
    {"file URL and plain path of one file", "file://$HOME/a.png $HOME/a.png",
     {{Kind::localImage, "file://$HOME/a.png"}}},
    {"file URL with spaces", "file://$HOME/My Pictures/cat photo.png",
     {{Kind::localImage, "file://$HOME/My%20Pictures/cat%20photo.png"}, {Kind::unresolvedFilename, "photo.png"}}},
    {"percent-encoded file URL", "file://$HOME/a%20b.png",
     {{Kind::localImage, "file://$HOME/a%20b.png"}, {Kind::unresolvedFilename, "20b.png"}}},
    {"symbolic link to a file", "~/linked.png", {{Kind::localImage, "file://$HOME/linked.png"}}},
    {"dangling symbolic link", "~/dangling.png", {}},
    {"ts is a video locally", "~/clips/clip.ts", {{Kind::localVideo, "file://$HOME/clips/clip.ts"}}},
    {"ts is a video remotely", "https://host/a.ts", {{Kind::remoteVideo, "https://host/a.ts"}}},
    {"query item format", "https://host/img?format=webp", {{Kind::remoteImage, "https://host/img?format=webp"}}},
    {"query item fm after another", "https://host/img?w=10&fm=png",
     {{Kind::remoteImage, "https://host/img?w=10&fm=png"}}},
    {"path extension wins over the query", "https://host/a.jpg?x=1", {{Kind::remoteImage, "https://host/a.jpg?x=1"}}},
    {"bang suffix", "https://host/abc!webp", {{Kind::remoteImage, "https://host/abc!webp"}}},
    {"query words only count after a question mark", "https://host/i/fm/avif",
     {{Kind::webPage, "https://host/i/fm/avif"}}},
    {"backslashes before the query", "https://host/photo.png\\\\?x=1",
     {{Kind::remoteImage, "https://host/photo.png%5C%5C?x=1"}}},
    {"host ending in md", "https://readme.md", {{Kind::remoteMarkdown, "https://readme.md"}}},
    {"host ending in com", "https://example.com", {{Kind::webPage, "https://example.com"}}},
    {"other scheme is not an address", "ftp://host/a.png", {{Kind::unresolvedFilename, "ftp"}}},
    {"bare names need two characters before the dot", "a.png", {}},

    // Offsets are UTF-16 units: emoji take two, CJK one. A scan counting code points would cut the extension
    // retry's piece, the consumed end and the bare names one unit off after each emoji.
    {"emoji before a path that needs the extension retry", "😀😀 ~/表格/季度😀.document.pdf 😀",
     {{Kind::localPDF, "file://$HOME/%E8%A1%A8%E6%A0%BC/%E5%AD%A3%E5%BA%A6%F0%9F%98%80.document.pdf"}}},
    {"CJK text with full-width punctuation", "看看 ~/图片/猫.png，谢谢。https://host/图.png。",
     {{Kind::localImage, "file://$HOME/%E5%9B%BE%E7%89%87/%E7%8C%AB.png"},
      {Kind::remoteImage, "https://host/%E5%9B%BE.png"}}},
    {"emoji around a path with spaces", "🎉🎉~/My Pictures/cat photo.png🎉",
     {{Kind::localImage, "file://$HOME/My%20Pictures/cat%20photo.png"}, {Kind::unresolvedFilename, "photo.png"}}},
    {"CJK bare name", "请打开 图片.png", {{Kind::unresolvedFilename, "请打开 图片.png"}}},
    {"emoji between bare names", "cat.png 🐱 dog.png 🐶狗.png",
     {{Kind::unresolvedFilename, "cat.png"}, {Kind::unresolvedFilename, "dog.png"}}},
    {"CJK names separated by full-width commas", "猫猫.png，狗狗.jpg、鱼鱼.gif",
     {{Kind::unresolvedFilename, "猫猫.png"}, {Kind::unresolvedFilename, "狗狗.jpg"},
      {Kind::unresolvedFilename, "鱼鱼.gif"}}},
};

TEST_F(PathDetectorTest, DetectsTheReferencesOfEachText)
{
    for (const DetectionCase &row : detectionCases) {
        SCOPED_TRACE(row.name);
        const QList<DetectedPath> found = detector.detectAll(expand(row.text));
        QList<DetectedPath> wanted;
        for (const Expected &expected : row.expected) {
            const QString payload = expand(expected.payload);
            if (DetectedPath::carriesURL(expected.kind))
                wanted.append(DetectedPath(expected.kind, QUrl(payload, QUrl::StrictMode)));
            else
                wanted.append(DetectedPath(expected.kind, payload));
        }
        EXPECT_EQ(describe(found), describe(wanted));
    }
}

TEST_F(PathDetectorTest, EmptyOrBlankTextGivesNothing)
{
    EXPECT_TRUE(detector.detectAll(QString()).isEmpty());
    EXPECT_TRUE(detector.detectAll(QStringLiteral(" \n\t ")).isEmpty());
}

TEST_F(PathDetectorTest, ReportsAtMostSixteenBareNames)
{
    QStringList names;
    for (int i = 1; i <= 20; ++i)
        names << QStringLiteral("name%1.png").arg(i);
    const QList<DetectedPath> found = detector.detectAll(names.join(QStringLiteral(", ")));
    ASSERT_EQ(found.size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(found[i], DetectedPath::unresolvedFilename(names[i]));
}

// The names past those kept are counted as far as the caller asks, so that it can say how many it left out;
// repeats count once, and relative paths count with the bare names.
TEST_F(PathDetectorTest, CountsTheNamesBeyondTheSixteenKept)
{
    QStringList twenty;
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("name%1.png").arg(i);
    const QString names = twenty.join(QStringLiteral(", "));
    QString far = twenty.mid(0, 16).join(QStringLiteral(", ")) + QLatin1Char('\n');
    while (far.size() <= PathDetector::namesCountedWithin + 64 * 1024)
        far += QString(79, u'-') + QLatin1Char('\n');
    far += twenty.mid(16).join(QStringLiteral(", "));
    QString farOnOneLine = twenty.mid(0, 16).join(QStringLiteral(", ")) + QLatin1Char(' ');
    while (farOnOneLine.size() <= PathDetector::namesCountedWithin)
        farOnOneLine += QStringLiteral("and so on ");
    farOnOneLine += twenty.mid(16).join(QStringLiteral(", "));
    const struct {
        const char *name;
        QString text;
        qsizetype counted;
        qsizetype kept;
        qsizetype found;
        bool stopped;
    } rows[] = {
        {"twenty names, all counted", names, 1000, 16, 20, false},
        {"twenty names and repeats", names + QStringLiteral(" name3.png name20.png"), 1000, 16, 20, false},
        {"relative paths count too", QStringLiteral("docs/a.md docs/b.md ") + names, 1000, 16, 22, false},
        {"counting stops where asked", names, 18, 16, 18, true},
        {"nothing counted past the sixteen", names, 0, 16, 16, true},
        {"names past the first mebibyte are not counted", far, 1000, 16, 16, true},
        {"not on one long line either", farOnOneLine, 1000, 16, 16, true},
        {"fewer than sixteen", QStringLiteral("alpha.png, beta.png, alpha.png"), 1000, 2, 2, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        PathDetector::Limits limits;
        limits.unresolved = 16;
        limits.countedNames = row.counted;
        const PathDetector::Detection detection = detector.detect(row.text, limits);
        EXPECT_EQ(detection.paths.size(), row.kept) << describe(detection.paths);
        EXPECT_EQ(detection.namesFound, row.found);
        EXPECT_EQ(detection.namesCountStopped, row.stopped);
    }
    // What is kept is what an uncounted search keeps.
    PathDetector::Limits counting;
    counting.countedNames = 1000;
    EXPECT_EQ(describe(detector.detect(names, counting).paths), describe(detector.detectAll(names)));
}

TEST_F(PathDetectorTest, FindsFoldersUnderLinuxRoots)
{
    const QStringList folders = QDir(QStringLiteral("/run")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (folders.isEmpty())
        GTEST_SKIP() << "no folder under /run";
    const QString path = QStringLiteral("/run/") + folders.first();
    const QList<DetectedPath> found = detector.detectAll(QStringLiteral("look at ") + path);
    ASSERT_EQ(found.size(), 1) << describe(found);
    EXPECT_EQ(found[0], DetectedPath(Kind::localFolder, QUrl::fromLocalFile(path)));
}

// One long line without a known extension used to keep detection busy for minutes (each start position scanned
// to the end of the line); a selection of base64 or a paragraph must come back at once.
TEST_F(PathDetectorTest, LongLinesComeBackQuickly)
{
    const QStringList texts = {
        QStringLiteral("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJ/AAAADUlEQVR42mNk+M9Qz").repeated(3000),
        QStringLiteral("the quick brown fox jumps over the lazy dog ").repeated(5000),
    };
    for (const QString &text : texts) {
        const ProcessorTimer timer;
        detector.detectAll(text);
        EXPECT_LT(timer.elapsed(), 3000) << text.left(20).toStdString();
    }
}

TEST_F(PathDetectorTest, LogsOnlyRedactedText)
{
    detector.detectAll(QStringLiteral("secret-holiday.png and ~/private-diary.png"));
    Logger::shared().flush();
    QFile log(Logger::shared().logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString contents = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(contents.contains(QStringLiteral("PathDetector: scanning text='<redacted")));
    EXPECT_TRUE(contents.contains(QStringLiteral("PathDetector: bare filename candidate '<redacted 18 chars>'")));
    EXPECT_FALSE(contents.contains(QStringLiteral("secret")));
    EXPECT_FALSE(contents.contains(QStringLiteral("diary")));
}

// Opening a FIFO or a device for reading blocks (or reads forever): named like a picture, it is still no file.
TEST_F(PathDetectorTest, OnlyRegularFilesAreLocalFiles)
{
    const QString fifo = home() + QStringLiteral("/pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = home() + QStringLiteral("/null.png");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
    const QString node = home() + QStringLiteral("/node.png");
    const bool madeNode = ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    for (const QString &path : {fifo, device, node}) {
        for (const QString &text :
            {path, QStringLiteral("~/") + QFileInfo(path).fileName(), QUrl::fromLocalFile(path).toString()}) {
            SCOPED_TRACE(text.toStdString());
            const PathDetector::Detection detection = detector.detect(text, PathDetector::Limits());
            for (const DetectedPath &found : detection.paths)
                EXPECT_FALSE(found.url() && found.url()->isLocalFile()) << describe({found});
            // Named, so that the user can be told why nothing opened.
            EXPECT_EQ(detection.special, QStringList {path});
        }
    }
    if (!madeNode)
        std::cerr << "no device node made here (needs root); a link to /dev/null stands in\n";
    // Like a missing file, the FIFO is no local file; the regular file beside it is one.
    const QList<DetectedPath> found
        = detector.detectAll(fifo + QStringLiteral(" ") + home() + QStringLiteral("/a.png"));
    EXPECT_TRUE(found.contains(DetectedPath(Kind::localImage, QUrl::fromLocalFile(home() + "/a.png"))))
        << describe(found);
    for (const DetectedPath &path : found)
        EXPECT_FALSE(path.url() && path.url()->isLocalFile() && path.url()->toLocalFile() == fifo);
    QFile::remove(fifo);
    QFile::remove(device);
    QFile::remove(node);
}

// The system would see only what comes before a NUL: "/etc/passwd\0.png" is no picture, and no path at all.
TEST_F(PathDetectorTest, APathWithANulIsNoPath)
{
    const QString passwd = home() + QStringLiteral("/passwd");
    TestEnvironment::writeFile(passwd, "root:x:0:0");
    for (const QString &text :
        {QUrl::fromLocalFile(passwd).toString() + QStringLiteral("%00.png"), passwd + QChar(0) + QStringLiteral(".png"),
            QStringLiteral("~/passwd") + QChar(0) + QStringLiteral(".png")}) {
        for (const DetectedPath &found : detector.detectAll(text))
            EXPECT_FALSE(found.url() && found.url()->isLocalFile()
                && found.url()->toLocalFile().contains(QStringLiteral("passwd")))
                << describe({found});
    }
}

// A selection of prose with full stops and no commas is one run of the bare-name pattern; no file name is that long.
TEST_F(PathDetectorTest, ProseIsNoBareName)
{
    const QString prose = QStringLiteral("The rain fell on the roofs of the old town. ").repeated(24000)
        + QStringLiteral("Read notes.md");
    ASSERT_GT(prose.size(), 1000000);
    const ProcessorTimer timer;
    const QList<DetectedPath> found = detector.detectAll(prose);
    EXPECT_LT(timer.elapsed(), 3000);
    for (const DetectedPath &path : found)
        EXPECT_TRUE(FileNameResolver::isSearchable(path.deduplicationKey())) << path.deduplicationKey().size();
}

// A run of prose longer than any name still gives the name it ends with, not the three-word fallback.
TEST_F(PathDetectorTest, ANameEndingLongProseIsStillFound)
{
    const QString lorem = QStringLiteral("Lorem ipsum dolor sit amet consectetur adipiscing elit ").repeated(6);
    ASSERT_GT(lorem.toUtf8().size(), 255);
    const struct {
        const char *name;
        QString text;
        const char *expected;
    } rows[] = {
        {"last word", lorem + QStringLiteral("chart.png"), "chart.png"},
        {"last sentence", lorem + QStringLiteral("sed do. My chart.png"), "My chart.png"},
        {"a sentence too long is no name", QStringLiteral("Intro. ") + lorem + QStringLiteral("chart.png"), "chart.png"},
        {"wide characters", QString(120, QChar(0x6587)) + QStringLiteral(" 图表.png"), "图表.png"},
    };
    for (const auto &row : rows) {
        const QList<DetectedPath> found = detector.detectAll(row.text);
        ASSERT_EQ(found.size(), 1) << row.name << ": " << describe(found);
        EXPECT_EQ(found[0].kind(), Kind::unresolvedFilename) << row.name;
        EXPECT_EQ(found[0].deduplicationKey(), QString::fromUtf8(row.expected)) << row.name;
    }
}

struct LimitsCase {
    const char *name;
    const char *text;
    PathDetector::Limits limits;
    std::vector<Expected> expected;
};

constexpr qsizetype any = std::numeric_limits<qsizetype>::max();

const LimitsCase limitsCases[] = {
    {"words without extension as many as asked", "alpha beta gamma delta", {any, 1},
     {{Kind::unresolvedFilename, "alpha"}}},
    {"no names asked gives no words", "alpha beta gamma delta", {any, 0}, {}},
    {"located and relative paths each cut at their limit",
     "~/a.png ~/Pictures/cat.png nodocs/readme.md other/x.md photo1.png photo2.png", {1, 2},
     {{Kind::localImage, "file://$HOME/a.png"},
      {Kind::unresolvedRelativePath, "nodocs/readme.md"},
      {Kind::unresolvedRelativePath, "other/x.md"}}},
    {"bare names fill what relative paths leave",
     "~/a.png ~/Pictures/cat.png nodocs/readme.md other/x.md photo1.png photo2.png", {0, 3},
     {{Kind::unresolvedRelativePath, "nodocs/readme.md"},
      {Kind::unresolvedRelativePath, "other/x.md"},
      {Kind::unresolvedFilename, "photo1.png"}}},
    {"folders count as located", "~/Documents and ~/photos", {1, any},
     {{Kind::localFolder, "file://$HOME/Documents"}}},
    // Limited to names only, a text of located values still yields none of its fallback words.
    {"a text of located values gives no words when none are taken", "look at ~/a.png please", {0, 1}, {}},
    {"a folder not taken still means no words", "see ~/Documents please", {0, 1}, {}},
    {"a bare name not taken still means no retry", "photo.png\n$HOME/Desktop/a.p\nng", {5, 0}, {}},
};

TEST_F(PathDetectorTest, LimitsHoldForEverySortOfValue)
{
    for (const LimitsCase &row : limitsCases) {
        SCOPED_TRACE(row.name);
        const PathDetector::Detection detection = detector.detect(expand(row.text), row.limits);
        QList<DetectedPath> wanted;
        for (const Expected &expected : row.expected) {
            const QString payload = expand(expected.payload);
            if (DetectedPath::carriesURL(expected.kind))
                wanted.append(DetectedPath(expected.kind, QUrl(payload, QUrl::StrictMode)));
            else
                wanted.append(DetectedPath(expected.kind, payload));
        }
        EXPECT_EQ(describe(detection.paths), describe(wanted));
        EXPECT_FALSE(detection.cut);
    }
}

// What a caller cuts at its limit it can still tell the user about: the located values beyond the limit are
// counted while the search goes on for names, and a search that stopped with both sorts full says so.
TEST_F(PathDetectorTest, CountsTheLocatedValuesBeyondTheLimit)
{
    const struct {
        const char *name;
        const char *text;
        PathDetector::Limits limits;
        qsizetype kept;
        qsizetype found;
        bool stopped;
    } rows[] = {
        {"beyond the limit, repeats once", "~/a.png ~/Pictures/cat.png ~/a.png ~/report.pdf ~/Desktop/a.png", {2, any},
         2, 4, false},
        {"within the limit", "~/a.png ~/report.pdf", {5, any}, 2, 2, false},
        {"both sorts full stops the count", "~/a.png nodocs/x.md ~/report.pdf ~/Desktop/a.png", {1, 1}, 1, 1, true},
        {"folders in place of files", "~/Documents ~/photos", {1, any}, 1, 1, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const PathDetector::Detection detection = detector.detect(expand(row.text), row.limits);
        const auto kept = std::count_if(detection.paths.begin(), detection.paths.end(),
                                        [](const DetectedPath &path) { return DetectedPath::carriesURL(path.kind()); });
        EXPECT_EQ(kept, row.kept) << describe(detection.paths);
        EXPECT_EQ(detection.locatedFound, row.found);
        EXPECT_EQ(detection.stoppedAtLimits, row.stopped);
    }
}

// A selection longer than the detector takes is cut at the line break before the limit: the line that crosses it
// is left out whole, not searched up to the cut.
TEST_F(PathDetectorTest, ASelectionLongerThanTheLimitIsCutAtALineBreak)
{
    const QString first = QStringLiteral("~/Pictures/cat.png\n");
    const QString crossing = QStringLiteral("~/a.png ~/docs/readme.md\n");
    QString text = first;
    text.reserve(PathDetector::maxCharacters + 1024);
    const QString filler = QString(79, u'-') + u'\n';
    while (text.size() + filler.size() < PathDetector::maxCharacters - 10)
        text += filler;
    text += QString(PathDetector::maxCharacters - 10 - text.size(), u'-');
    text += crossing; // "~/a.png" ends before the limit, the rest of its line after it
    text += QStringLiteral("~/Documents/photos.png\n");

    const PathDetector::Detection detection = detector.detect(text, PathDetector::Limits());
    EXPECT_TRUE(detection.cut);
    EXPECT_EQ(describe(detection.paths),
              describe({DetectedPath(Kind::localImage, QUrl::fromLocalFile(home() + QStringLiteral("/Pictures/cat.png")))}));

    const PathDetector::Detection whole = detector.detect(first + crossing, PathDetector::Limits());
    EXPECT_FALSE(whole.cut);
    EXPECT_EQ(whole.paths.size(), 3);
}

// Lines of "/home/u9/dirN/fileN.png", as a listing of files from another machine gives them.
QString missingLines(qsizetype size, const QString &separator = QStringLiteral("\n"))
{
    QString text;
    text.reserve(size + 128);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("/home/u9/dir%1/file%2.png").arg(i % 97).arg(i) + separator;
    return text;
}

const QStringList existingFiles = {QStringLiteral("Pictures/cat.png"), QStringLiteral("docs/readme.md"),
                                   QStringLiteral("Desktop/a.png"), QStringLiteral("report.pdf"),
                                   QStringLiteral("clips/clip.ts")};

QString existingLines(qsizetype size, const QString &lineEnd = QStringLiteral("\n"), bool withMissing = false)
{
    QString text;
    text.reserve(size + 128);
    for (int i = 0; text.size() < size; ++i) {
        text += home() + u'/' + existingFiles.at(i % existingFiles.size()) + lineEnd;
        if (withMissing)
            text += QStringLiteral("/home/u9/dir%1/file%2.png").arg(i % 97).arg(i) + lineEnd;
    }
    return text;
}

// Hard line breaks every 80 characters, as a terminal or a mail program leaves them.
QString wrappedAt80(const QString &text)
{
    QString wrapped;
    wrapped.reserve(text.size() + text.size() / 80 + 1);
    for (qsizetype i = 0; i < text.size(); i += 80)
    {
        wrapped += QStringView(text).mid(i, 80);
        wrapped += u'\n';
    }
    return wrapped;
}

struct Shape {
    const char *name;
    std::function<QString(qsizetype)> make;
    qsizetype size;
    int expectedLocated; // the existing files named, each once
};

// Before, a text whose paths were all missing was searched again with its lines glued together, and the extension
// retry read the rest of a glued line from every hit in it: a 1 MiB listing took a minute and gigabytes. Every
// shape now takes time in proportion to its length; the bounds are generous, for a busy machine.
TEST_F(PathDetectorTest, SelectionsOfEveryShapeAreSearchedInLinearTime)
{
#ifdef TOBREL_SANITIZE
    constexpr qsizetype scale = 8; // the sanitizers slow the scan down several times
#else
    constexpr qsizetype scale = 1;
#endif
    const qsizetype mib = 1024 * 1024 / scale;
    const int files = int(existingFiles.size());
    const Shape shapes[] = {
        {"missing paths, one per line", [](qsizetype size) { return missingLines(size); }, 4 * mib, 0},
        {"existing paths, one per line", [](qsizetype size) { return existingLines(size); }, 4 * mib, files},
        {"existing and missing paths mixed", [](qsizetype size) { return existingLines(size, QStringLiteral("\n"), true); },
         4 * mib, files},
        {"missing paths wrapped at 80 columns",
         [](qsizetype size) { return wrappedAt80(missingLines(size, QStringLiteral(" "))); }, 4 * mib, 0},
        {"existing and missing paths with CRLF",
         [](qsizetype size) { return existingLines(size, QStringLiteral("\r\n"), true); }, 4 * mib, files},
        {"one line of paths glued together", [](qsizetype size) { return missingLines(size, QString()); }, 12 * mib, 0},
        {"one line of paths spaced", [](qsizetype size) { return missingLines(size, QStringLiteral(" ")); }, 12 * mib,
         0},
        {"slashes only", [](qsizetype size) { return QString(size, u'/'); }, 10 * mib, 0},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QString text = shape.make(shape.size);
        const ProcessorTimer timer;
        const QList<DetectedPath> found = detector.detectAll(text);
        const qint64 elapsed = timer.elapsed();
        std::cerr << shape.name << ": " << text.size() << " characters in " << elapsed << " ms\n";
        EXPECT_LT(elapsed, 20000);
        int located = 0;
        for (const DetectedPath &path : found) {
            if (DetectedPath::carriesURL(path.kind()))
                ++located;
            // A name glued to the next line's path ("png/home/u9/…") names nothing.
            EXPECT_FALSE(path.deduplicationKey().contains(QStringLiteral("png/"))) << describe({path});
        }
        EXPECT_EQ(located, shape.expectedLocated) << describe(found.mid(0, 20));
    }
}

// A text naming a great many missing files logs a few of them and one line for the rest, not one line each.
TEST_F(PathDetectorTest, MissingFilesAreLoggedBoundedly)
{
    QStringList paths;
    for (int i = 0; i < 300; ++i)
        paths << QStringLiteral("/nowhere/missing-%1.png").arg(i);
    Logger::shared().flush();
    QFile log(Logger::shared().logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const qint64 before = log.size();
    detector.detectAll(paths.join(QLatin1Char('\n')));
    Logger::shared().flush();
    ASSERT_TRUE(log.seek(before));
    const QString added = QString::fromUtf8(log.readAll());
    EXPECT_LE(added.count(QStringLiteral("file does not exist")), 20);
    EXPECT_TRUE(added.contains(QStringLiteral("more paths do not exist (not logged)")));
}

TEST_F(PathDetectorTest, LocalKindClassifiesByFolderThenExtension)
{
    const struct {
        const char *name;
        const char *path;
        Kind kind;
    } rows[] = {
        {"missing file with capital extension", "/nowhere/a.PNG", Kind::localImage},
        {"ts before text", "/nowhere/clip.ts", Kind::localVideo},
        {"markdown in capitals", "$HOME/notes.MD", Kind::localMarkdown},
        {"code file", "/nowhere/main.cpp", Kind::localText},
        {"pdf", "$HOME/report.pdf", Kind::localPDF},
        {"word of the other set", "/nowhere/song.mp3", Kind::localOther},
        {"no extension", "/nowhere/README", Kind::localOther},
        {"hidden file has no extension", "/nowhere/.png", Kind::localOther},
        {"folder", "$HOME/photos", Kind::localFolder},
        {"folder with trailing slash", "$HOME/photos/", Kind::localFolder},
        {"folder with a media name", "$HOME/Documents/photos.png", Kind::localFolder},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const DetectedPath path = detector.localKind(expand(row.path));
        EXPECT_EQ(DetectedPath::kindName(path.kind()), DetectedPath::kindName(row.kind));
        ASSERT_TRUE(path.url().has_value());
        EXPECT_TRUE(path.url()->isLocalFile());
    }
    EXPECT_EQ(detector.localKind(expand("$HOME/photos/")), detector.localKind(expand("$HOME/photos")));
    EXPECT_EQ(detector.localKind(QStringLiteral("a.png")).url(),
              QUrl::fromLocalFile(QDir::currentPath() + QStringLiteral("/a.png")));
}

TEST(PathDetectorBangSuffixTest, TakesTheFirstListedWordAfterTheLastBang)
{
    const struct {
        const char *text;
        const char *extension;
    } rows[] = {
        {"a!b!PNG", "png"}, {"photo!", ""}, {"x!mp4mov", "mp4"}, {"no bang here.png", ""},
        {"x!thumbjpegx", "jpeg"}, {"x!tiffjpg", "tiff"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(PathDetector::extensionFromBangSuffix(QString::fromUtf8(row.text)), QString::fromUtf8(row.extension))
            << row.text;
}

TEST(ImageFormatSupportTest, FixedListReadersAndTypeLookup)
{
    EXPECT_FALSE(ImageFormatSupport::supports(QString()));
    EXPECT_TRUE(ImageFormatSupport::supports(QStringLiteral("JPG")));
    EXPECT_TRUE(ImageFormatSupport::supports(QStringLiteral("x3f")));
    // What Qt's image plugins read here joins the fixed list.
    EXPECT_TRUE(ImageFormatSupport::extensions().contains(QStringLiteral("xpm")));
    // A MIME image type that no reader here decodes (GIMP's own format), and a type that is no image.
    EXPECT_FALSE(ImageFormatSupport::supports(QStringLiteral("xcf")));
    EXPECT_FALSE(ImageFormatSupport::supports(QStringLiteral("pdf")));
    EXPECT_FALSE(ImageFormatSupport::supports(QStringLiteral("nosuchword")));
    for (const QString &word : ImageFormatSupport::extensions())
        EXPECT_EQ(word, word.toLower());
}

} // namespace
