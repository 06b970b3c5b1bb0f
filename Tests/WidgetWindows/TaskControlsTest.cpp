#include "UI/HistoryStyle.h"
#include "UI/HistoryTextField.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/TaskActionButton.h"
#include "WidgetWindows/TaskGhostButton.h"
#include "WidgetWindows/TaskPillBar.h"
#include "WidgetWindows/TaskSearchBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// The control painted alone over black, so its translucent fills have a known backdrop.
QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor over(const QColor &color, const QColor &backdrop, qreal extraAlpha = 1)
{
    const qreal a = color.alphaF() * extraAlpha;
    auto mix = [&](qreal c, qreal b) { return int(std::lround((c * a + b * (1 - a)) * 255)); };
    return QColor(mix(color.redF(), backdrop.redF()), mix(color.greenF(), backdrop.greenF()),
                  mix(color.blueF(), backdrop.blueF()));
}

bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether some pixel of `rect` has (nearly) the colour: icons are thin strokes, so one sample point would be luck.
bool regionHas(const QImage &image, const QRect &rect, const QColor &color, int tolerance = 6)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (near(image.pixelColor(x, y), color, tolerance))
                return true;
    return false;
}

void hover(QWidget &widget, bool inside)
{
    QEvent leave(QEvent::Leave);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&widget, inside ? static_cast<QEvent *>(&enter) : &leave);
}

} // namespace

TEST(TaskGhostButton, LooksFollowActiveDangerHoverAndDisabled)
{
    int clicks = 0;
    TaskGhostButton button(QStringLiteral("TaskIconRefresh"), PanelStyle::textPrimary(), true, [&] { ++clicks; });
    button.resize(32, 32);
    const QPoint fill(3, 16); // inside the outline, left of the icon square
    const QPoint edge(0, 16);

    // Danger: a red outline over the plain 5 % fill.
    QImage image = render(button);
    EXPECT_TRUE(near(image.pixelColor(fill), over(QColor::fromRgbF(1, 1, 1, 0.05f), Qt::black)));
    const QColor border = image.pixelColor(edge);
    EXPECT_GT(border.red(), border.green() + 20);

    hover(button, true);
    image = render(button);
    EXPECT_TRUE(near(image.pixelColor(fill), over(QColor::fromRgbF(1, 1, 1, 0.09f), Qt::black)));

    // Active wins over tint, danger and hover: the chip fill, an accent outline and an accent icon.
    button.setActive(true);
    image = render(button);
    EXPECT_TRUE(near(image.pixelColor(fill), over(HistoryStyle::chipActiveFill(), Qt::black)));
    const QColor activeBorder = image.pixelColor(edge);
    EXPECT_GT(activeBorder.red(), 60);
    EXPECT_GT(activeBorder.green(), activeBorder.blue());
    EXPECT_TRUE(regionHas(image, QRect(8, 8, 16, 16), HistoryStyle::accent(), 12));
    EXPECT_FALSE(regionHas(image, QRect(8, 8, 16, 16), PanelStyle::textPrimary(), 12));

    // Disabled: the same drawing at 0.4, and presses run nothing until it is enabled again.
    button.setActive(false);
    hover(button, false);
    button.setButtonEnabled(false);
    EXPECT_DOUBLE_EQ(button.alpha(), 0.4);
    image = render(button);
    EXPECT_TRUE(near(image.pixelColor(fill), over(QColor::fromRgbF(1, 1, 1, 0.05f), Qt::black, 0.4)));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(clicks, 0);
    button.setButtonEnabled(true);
    EXPECT_DOUBLE_EQ(button.alpha(), 1.0);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(clicks, 1); // on the press, without waiting for the release
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(clicks, 1);
}

TEST(TaskActionButton, StylesWidthsAndIconPlaces)
{
    TaskActionButton primary(QStringLiteral("Retry"), QStringLiteral("TaskIconRetry"),
                             TaskActionButton::Style::primary, {});
    TaskActionButton ghost(QStringLiteral("Retry"), QStringLiteral("TaskIconRetry"), TaskActionButton::Style::ghost,
                           {});
    TaskActionButton remove(std::nullopt, QStringLiteral("HistoryClear"), TaskActionButton::Style::danger, {});

    // Primary: filled with the accent, no outline, label semibold in the accent ink (so a wider label).
    primary.resize(int(primary.designWidth()), 36);
    QImage image = render(primary);
    EXPECT_TRUE(near(image.pixelColor(6, 18), PanelStyle::warmCue()));
    EXPECT_TRUE(near(image.pixelColor(0, 18), over(PanelStyle::warmCue(), Qt::black, 0.5), 40)); // only the fill's edge
    EXPECT_TRUE(regionHas(image, QRect(38, 10, 30, 16), PanelStyle::accentInk(), 20));
    EXPECT_EQ(ghost.designWidth(), HistoryStyle::width(QStringLiteral("Retry"), 12, QFont::Medium) + 52);
    EXPECT_GT(primary.designWidth(), ghost.designWidth());

    // Danger, icon only: 36 wide, icon at (10, 10), a red outline and red icon.
    EXPECT_EQ(remove.designWidth(), 36);
    remove.resize(36, 36);
    image = render(remove);
    EXPECT_TRUE(near(image.pixelColor(4, 18), over(PanelStyle::failure(), Qt::black, 0.08)));
    EXPECT_TRUE(regionHas(image, QRect(10, 10, 16, 16), PanelStyle::failure(), 20));

    struct Row {
        const char *name;
        qreal scale;
        bool labelled;
        QRectF icon;
    } rows[] = {
        {"labelled at 1", 1, true, QRectF(14, 10, 16, 16)},
        {"icon only at 1", 1, false, QRectF(10, 10, 16, 16)},
        {"labelled at half", 0.5, true, QRectF(7, 5, 8, 8)},
        {"icon only at half", 0.5, false, QRectF(5, 5, 8, 8)},
    };
    for (const Row &row : rows) {
        TaskActionButton button(row.labelled ? std::optional<QString>(QStringLiteral("Copy URL")) : std::nullopt,
                                QStringLiteral("ToastCopy"), TaskActionButton::Style::ghost, {});
        button.setUiScale(row.scale);
        EXPECT_EQ(button.iconRect(), row.icon) << row.name;
    }
}

