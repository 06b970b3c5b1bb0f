#include "Media/SvgDrawing.h"

#include "MediaFixtures.h"
#include "Support/HostilePictures.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

// What the renderer is handed is what was judged, and it draws as Qt draws the original: gradients, strokes,
// opacity, transforms, reused elements, entities and text come through the budgeted painter unchanged.
TEST(SvgDrawingTest, DrawsWhatQtDrawsOfTheOriginal)
{
    const QByteArray svg = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE svg [<!ENTITY colour "#3a7">]>
<!-- a comment -->
<svg xmlns="http://www.w3.org/2000/svg" xmlns:l="http://www.w3.org/1999/xlink" width="120" height="80"
     viewBox="0 0 60 40">
  <style>.thin { stroke: #c33; stroke-width: 0.7 }</style>
  <defs>
    <linearGradient id="fade" x1="0" x2="1"><stop offset="0" stop-color="&colour;"/>
      <stop offset="1" stop-color="#fd2" stop-opacity="0.4"/></linearGradient>
    <path id="wedge" d="M2 2 L20 8 Q10 30 2 20 Z"/>
  </defs>
  <rect width="60" height="40" fill="url(#fade)"/>
  <g transform="rotate(12 30 20) translate(4 1)" opacity="0.6">
    <use l:href="#wedge" fill="#24c"/>
    <circle class="thin" cx="40" cy="20" r="12" fill="none"/>
    <polyline points="5,35 15,25 25,35 35,25" stroke="black" fill="none"/>
  </g>
  <text x="6" y="36" font-size="8" fill="white"><![CDATA[Ab & c]]></text>
</svg>)svg";
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    QImage expected(120, 80, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    renderer.render(&painter);
    painter.end();

    const SvgDrawing::Drawing drawing = SvgDrawing::draw(svg);
    ASSERT_TRUE(drawing.ok());
    EXPECT_EQ(drawing.image, expected);

    // Scaled into the largest side asked for.
    EXPECT_EQ(SvgDrawing::draw(svg, 60).image.size(), QSize(60, 40));
}

TEST(SvgDrawingTest, RefusesWhatIsNotAPictureOfItsOwn)
{
    using Refusal = SvgDrawing::Refusal;
    struct Row {
        const char *name;
        QByteArray svg;
        Refusal refusal;
    };
    QByteArray crowd = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    for (int i = 0; i <= SvgDrawing::elementLimit; ++i)
        crowd += "<g/>";
    crowd += "</svg>";
    // Ten levels, each using the one below ten times: ten billion drawn rectangles from a few hundred bytes.
    QByteArray fanOut = "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
    for (int level = 1; level <= 10; ++level) {
        fanOut += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int i = 0; i < 10; ++i)
            fanOut += "<use href=\"#l" + QByteArray::number(level - 1) + "\"/>";
        fanOut += "</g>";
    }
    fanOut += "</defs><use href=\"#l10\"/></svg>";
    const QByteArray deep = "<svg xmlns=\"http://www.w3.org/2000/svg\">" + QByteArray("<g>").repeated(SvgDrawing::nestingLimit)
        + QByteArray("</g>").repeated(SvgDrawing::nestingLimit) + "</svg>";
    const Row rows[] = {
        {"not closed", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/>", Refusal::notWellFormed},
        {"empty", "", Refusal::notWellFormed},
        {"an undeclared entity", "<svg xmlns=\"http://www.w3.org/2000/svg\">&x;</svg>", Refusal::notWellFormed},
        {"a public entity",
         "<!DOCTYPE svg [<!ENTITY e PUBLIC \"-//x\" \"http://example.org/e\">]><svg>&e;</svg>",
         Refusal::namesOtherFiles},
        {"too many elements", crowd, Refusal::tooComplex},
        {"a <use> chain longer than the renderer bears", HostilePictures::useChainForward(99990),
         Refusal::tooComplex},
        {"a <use> chain built in quadratic time", HostilePictures::useChainBackward(50000), Refusal::tooComplex},
        {"a <use> naming its own group",
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"g\"><use href=\"#g\"/></g></svg>",
         Refusal::tooComplex},
        {"a pattern filled with itself",
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><pattern id=\"p\" width=\"4\" height=\"4\">"
         "<rect width=\"4\" height=\"4\" style=\"fill: url( #p )\"/></pattern>"
         "<rect width=\"8\" height=\"8\" fill=\"url(#p)\"/></svg>",
         Refusal::tooComplex},
        {"reuse that multiplies", fanOut, Refusal::tooComplex},
        {"groups nested too deep", deep, Refusal::tooComplex},
        {"a style sheet too long", HostilePictures::longStyle(SvgDrawing::styleLimit + 16), Refusal::tooComplex},
    };
    // The largest of these shapes take the judge a good part of its processor time; in a sanitized build it may run
    // out of that time before it reaches the limit: refused all the same, for its cost.
    const auto expected = [](Refusal refusal, Refusal wanted) {
        return TestEnvironment::sanitizedBuild && wanted == Refusal::tooComplex && refusal == Refusal::overBudget
            ? wanted
            : refusal;
    };
    for (const Row &row : rows) {
        SvgDrawing::Refusal refusal = SvgDrawing::Refusal::none;
        EXPECT_FALSE(SvgDrawing::selfContained(row.svg, &refusal)) << row.name;
        EXPECT_EQ(expected(refusal, row.refusal), row.refusal) << row.name;
        EXPECT_EQ(expected(SvgDrawing::draw(row.svg).refusal, row.refusal), row.refusal) << row.name;
    }
}

// Reuse the renderer bears is drawn: a short chain of <use> through groups, gradients naming one another, a clip.
TEST(SvgDrawingTest, DrawsReuseWithinTheLimits)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                     "width=\"40\" height=\"40\"><defs>"
                     "<linearGradient id=\"base\"><stop offset=\"0\" stop-color=\"red\"/></linearGradient>"
                     "<linearGradient id=\"derived\" xlink:href=\"#base\"/>"
                     "<clipPath id=\"clip\"><rect width=\"30\" height=\"30\"/></clipPath>"
                     "<rect id=\"c0\" width=\"4\" height=\"4\" fill=\"url(#derived)\"/>";
    // The chain: the last <use>, one link per group, then the fill's gradient and the one it names.
    const int groups = SvgDrawing::referenceChainLimit - 3;
    for (int i = 1; i <= groups; ++i)
        svg += "<g id=\"c" + QByteArray::number(i) + "\"><use xlink:href=\"#c" + QByteArray::number(i - 1) + "\"/></g>";
    svg += "</defs><g clip-path=\"url(#clip)\"><use xlink:href=\"#c" + QByteArray::number(groups) + "\"/></g></svg>";
    const SvgDrawing::Drawing drawing = SvgDrawing::draw(svg);
    ASSERT_TRUE(drawing.ok());
    EXPECT_EQ(drawing.image.pixelColor(1, 1), QColor(Qt::red));
}

