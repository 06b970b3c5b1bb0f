// A selection that names many files at once, driven as a user drives it: the inspector opens on all of them, and
// its filmstrip shows each file's type icon on the tiles in view and, once the row is scrolled, on the tiles that
// were further along.

#include "Journey.h"

#include <QStringList>

#include <algorithm>

using namespace Journeys;

namespace {

class SelectionJourney : public Journey {
protected:
    // Pixels of a PDF tile's fill (a brick red, darkened by the strip's shade) in a band of the screen.
    static int pdfPixels(const QImage &shot, const QRect &band)
    {
        int count = 0;
        const QRect area = band.intersected(shot.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                if (qRed(p) > qGreen(p) + 55 && qGreen(p) > 60 && qGreen(p) < 110 && qBlue(p) > 55 && qBlue(p) < 100)
                    ++count;
            }
        return count;
    }
};

} // namespace

TEST_F(SelectionJourney, ManyNamedFilesShowTheirIconsAlongTheFilmstrip)
{
    constexpr int documents = 19;
    QStringList names {QStringLiteral("~/") + Fixture::harbor};
    for (int i = 0; i < documents; ++i) {
        writeFile(QStringLiteral("Sheets/sheet-%1.pdf").arg(i), "%PDF-1.4\n%%EOF\n");
        names << QStringLiteral("~/Sheets/sheet-%1.pdf").arg(i);
    }
    launch();
    selectInXterm(names.join(QLatin1Char(' ')));
    pressHotkey();
    const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"), 60000);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    const QRect frame = inspector->frame;
    // The strip runs along the bottom of the window; the pointer rests on it so it stays shown.
    const QRect strip(frame.left(), frame.bottom() - frame.height() / 8, frame.width(), frame.height() / 8);
    const QRect leftHalf(strip.left(), strip.top(), strip.width() / 2, strip.height());
    const QRect rightHalf(strip.center().x(), strip.top(), strip.width() / 2, strip.height());
    moveTo(strip.center());
    QImage first;
    ASSERT_TRUE(waitUntil(
        [&] {
            first = capture();
            return pdfPixels(first, leftHalf) > 0;
        },
        30000))
        << "no PDF icon on the filmstrip\n" << logTail();
    screenshot(QStringLiteral("filmstrip"));
    EXPECT_GT(pdfPixels(first, rightHalf), 0);

    // Scrolled to its end, the row shows icons on the tiles that were out of view before. The chrome hides a while
    // after the pointer came to rest, so the pointer moves a little between looks.
    for (int notch = 0; notch < 60; ++notch)
        run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("5")});
    QImage scrolled;
    int nudge = 0;
    const bool shown = waitUntil(
        [&] {
            moveTo(strip.center() + QPoint(++nudge % 2 ? 3 : -3, 0));
            scrolled = capture();
            return pdfPixels(scrolled, rightHalf) > 0 && pdfPixels(scrolled, leftHalf) > 0 &&
                   scrolled.copy(strip) != first.copy(strip);
        },
        20000);
    screenshot(QStringLiteral("filmstrip-scrolled"));
    EXPECT_TRUE(shown) << "the row did not scroll to icons further along";
}
