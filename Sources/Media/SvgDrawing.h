#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>
#include <optional>

// Draws an SVG a document names as nothing but a picture. The SVG is read once by the XML reader Qt's renderer uses,
// so in every encoding that renderer reads (UTF-8, UTF-16 and UTF-32, with or without a byte order mark) and with
// its entities expanded; it is refused when anything in it names another file or address, and the renderer is given
// only what was judged, written out again as plain UTF-8 with no DTD, entity, processing instruction or comment left.
// Qt 6.4's renderer reads the file an <image> names (a FIFO blocks it for good) and the style sheet an
// "xml-stylesheet" instruction names; nothing of that kind reaches it. Drawing stops once it has used its share of
// the processor (the process's time, as the kernel counts it for the helper, so a busy machine does not cut it
// short), and a drawing that did not finish is refused. Any thread; one drawing at a time in a process, or each
// counts the others' time too.
namespace SvgDrawing {

// overBudget: the drawing used up its share of the processor before it was whole (a longer share may draw it);
// tooComplex: it passes a limit of its shape below, whatever its share.
enum class Refusal { none, notWellFormed, namesOtherFiles, tooComplex, overBudget };

// Elements one picture may hold: a drawing is kept in memory whole before it is drawn.
constexpr int elementLimit = 100000;
// How deep elements may nest, how long a chain of references (a <use> naming an element that holds another <use>…,
// a gradient naming another) may be, and how many elements the picture may draw, each reuse counted again: the
// renderer goes one level deeper on its stack for each, and builds a chain of <use> in time that grows with the
// square of its length. A loop of references is refused too.
constexpr int nestingLimit = 256;
constexpr int referenceChainLimit = 64;
constexpr qint64 drawnElementLimit = 2000000;
// Characters of style sheet one picture may hold: the renderer's style parser takes time and memory far out of
// proportion to long sheets.
constexpr qint64 styleLimit = 1 << 20;
// Processor time one picture may take, reading and drawing together.
constexpr int budgetMs = 2000;

// The SVG as the renderer is given it, or nothing (with the reason) when it is not well-formed XML, holds more than
// elementLimit elements or passes the other limits above (tooComplex), or names anything outside itself: an `href` of any namespace that is not "#…" (a `data:`
// address too: the renderer draws a nested SVG from one, with that SVG's own references), a `url(…)` that is not
// "#…" or an `@import` in a style, an "xml-stylesheet" instruction, an external entity.
std::optional<QByteArray> selfContained(const QByteArray &svg, Refusal *refusal = nullptr);

struct Drawing {
    QImage image;
    Refusal refusal = Refusal::none;
    // A picture inside it (an <image> of a data: address) is in a format no reader here draws (HEIF, AVIF…) and was
    // left out; the rest is drawn.
    bool pictureFormatLeftOut = false;
    bool ok() const { return refusal == Refusal::none; }
};
// The SVG drawn at its own size, scaled down to at most `largestSide` pixels along its longer side (300×150 when it
// gives none), within `budget` milliseconds of processor time (overBudget past it).
Drawing draw(const QByteArray &svg, int largestSide = 4096, int budget = budgetMs);

// An SVG judged and read by the renderer once, then drawn at as many sizes as asked, all within one budget of
// processor time counted from its making: a preview and the whole picture cost one reading of the file.
class Reading {
public:
    // Judged as draw() judges it for `largestSide` (a picture in a data: address is drawn that large).
    Reading(const QByteArray &svg, int largestSide, int budget = budgetMs);
    ~Reading();
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;

    // Why it cannot be drawn; none when it was read.
    Refusal refusal() const;
    // The size a drawing at most `largestSide` pixels along its longer side has.
    QSize sizeAt(int largestSide) const;
    // The picture as draw() draws it at `largestSide`, within what is left of the budget.
    Drawing draw(int largestSide) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace SvgDrawing