namespace {

QByteArray base64Png(const QColor &colour)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toBase64();
}

// A 40 × 20 picture: a red square on the left, `right` (the element under test) meant for the right half.
QByteArray sideBySide(const QByteArray &right)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" "
           "height=\"20\"><rect width=\"20\" height=\"20\" fill=\"red\"/>"
        + right + "</svg>";
}

} // namespace

// What everyday tools write: links, pictures in data: addresses, and now and then a reference to a file beside the
// drawing or an address on the web. Links and data: pictures are drawn; what names anything outside the picture is
// not read, and only that element is left undrawn.
TEST(SvgDrawingTest, DrawsLinksAndDataPicturesAndLeavesOutWhatNamesOtherFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A real file: were the renderer to read it, the right half would turn green.
    const QString greenFile = folder.filePath(QStringLiteral("green.png"));
    {
        QImage green(4, 4, QImage::Format_ARGB32);
        green.fill(Qt::green);
        ASSERT_TRUE(green.save(greenFile));
    }
    const QByteArray file = QFile::encodeName(greenFile);
    const QByteArray greenSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                                "<rect width=\"4\" height=\"4\" fill=\"#00ff00\"/></svg>";
    const QByteArray place = "x=\"20\" width=\"20\" height=\"20\"";
    const QColor green(0, 255, 0);
    const QColor blue(0, 0, 255);
    const QColor nothing(0, 0, 0, 0);
    const QColor teal(0, 128, 128);
    struct Row {
        const char *name;
        QByteArray right;
        QColor expected;
    };
    const Row rows[] = {
        {"a link to the web, drawn as what it wraps",
         "<a href=\"https://example.org/\"><rect " + place + " fill=\"blue\"/></a>", blue},
        {"a link in xlink", "<a xlink:href=\"https://example.org/\"><rect " + place + " fill=\"blue\"/></a>", blue},
        {"a data: PNG", "<image " + place + " href=\"data:image/png;base64," + base64Png(Qt::green) + "\"/>", green},
        {"a data: PNG in xlink, its type unsaid",
         "<image " + place + " xlink:href=\"data:;base64," + base64Png(Qt::green) + "\"/>", green},
        {"a data: SVG", "<image " + place + " href=\"data:image/svg+xml;base64," + greenSvg.toBase64() + "\"/>",
         green},
        {"a data: SVG percent-encoded",
         "<image " + place + " href=\"data:image/svg+xml," + greenSvg.toPercentEncoding() + "\"/>", green},
        {"a data: SVG naming a file: that element left out",
         "<image " + place + " href=\"data:image/svg+xml;base64,"
             + ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><image width=\"4\" height=\"4\" "
                "href=\"" + file + "\"/><rect width=\"4\" height=\"2\" fill=\"blue\"/></svg>").toBase64()
             + "\"/>",
         blue},
        {"a data: SVG past the drawing's bounds",
         "<image " + place + " href=\"data:image/svg+xml;base64," + HostilePictures::useChainForward(2000).toBase64()
             + "\"/>",
         nothing},
        {"an image file", "<image " + place + " href=\"" + file + "\"/>", nothing},
        {"an image file named as an address", "<image " + place + " xlink:href=\"file://" + file + "\"/>", nothing},
        {"an image on the web", "<image " + place + " href=\"http://127.0.0.1:9/x.png\"/>", nothing},
        {"a <use> of another file's element",
         "<use href=\"http://127.0.0.1:9/x.svg#r\"/><g><rect " + place + " fill=\"url(" + file + "#p)\"/></g>",
         nothing},
        {"a style url() to a file", "<rect " + place + " style=\"fill: url('" + file + "')\"/>", nothing},
        {"a style sheet importing another",
         "<style>@IMPORT url(x.css); rect.b { fill: blue }</style><rect class=\"b\" " + place + " fill=\"blue\"/>",
         blue},
        {"a sheet importing another beside its own rule: the rule applies",
         "<style>@import url(x.css);\nrect.t { fill: teal }</style><rect class=\"t\" " + place + "/>", teal},
        {"a sheet's rule naming a file left out, the next rule kept",
         "<style>rect.t { fill: url('" + file + "') } /* ; { */ rect.t { fill: teal }</style><rect class=\"t\" "
             + place + "/>",
         teal},
        {"an @import inside a quoted string is no statement",
         "<style>rect.t { font-family: \"a;@import b}\" ; fill: teal }</style><rect class=\"t\" " + place + "/>",
         teal},
        {"an element of another namespace naming a file",
         "<q:image xmlns:q=\"urn:q\" q:HREF=\"" + file + "\"/><rect " + place + " fill=\"blue\"/>", blue},
        {"a style sheet instruction",
         "<?xml-stylesheet href=\"x.css\"?><rect " + place + " fill=\"blue\"/>", blue},
    };
    for (const Row &row : rows) {
        const SvgDrawing::Drawing drawing = SvgDrawing::draw(sideBySide(row.right));
        ASSERT_TRUE(drawing.ok()) << row.name;
        ASSERT_EQ(drawing.image.size(), QSize(40, 20)) << row.name;
        EXPECT_EQ(drawing.image.pixelColor(10, 10), QColor(Qt::red)) << row.name << ": the rest of the picture";
        EXPECT_EQ(drawing.image.pixelColor(30, 5), row.expected) << row.name;
        const std::optional<QByteArray> judged = SvgDrawing::selfContained(sideBySide(row.right));
        ASSERT_TRUE(judged) << row.name;
        EXPECT_FALSE(judged->contains(file)) << row.name << ": the renderer is never handed the file's name";
        EXPECT_FALSE(judged->contains("example.org")) << row.name;
        EXPECT_FALSE(judged->contains("x.css")) << row.name;
    }
}

