#pragma once

#include <QByteArray>

// SVG files of the shapes that once took the program down or held it: each is well-formed and small enough to be
// read, and each costs Qt's renderer far more than its size. For the tests, the benchmarks and the journeys.
namespace HostilePictures {

inline QByteArray svgHead()
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"64\" "
           "height=\"64\">";
}

// `links` <use> elements, each naming the next: the renderer recurses once per link (99,990 overflow its stack).
inline QByteArray useChainForward(int links)
{
    QByteArray svg = svgHead() + "<defs>";
    for (int i = 0; i < links; ++i)
        svg += "<use id=\"u" + QByteArray::number(i) + "\" xlink:href=\"#u" + QByteArray::number(i + 1) + "\"/>";
    svg += "<rect id=\"u" + QByteArray::number(links) + "\" width=\"8\" height=\"8\"/></defs><use xlink:href=\"#u0\"/>";
    return svg + "</svg>";
}

// `links` <use> elements, each naming the one before: built in time that grows with the square of the chain.
inline QByteArray useChainBackward(int links)
{
    QByteArray svg = svgHead() + "<defs><rect id=\"u0\" width=\"8\" height=\"8\"/>";
    for (int i = 1; i <= links; ++i)
        svg += "<use id=\"u" + QByteArray::number(i) + "\" xlink:href=\"#u" + QByteArray::number(i - 1) + "\"/>";
    return svg + "</defs><use xlink:href=\"#u" + QByteArray::number(links) + "\"/></svg>";
}

// One element with `count` attributes: the XML reader checks each against all before it.
inline QByteArray manyAttributes(int count)
{
    QByteArray svg = svgHead() + "<rect ";
    svg.reserve(svg.size() + qsizetype(count) * 12);
    for (int i = 0; i < count; ++i)
        svg += "a" + QByteArray::number(i) + "=\"1\" ";
    return svg + "width=\"8\" height=\"8\"/></svg>";
}

// A style sheet of about `bytes` bytes of tiny rules.
inline QByteArray longStyle(qsizetype bytes)
{
    const QByteArray rule = "a{}.b{}";
    return svgHead() + "<style>" + rule.repeated(bytes / rule.size()) + "</style><rect width=\"8\" height=\"8\"/></svg>";
}

// An element whose id is `bytes` bytes long.
inline QByteArray longId(qsizetype bytes)
{
    return svgHead() + "<rect width=\"8\" height=\"8\" id=\"" + QByteArray(bytes, 'x') + "\"/></svg>";
}

} // namespace HostilePictures
