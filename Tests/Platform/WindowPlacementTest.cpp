#include "Platform/WindowPlacement.h"

#include <gtest/gtest.h>

TEST(WindowPlacementTest, AWindowAndItsDecorationAreFittedIntoTheArea)
{
    // An openbox-like decoration: a 21-pixel title bar and 1-pixel borders.
    const QMargins titled(1, 21, 1, 1);
    const QRect screen(0, 0, 1280, 800);
    struct Row {
        const char *name;
        QRect client;
        QMargins decoration;
        QRect area;
        QRect fitted;
    };
    const Row rows[] = {
        {"inside already", {100, 100, 400, 300}, titled, screen, {100, 100, 400, 300}},
        {"title bar above the top, taller than the screen", {155, 0, 970, 800}, titled, screen, {155, 21, 970, 778}},
        {"beyond the right and bottom edges", {1000, 700, 400, 300}, titled, screen, {879, 499, 400, 300}},
        {"left of the screen", {-50, 200, 400, 300}, titled, screen, {1, 200, 400, 300}},
        {"below a panel at the top", {300, 10, 400, 300}, titled, {0, 28, 1280, 772}, {300, 49, 400, 300}},
        {"frameless, cut to the area", {0, -20, 1400, 900}, {}, screen, {0, 0, 1280, 800}},
        {"no area known", {-10, -10, 400, 300}, titled, {}, {-10, -10, 400, 300}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(WindowPlacement::fitted(row.client, row.decoration, row.area), row.fitted) << row.name;
}
