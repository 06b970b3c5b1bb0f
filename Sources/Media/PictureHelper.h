#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

class BoundedHelperPool;

// The program's side of tobrel-picture, the helper process that draws the pictures whose readers cannot be bounded
// from inside (SVG). A job runs in a helper of its own, within its share of the helper's processor time and 384 MiB
// of address space (the kernel ends it past either; the helper itself maps 70 MiB of it idle) and a wall allowance
// that only guards a helper that waits. A tile, a thumbnail or a page's picture gets 2.8 s; the picture a user
// opened and waits for gets 11 s and goes before every waiting job; a page's picture that passed its short budget
// gets the opened picture's while the page still shows it (Purpose). At most two jobs run at once, and one more for
// an opened picture; each helper is kept warm between them. A helper that dies of anything but our bounds
// (killed from outside, as the out-of-memory killer does) is tried once more. A picture refused at its bound a
// moment ago is refused again at once, at that size or larger and the same budget: a road often asks for one picture
// twice (a preview, then the whole); the memory is of the file's bytes, so it ends when the file changes.
// Thread-safe and blocking: call it off the main thread.
class PictureHelper {
public:
    PictureHelper() = delete;

    enum class Refusal {
        none,
        notWellFormed,
        namesOtherFiles,
        tooComplex,    // past a limit of the drawing's shape, or of the helper's processor time or memory
        overBudget,    // the drawing used up its budget before it was whole: a longer one may draw it
        tooLarge,      // more bytes than a picture may have (PictureProtocol::maxBytes); never sent to a helper
        noHelper,      // no helper could be bounded, or none came free in time
        helperMissing, // the helper program is not where it belongs, or cannot be run
        helperFailed,  // the helper died twice of something other than our bounds
        unwanted,      // given up (its helper ended) once nobody waited for it any more
    };
    enum class Purpose {
        small,  // a tile, a thumbnail, a page's picture: the short budget, in turn
        opened, // the picture a user opened and waits for: the long budget, before every waiting job
        // A page's picture on screen that passed the short budget: the long budget, in turn, one such drawing at a
        // time (a page of slow drawings holds one helper, never both), and only while it is wanted.
        onScreen,
    };
    struct Drawing {
        QImage image;
        Refusal refusal = Refusal::none;
        // A picture inside the drawing is in a format the helper does not draw (HEIF, AVIF…) and was left out; the
        // image then carries leftOutFormatKey too, so that the window showing it, wherever it came from, says so.
        bool pictureFormatLeftOut = false;
        bool ok() const { return refusal == Refusal::none; }
    };
    // The text (QImage::text) of a drawing that left a picture out for its format.
    static constexpr const char *leftOutFormatKey = "Tobrel-Left-Out-Format";

    // The SVG (or gzip-compressed SVG) drawn as SvgDrawing::draw draws it, scaled down to at most `largestSide`
    // pixels along its longer side. `wanted`, when given, is asked while the job waits for its turn and its answer:
    // once it says no, the helper is ended and the drawing refused as unwanted.
    static Drawing drawSvg(const QByteArray &bytes, int largestSide, Purpose purpose = Purpose::small,
                           const std::function<bool()> &wanted = {});
    // The picture a user opened (Purpose::opened) with its preview on the way, from one reading of the file: the
    // helper draws it first at most `previewSide` pixels along its longer side, handed to `preview` on this thread as
    // soon as it comes, then at `largestSide`, returned. `preview` is called at most once, never for a picture
    // refused before its preview was drawn, nor when `previewSide` is not below `largestSide`; a retry after the helper
    // died asks for the preview only when none came.
    static Drawing drawSvgWithPreview(const QByteArray &bytes, int largestSide, int previewSide,
                                      const std::function<void(const QImage &)> &preview);

    // Whether Qt's reader of `format` (as QImageReader names it) is one only the helper may run.
    static bool isHelperFormat(const QByteArray &format);

    // tobrel-picture beside the program, unless TOBREL_PICTURE_HELPER names another (tests and benchmarks, which run
    // from other folders).
    static QString executable();
    // The helpers' pool (tests and benchmarks watch and stop it).
    static BoundedHelperPool &pool();

    // A job's whole cost, with what the program spends reading and sending the file, stays within 3 s of processor
    // time and 512 MiB: the program holds the file's bytes (at most 64 MiB) while the helper works.
    static constexpr qint64 memoryLimitBytes = qint64(384) << 20;
    static constexpr int processorMilliseconds = 2800;
    // Of the processor share, what the drawing itself keeps to (SvgDrawing checks it as it reads and draws): the
    // kernel's bound ends only what that check cannot stop. The kernel counts whole seconds, so the helper keeps each
    // drawing a little short of the limit it was given, whichever is less.
    static constexpr int drawingBudgetMilliseconds = 2000;
    static constexpr int wallMilliseconds = 20000;
    // The picture a user opened: what the drawing keeps to, the kernel's bound around it and the wall guard.
    static constexpr int openedDrawingBudgetMilliseconds = 10000;
    static constexpr int openedProcessorMilliseconds = 11000;
    static constexpr int openedWallMilliseconds = 60000;

private:
    static Drawing draw(const QByteArray &bytes, int largestSide, Purpose purpose, int previewSide,
                        const std::function<void(const QImage &)> &preview, const std::function<bool()> &wanted);
};
