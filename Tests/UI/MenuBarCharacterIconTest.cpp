#include "UI/MenuBarCharacterIcon.h"

#include <QImage>

#include <gtest/gtest.h>

using State = MenuBarCharacterIcon::State;

namespace {

// Opacity (0…255) of the icon drawn at 180 pixels (10 per design point) at a design point.
int alphaAt(State state, double x, double y)
{
    const QImage image = MenuBarCharacterIcon::render(state, 180).convertToFormat(QImage::Format_ARGB32);
    return qAlpha(image.pixel(int(x * 10), int(y * 10)));
}

} // namespace

TEST(MenuBarCharacterIcon, CachesOneTemplateIconPerState)
{
    for (State state : MenuBarCharacterIcon::allStates()) {
        const QIcon first = MenuBarCharacterIcon::image(state);
        EXPECT_EQ(first.cacheKey(), MenuBarCharacterIcon::image(state).cacheKey());
        EXPECT_TRUE(first.isMask());
    }
    EXPECT_NE(MenuBarCharacterIcon::image(State::Default).cacheKey(),
              MenuBarCharacterIcon::image(State::Blink).cacheKey());
    EXPECT_EQ(MenuBarCharacterIcon::runningSequence().size(), 13);
    EXPECT_EQ(MenuBarCharacterIcon::runningSequence().last(), State::Blink);
}

TEST(MenuBarCharacterIcon, DrawsEyeHolesHandsAndRingsPerState)
{
    // Head body is opaque; the eyes are holes (shifted 0.9 when looking aside); blink holes are bars.
    EXPECT_EQ(alphaAt(State::Default, 9, 4), 255);
    EXPECT_EQ(alphaAt(State::Default, 6.8, 7.6), 0);
    EXPECT_EQ(alphaAt(State::Default, 11.2, 7.6), 0);
    EXPECT_EQ(alphaAt(State::LookLeft, 5.9, 7.6), 0);
    EXPECT_EQ(alphaAt(State::LookLeft, 7.75, 7.6), 255);
    EXPECT_EQ(alphaAt(State::LookRight, 12.1, 7.6), 0);
    EXPECT_EQ(alphaAt(State::Blink, 6.8, 7.65), 0);
    EXPECT_EQ(alphaAt(State::Blink, 6.8, 6.9), 255);
    // Hands are solid, with a transparent ring between them and the head.
    EXPECT_EQ(alphaAt(State::Default, 5.2, 12.3), 255);
    EXPECT_EQ(alphaAt(State::Default, 5.2 + 1.85, 12.3), 0);
    // Hands over the eyes: no eye holes, the hands meet in the middle.
    EXPECT_EQ(alphaAt(State::PeekOff, 6.8, 7.6), 255);
    EXPECT_EQ(alphaAt(State::PeekOff, 11.2, 8.0), 255);
}