// A picture in a data: address whose format no reader here draws (HEIF and AVIF, as phones and exporters write them)
// is left out, and the drawing says so, also from inside an SVG it holds; the rest is drawn. A picture left out for
// another reason (one naming a file) says nothing of formats.
TEST(SvgDrawingTest, SaysWhenAPictureInsideIsInAFormatNotDrawn)
{
    const QImage green = MediaFixtures::twoColourImage(QSize(16, 16), Qt::green, Qt::green);
    const auto encoded = [&green](const QString &name, bool (*write)(const QString &, const QImage &)) {
        const QString path = MediaFixtures::folder() + QLatin1Char('/') + name;
        QFile file(path);
        return write(path, green) && file.open(QIODevice::ReadOnly) ? file.readAll().toBase64() : QByteArray();
    };
    const QByteArray heic = encoded(QStringLiteral("inside.heic"), MediaFixtures::writeHeic);
    const QByteArray avif = encoded(QStringLiteral("inside.avif"), MediaFixtures::writeAvif);
    ASSERT_FALSE(heic.isEmpty()) << "no HEVC encoder here";
    ASSERT_FALSE(avif.isEmpty()) << "no AV1 encoder here";
    const QByteArray place = "x=\"20\" width=\"20\" height=\"20\"";
    const auto svgHolding = [&place](const QByteArray &inner) {
        return "<image " + place + " href=\"data:image/svg+xml;base64,"
            + ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">" + inner + "</svg>").toBase64()
            + "\"/>";
    };
    struct Row {
        const char *name;
        QByteArray right;
        bool leftOutForFormat;
    };
    const Row rows[] = {
        {"a data: HEIC", "<image " + place + " href=\"data:image/heic;base64," + heic + "\"/>", true},
        {"a data: AVIF, its type unsaid", "<image " + place + " xlink:href=\"data:;base64," + avif + "\"/>", true},
        {"a data: SVG holding a data: AVIF",
         svgHolding("<image width=\"4\" height=\"4\" href=\"data:image/avif;base64," + avif + "\"/>"), true},
        {"a data: PNG", "<image " + place + " href=\"data:image/png;base64," + base64Png(Qt::blue) + "\"/>", false},
        {"an image file", "<image " + place + " href=\"/tmp/x.heic\"/>", false},
    };
    for (const Row &row : rows) {
        const SvgDrawing::Drawing drawing = SvgDrawing::draw(sideBySide(row.right));
        ASSERT_TRUE(drawing.ok()) << row.name;
        EXPECT_EQ(drawing.image.pixelColor(10, 10), QColor(Qt::red)) << row.name << ": the rest of the picture";
        EXPECT_EQ(drawing.pictureFormatLeftOut, row.leftOutForFormat) << row.name;
        const SvgDrawing::Reading reading(sideBySide(row.right), 4096);
        EXPECT_EQ(reading.draw(40).pictureFormatLeftOut, row.leftOutForFormat) << row.name << ", read once";
    }
}