TEST(TaskSearchBox, ClearAreaEscapeAndQuery)
{
    QWidget window;
    window.resize(400, 100);
    TaskSearchBox box(&window);
    box.setGeometry(10, 10, 312, 36);
    int changes = 0;
    box.onChange = [&] { ++changes; };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRectF clear = box.clearRect();
    EXPECT_EQ(clear, QRectF(312 - 28, 9, 18, 18));

    // Empty: no clear disc, a press at the right end focuses the field.
    EXPECT_TRUE(near(render(box).pixelColor(clear.center().toPoint()), HistoryStyle::field()));
    QTest::mouseClick(&box, Qt::LeftButton, {}, clear.center().toPoint());
    EXPECT_TRUE(box.field()->hasFocus());
    EXPECT_EQ(changes, 0);

    // Spaces: the disc shows, the query is empty.
    box.setText(QStringLiteral("   "));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box.query(), QString());
    EXPECT_FALSE(near(render(box).pixelColor(clear.center().toPoint() + QPoint(0, 7)), HistoryStyle::field()));

    // A press 3.5 points left of the disc still clears; 5 points left only focuses.
    box.setText(QStringLiteral(" Upscale "));
    EXPECT_EQ(box.query(), QStringLiteral("Upscale"));
    changes = 0;
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(int(clear.left() - 5), int(clear.center().y())));
    EXPECT_EQ(box.text(), QStringLiteral(" Upscale "));
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(int(clear.left() - 3), int(clear.center().y())));
    EXPECT_EQ(box.text(), QString());
    EXPECT_EQ(changes, 1);

    // Escape with text clears it once; on an empty field it only ends editing.
    box.field()->setFocus();
    QTest::keyClicks(box.field(), QStringLiteral("cat"));
    changes = 0;
    QTest::keyClick(box.field(), Qt::Key_Escape);
    EXPECT_EQ(box.text(), QString());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(box.field()->hasFocus());
    QTest::keyClick(box.field(), Qt::Key_Escape);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(box.field()->hasFocus());
    EXPECT_FALSE(box.isFocused());
}

TEST(TaskPillBar, WidthsCountsAndClicks)
{
    TaskPillBar bar({QStringLiteral("All"), QStringLiteral("Running"), QStringLiteral("Done"),
                     QStringLiteral("Failed")});
    bar.resize(400, 30);
    bar.setCounts({12, 3, 8, 1});
    const QList<QRectF> counted = bar.pillRects();
    ASSERT_EQ(counted.size(), 4);
    const qreal allTitle = HistoryStyle::width(QStringLiteral("All"), 12, QFont::DemiBold);
    EXPECT_EQ(counted[0], QRectF(0, 0, allTitle + 24 + HistoryStyle::width(QStringLiteral("12"), 12, QFont::Normal) + 6, 30));
    EXPECT_EQ(counted[1].left(), counted[0].right() + 8);

    // Without counts each pill loses its count width; the selected pill is wider for its semibold title.
    bar.setShowsCounts(false);
    const QList<QRectF> bare = bar.pillRects();
    EXPECT_EQ(bare[1].width(), HistoryStyle::width(QStringLiteral("Running"), 12, QFont::Medium) + 24);
    const qreal runningUnselected = bare[1].width();
    bar.setSelectedSegment(1);
    EXPECT_GT(bar.pillRects()[1].width(), runningUnselected);
    bar.setSelectedSegment(2);

    // Fewer counts than titles: the missing ones show 0, and nothing reads past the list.
    bar.setShowsCounts(true);
    bar.setCounts({5});
    EXPECT_EQ(bar.count(3), 0);
    const QList<QRectF> short_ = bar.pillRects();
    bar.setCounts({5, 0, 0, 0});
    EXPECT_EQ(bar.pillRects(), short_);
    bar.setCounts({5});
    (void)render(bar);

    // At half scale every width halves.
    bar.setUiScale(0.5);
    EXPECT_EQ(bar.pillRects()[1].width(), short_[1].width() / 2);
    EXPECT_EQ(bar.pillRects()[1].height(), 15);
    bar.setUiScale(1);

    // A click reports the pill and leaves the highlight to the owner; a click between pills does nothing.
    QList<int> picked;
    bar.onSelect = [&](int index) { picked.append(index); };
    QTest::mouseClick(&bar, Qt::LeftButton, {}, short_[1].center().toPoint());
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(int(short_[1].right() + 4), 15));
    EXPECT_EQ(picked, QList<int>{1});
    EXPECT_EQ(bar.selectedSegment(), 2);
}
