#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cmath>

// SVG files as everyday tools write them, made at run time: a diagram whose boxes are links, a chart holding its
// plot as an embedded PNG, a large honest drawing of dashed lines, a glazed sheet and maps. For the tests, the benchmarks and
// the journeys.
namespace EverydayPictures {

// A diagram of two boxes joined by an arrow, each box a link to a web page. Blue boxes, 480 × 240.
inline QByteArray linkedDiagram()
{
    return R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="480" height="240"
     viewBox="0 0 480 240">
  <defs><marker id="head" markerWidth="10" markerHeight="8" refX="9" refY="4" orient="auto">
    <path d="M0,0 L10,4 L0,8 z" fill="#333"/></marker></defs>
  <rect width="480" height="240" fill="#ffffff"/>
  <a href="https://example.org/first" target="_blank">
    <rect x="20" y="70" width="160" height="100" rx="10" fill="#2a6fdb"/>
    <text x="100" y="127" font-size="20" text-anchor="middle" fill="#ffffff">Reader</text>
  </a>
  <a xlink:href="https://example.org/second">
    <rect x="300" y="70" width="160" height="100" rx="10" fill="#2a6fdb"/>
    <text x="380" y="127" font-size="20" text-anchor="middle" fill="#ffffff">Writer</text>
  </a>
  <line x1="180" y1="120" x2="298" y2="120" stroke="#333" stroke-width="3" marker-end="url(#head)"/>
</svg>
)svg";
}

// A chart as plotting tools write it: axes drawn as paths, the plot itself an embedded PNG (green), 400 × 300.
inline QByteArray chartWithEmbeddedPlot()
{
    QImage plot(64, 48, QImage::Format_RGB32);
    plot.fill(QColor(40, 170, 70));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    plot.save(&buffer, "PNG");
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"400\" "
           "height=\"300\" viewBox=\"0 0 400 300\"><rect width=\"400\" height=\"300\" fill=\"#ffffff\"/>"
           "<image x=\"50\" y=\"20\" width=\"330\" height=\"240\" preserveAspectRatio=\"none\" "
           "xlink:href=\"data:image/png;base64,"
        + png.toBase64()
        + "\"/><path d=\"M50 20 V260 H380\" fill=\"none\" stroke=\"#000\" stroke-width=\"2\"/></svg>";
}

// A deterministic stream of numbers below a range, for drawings that must be the same in every run.
class DrawingNumbers {
public:
    explicit DrawingNumbers(quint32 seed) : m_seed(seed) { }
    int operator()(int range)
    {
        m_seed = m_seed * 1664525u + 1013904223u;
        return int((m_seed >> 8) % quint32(range));
    }

private:
    quint32 m_seed;
};

// `lines` dashed polylines of `points` points each across a 1600 × 1200 sheet, deterministic; 1,200 lines of 160
// points make about 1.7 MB, which Qt's renderer draws in a few seconds: more than a tile's budget, well within an
// opened picture's.
inline QByteArray dashedDrawing(int lines = 1200, int points = 160)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1600\" height=\"1200\">"
                     "<rect width=\"1600\" height=\"1200\" fill=\"#fffdf5\"/>";
    DrawingNumbers next(12345);
    for (int line = 0; line < lines; ++line) {
        svg += "<polyline fill=\"none\" stroke=\"#" + QByteArray::number(0x204060 + (line * 97) % 0x9f9f9f, 16)
            + "\" stroke-width=\"1.5\" stroke-dasharray=\"6 3 2 3\" points=\"";
        for (int point = 0; point < points; ++point) {
            svg += QByteArray::number(point * 10 + next(7)) + ',' + QByteArray::number(line % 1200 + next(30));
            svg += ' ';
        }
        svg += "\"/>";
    }
    return svg + "</svg>";
}

// A 1600 × 1200 sheet under `layers` translucent washes of colour, each a circle covering the whole sheet, as a painting
// tool's glazes are: every wash blends every pixel of the sheet, so the drawing's cost grows with their count on any
// machine (about 2 ms a wash on a 2020s processor).
inline QByteArray glazedSheet(int layers)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1600\" height=\"1200\">"
                     "<rect width=\"1600\" height=\"1200\" fill=\"#fffdf5\"/>";
    for (int layer = 0; layer < layers; ++layer)
        svg += "<circle cx=\"" + QByteArray::number(800 + layer % 7 - 3) + "\" cy=\""
            + QByteArray::number(600 + layer % 5 - 2) + "\" r=\"1100\" fill=\"#"
            + QByteArray::number(0x204060 + (layer * 97) % 0x9f9f9f, 16) + "\" fill-opacity=\"0.02\"/>";
    return svg + "</svg>";
}

// A map as mapping tools export it: `regions` closed outlines of `points` points each, filled and stroked, over a
// 2000 × 1400 sheet, deterministic. 3,100 regions of 90 points make about 4 MB, which the helper reads in about
// 0.3 s and draws whole in as long again.
inline QByteArray honestMap(int regions = 3100, int points = 90)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"1400\" viewBox=\"0 0 2000 1400\">"
                     "<rect width=\"2000\" height=\"1400\" fill=\"#dcebf5\"/>";
    DrawingNumbers next(4711);
    for (int region = 0; region < regions; ++region) {
        const int cx = next(2000);
        const int cy = next(1400);
        const int shade = next(48);
        svg += "<path fill=\"#" + QByteArray::number(0x90b070 + (shade << 16) + (shade << 8) + shade / 2, 16)
            + "\" stroke=\"#6a7a5a\" stroke-width=\"0.8\" d=\"M";
        for (int point = 0; point < points; ++point) {
            const double angle = 6.283185 * point / points;
            const int radius = 10 + next(12);
            svg += QByteArray::number(cx + radius * std::cos(angle), 'f', 1) + ','
                + QByteArray::number(cy + radius * std::sin(angle), 'f', 1) + (point + 1 < points ? " L" : "Z");
        }
        svg += "\"/>";
    }
    return svg + "</svg>";
}

// A map of countries as a mapping tool exports a region at a fine scale: `regions` closed outlines of `points`
// points each, 40 to 190 units across with ragged coasts, filled and stroked over a 2000 × 1400 sea (#dcebf5),
// deterministic. 300 regions of 800 points make about 3.3 MB, which the helper reads in about 0.3 s and draws whole in
// about 3 s of processor time: past a page picture's budget, within an opened picture's.
inline QByteArray countryMap(int regions = 300, int points = 800)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"1400\" viewBox=\"0 0 2000 1400\">"
                     "<rect width=\"2000\" height=\"1400\" fill=\"#dcebf5\"/>";
    DrawingNumbers next(4711);
    for (int region = 0; region < regions; ++region) {
        const int cx = next(2000);
        const int cy = next(1400);
        const int shade = next(48);
        const int size = 40 + next(120);
        svg += "<path fill=\"#" + QByteArray::number(0x90b070 + (shade << 16) + (shade << 8) + shade / 2, 16)
            + "\" stroke=\"#6a7a5a\" stroke-width=\"1.5\" d=\"M";
        for (int point = 0; point < points; ++point) {
            const double angle = 6.283185 * point / points;
            const int radius = size + next(30);
            svg += QByteArray::number(cx + radius * std::cos(angle), 'f', 1) + ','
                + QByteArray::number(cy + radius * std::sin(angle), 'f', 1) + (point + 1 < points ? " L" : "Z");
        }
        svg += "\"/>";
    }
    return svg + "</svg>";
}

} // namespace EverydayPictures
