#include "Media/SvgDrawing.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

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
    const Row rows[] = {
        {"not closed", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/>", Refusal::notWellFormed},
        {"empty", "", Refusal::notWellFormed},
        {"an undeclared entity", "<svg xmlns=\"http://www.w3.org/2000/svg\">&x;</svg>", Refusal::notWellFormed},
        {"a public entity",
         "<!DOCTYPE svg [<!ENTITY e PUBLIC \"-//x\" \"http://example.org/e\">]><svg>&e;</svg>",
         Refusal::namesOtherFiles},
        {"an image of another namespace's href",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:q=\"urn:q\"><q:image q:HREF=\"/etc/x.png\"/></svg>",
         Refusal::namesOtherFiles},
        {"an import in capitals", "<svg><style>@IMPORT 'x.css';</style></svg>", Refusal::namesOtherFiles},
        {"too many elements", crowd, Refusal::tooComplex},
    };
    for (const Row &row : rows) {
        SvgDrawing::Refusal refusal = SvgDrawing::Refusal::none;
        EXPECT_FALSE(SvgDrawing::selfContained(row.svg, &refusal)) << row.name;
        EXPECT_EQ(refusal, row.refusal) << row.name;
        EXPECT_EQ(SvgDrawing::draw(row.svg).refusal, row.refusal) << row.name;
    }
}
