#include "Platform/WorkArea.h"

#include <gtest/gtest.h>

namespace {

// Two monitors side by side, 1280 × 800 and 1280 × 720 (the right one shorter), on a 2560 × 800 root.
const QSize root(2560, 800);
const QRect leftMonitor(0, 0, 1280, 800);
const QRect rightMonitor(1280, 0, 1280, 720);

WorkArea::Strut top(int height, int startX, int endX)
{
    return {0, 0, height, 0, 0, 0, 0, 0, startX, endX, 0, 0};
}
WorkArea::Strut bottom(int height, int startX, int endX)
{
    return {0, 0, 0, height, 0, 0, 0, 0, 0, 0, startX, endX};
}
WorkArea::Strut left(int width, int startY, int endY)
{
    return {width, 0, 0, 0, startY, endY, 0, 0, 0, 0, 0, 0};
}
WorkArea::Strut right(int width, int startY, int endY)
{
    return {0, width, 0, 0, 0, 0, startY, endY, 0, 0, 0, 0};
}

} // namespace

// Each bar cuts only the monitor it lies on; the desktop-wide rectangle would cut both.
TEST(WorkAreaTest, StrutsCutOnlyTheMonitorTheyLieOn)
{
    const struct {
        const char *name;
        QList<WorkArea::Strut> struts;
        QRect leftArea;
        QRect rightArea;
    } cases[] = {
        {"no bars", {}, leftMonitor, rightMonitor},
        {"a top bar on the left monitor", {top(24, 0, 1279)}, QRect(0, 24, 1280, 776), rightMonitor},
        {"a top bar across both", {top(24, 0, 2559)}, QRect(0, 24, 1280, 776), QRect(1280, 24, 1280, 696)},
        // Measured from the root's bottom edge, so a bar on the shorter monitor reserves 80 + 32 rows.
        {"a bottom bar on the shorter monitor", {bottom(112, 1280, 2559)}, leftMonitor, QRect(1280, 0, 1280, 688)},
        {"a dock at the left and one at the right", {left(48, 0, 799), right(64, 0, 719)}, QRect(48, 0, 1232, 800),
            QRect(1280, 0, 1216, 720)},
        {"two bars on one edge keep the deeper", {top(24, 0, 1279), top(40, 0, 639)}, QRect(0, 40, 1280, 760),
            rightMonitor},
        {"a strut that would take the whole monitor is ignored", {top(800, 0, 1279)}, leftMonitor, rightMonitor},
        {"a strut whose end lies before its start reserves nothing", {top(24, 1279, 0)}, leftMonitor, rightMonitor},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WorkArea::withoutStruts(leftMonitor, root, c.struts), c.leftArea) << c.name;
        EXPECT_EQ(WorkArea::withoutStruts(rightMonitor, root, c.struts), c.rightArea) << c.name;
    }
}

// A window manager's per-monitor list: each monitor takes the area on it, cut to it.
TEST(WorkAreaTest, PublishedAreasArePickedByTheMonitorTheyCover)
{
    const QList<QRect> areas {QRect(0, 32, 1280, 768), QRect(1280, 0, 1280, 720)};
    EXPECT_EQ(WorkArea::monitorArea(leftMonitor, areas), QRect(0, 32, 1280, 768));
    EXPECT_EQ(WorkArea::monitorArea(rightMonitor, areas), rightMonitor);
    EXPECT_EQ(WorkArea::monitorArea(rightMonitor, {QRect(0, 24, 2560, 776)}), QRect(1280, 24, 1280, 696));
    EXPECT_TRUE(WorkArea::monitorArea(QRect(0, 800, 640, 480), areas).isEmpty());
}
