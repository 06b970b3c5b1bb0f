#include "UI/ActionMenuPanel.h"
#include "UI/ActionMenuRow.h"
#include "UI/LayerEffect.h"
#include "UI/PanelStyle.h"
#include "UI/WidgetMenuMetrics.h"

#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include "UiTestSupport.h"

using UiTestSupport::ReduceMotion;

using Style = ActionMenuPanel::Style;

namespace {

ActionMenuEntry costed(const QString &title, int cost)
{
    ActionMenuEntry entry = ActionMenuEntry::item(title, [] {});
    entry.creditCost = cost;
    return entry;
}

void pause(int ms)
{
    TestEnvironment::waitFor([] { return false; }, ms);
}

void click(QWidget *target, const QPoint &global, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF local = target->mapFromGlobal(QPointF(global));
    QMouseEvent down(QEvent::MouseButtonPress, local, QPointF(global), button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
}


} // namespace

TEST(ActionMenuPanel, SizesPlainAndWidgetMenus)
{
    ActionMenuPanel plain({ActionMenuEntry::item(QStringLiteral("A")), ActionMenuEntry::item(QStringLiteral("B")),
                           ActionMenuEntry::separator(), ActionMenuEntry::item(QStringLiteral("C"))},
                          Style::Context);
    EXPECT_FALSE(plain.isWidgetMenu());
    EXPECT_EQ(plain.menuSize(), QSize(216, 12 + 3 * 26 + 9));
    EXPECT_EQ(plain.rows().size(), 3);
    EXPECT_EQ(plain.rows()[2]->geometry(), QRect(6, 6 + 2 * 26 + 9, 204, 26));

    ActionMenuPanel widget({costed(QStringLiteral("Upscale"), 3), costed(QStringLiteral("Colorize"), 0)},
                           Style::Context);
    EXPECT_TRUE(widget.isWidgetMenu());
    EXPECT_EQ(widget.menuSize().height(), 37 + 56);

    // One entry with a cost turns the whole list into a widget menu: 28 with a cost, 24 without.
    ActionMenuPanel mixed({ActionMenuEntry::item(QStringLiteral("Describe")), costed(QStringLiteral("Free"), 0)},
                          Style::More);
    EXPECT_TRUE(mixed.isWidgetMenu());
    EXPECT_EQ(mixed.rows()[0]->height(), 24);
    EXPECT_EQ(mixed.rows()[1]->height(), 28);
    EXPECT_TRUE(mixed.rows()[1]->usesWidgetMenuStyle());
    EXPECT_FALSE(mixed.rows()[1]->usesMoreStyle());

    ActionMenuPanel empty({}, Style::Context);
    EXPECT_EQ(empty.menuSize(), QSize(216, 12));
    EXPECT_TRUE(empty.rows().isEmpty());
}

// Linux shortcut texts ("Ctrl+Shift+X") and longer translations widen a plain menu instead of being cut.
TEST(ActionMenuPanel, APlainMenuIsWideEnoughForEveryTitleAndShortcut)
{
    for (const Style style : {Style::Context, Style::More}) {
        const QList<ActionMenuEntry> entries{
            ActionMenuEntry::item(QStringLiteral("Capture…"), {}, QStringLiteral("Ctrl+Shift+X")),
            ActionMenuEntry::separator(),
            ActionMenuEntry::item(QStringLiteral("Base64 → Image… and a title far longer than the rest")),
        };
        ActionMenuPanel menu(entries, style);
        EXPECT_GT(menu.menuSize().width(), 216);
        for (ActionMenuRow *row : menu.rows())
            EXPECT_GE(row->width(), ActionMenuRow::plainWidth(row->entry(), style == Style::More))
                << row->entry().title.toStdString();
    }
}

TEST(WidgetMenuMetrics, MeasuresBadgesAndMenuWidths)
{
    EXPECT_EQ(WidgetMenuMetrics::badgeWidth(5), 28);
    EXPECT_GE(WidgetMenuMetrics::badgeWidth(12345), 7 * 5 + 16);
    EXPECT_GE(WidgetMenuMetrics::badgeWidth(0), 7 * 14 + 16) << "Free of charge";

    const QList<ActionMenuEntry> shortList{costed(QStringLiteral("Go"), 1)};
    EXPECT_EQ(WidgetMenuMetrics::width(shortList, QStringLiteral("Installed"), 1000), 176);
    const QList<ActionMenuEntry> longList{
        costed(QStringLiteral("A widget command with a very long name that does not fit in any menu"), 1)};
    EXPECT_EQ(WidgetMenuMetrics::width(longList, QStringLiteral("Installed"), 1000), 360);
    EXPECT_EQ(WidgetMenuMetrics::width(shortList, QStringLiteral("Installed"), 150), 150);
    EXPECT_EQ(WidgetMenuMetrics::width(shortList, QStringLiteral("Installed"), -5), 0);
    // A chevron reserves 18 more points.
    ActionMenuEntry withChevron = costed(QStringLiteral("A title of middling length here"), 12);
    const qreal without = WidgetMenuMetrics::width({withChevron}, QString(), 1000);
    withChevron.showsDisclosure = true;
    EXPECT_EQ(WidgetMenuMetrics::width({withChevron}, QString(), 1000), without + 18);
}

TEST(ActionMenuPanel, KeepsMenusFourPointsInsideTheVisibleFrame)
{
    const QRectF visible(0, 0, 1000, 700);
    const QSizeF size(216, 99);
    EXPECT_EQ(ActionMenuPanel::placedOrigin({990, 100}, size, visible), QPointF(1000 - 216 - 4, 100));
    EXPECT_EQ(ActionMenuPanel::placedOrigin({100, 690}, size, visible), QPointF(100, 700 - 99 - 4));
    EXPECT_EQ(ActionMenuPanel::placedOrigin({-20, -20}, size, visible), QPointF(4, 4));
    // Taller than the screen: the top edge stays 4 points below the top.
    EXPECT_EQ(ActionMenuPanel::placedOrigin({100, 300}, QSizeF(216, 900), visible), QPointF(100, 4));
    EXPECT_EQ(ActionMenuPanel::placedOrigin({990, 690}, size, std::nullopt), QPointF(990, 690));
}

TEST(ActionMenuRow, ColoursEachLook)
{
    ActionMenuEntry entry = ActionMenuEntry::item(QStringLiteral("Copy"), [] {}, QStringLiteral("Ctrl+C"));
    ActionMenuRow context(entry, false, false, QRect(0, 0, 200, 26));
    context.setHighlighted(true);
    EXPECT_EQ(context.backgroundColor(), PanelStyle::warmCue());
    EXPECT_EQ(context.titleColor(), PanelStyle::canvas());
    EXPECT_NEAR(context.shortcutColor().alphaF(), 0.72, 0.003);

    ActionMenuRow more(entry, true, false, QRect(0, 0, 200, 26));
    more.setHighlighted(true);
    auto hover = more.layer().animation(QStringLiteral("tobrel.moreRowHover"));
    ASSERT_TRUE(hover);
    EXPECT_DOUBLE_EQ(hover->duration, 0.26);
    more.setHighlighted(false);
    hover = more.layer().animation(QStringLiteral("tobrel.moreRowHover"));
    EXPECT_DOUBLE_EQ(hover->duration, 0.23);
    {
        ReduceMotion still(true);
        ActionMenuRow quiet(entry, true, false, QRect(0, 0, 200, 26));
        quiet.setHighlighted(true);
        EXPECT_FALSE(quiet.layer().hasAnimations());
        EXPECT_NEAR(quiet.backgroundColor().alphaF(), 0.8, 0.003);
    }

    ActionMenuEntry disabled = costed(QStringLiteral("Relight"), 5);
    disabled.enabled = false;
    ActionMenuRow widget(disabled, true, true, QRect(0, 0, 200, 28));
    EXPECT_FALSE(widget.usesMoreStyle());
    EXPECT_DOUBLE_EQ(widget.rowAlpha(), 0.55);
    EXPECT_EQ(widget.titleColor(), PanelStyle::textTertiary());
    EXPECT_EQ(widget.badgeTextColor(), PanelStyle::textTertiary());

    // A plain row ignores showsDisclosure; a widget row shows the chevron and moves its badge 18 points left.
    ActionMenuEntry disclosed = costed(QStringLiteral("Upscale"), 12);
    ActionMenuRow plainRow(ActionMenuEntry{QStringLiteral("Plain"), {}, {}, true}, false, false, QRect(0, 0, 200, 26));
    EXPECT_FALSE(plainRow.showsChevron());
    ActionMenuRow before(disclosed, false, true, QRect(0, 0, 200, 28));
    disclosed.showsDisclosure = true;
    ActionMenuRow after(disclosed, false, true, QRect(0, 0, 200, 28));
    EXPECT_TRUE(after.showsChevron());
    EXPECT_EQ(after.badgeFrame().left(), before.badgeFrame().left() - 18);
    const int badge = int(WidgetMenuMetrics::badgeWidth(12));
    EXPECT_EQ(before.badgeFrame(), QRect(200 - 10 - badge, 4, badge, 20));
}

class ActionMenuChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setGeometry(100, 100, 400, 300);
        window.show();
    }

    QList<ActionMenuEntry> entries()
    {
        ActionMenuEntry disabled = ActionMenuEntry::item(QStringLiteral("Disabled"), [this] { ++runs; });
        disabled.enabled = false;
        const QList<ActionMenuEntry> grandchildren{
            ActionMenuEntry::item(QStringLiteral("Deep"), [this] {
                ++runs;
                dismissalsAtRun = dismissals;
            })};
        return {ActionMenuEntry::parent(QStringLiteral("More"),
                                        {ActionMenuEntry::parent(QStringLiteral("Deeper"), grandchildren),
                                         ActionMenuEntry::item(QStringLiteral("Leaf"), [this] { ++runs; })}),
                ActionMenuEntry::item(QStringLiteral("Plain"), [this] { ++runs; }),
                ActionMenuEntry::separator(),
                disabled,
                ActionMenuEntry::parent(QStringLiteral("Other"), {ActionMenuEntry::item(QStringLiteral("X"))})};
    }

    QWidget window;
    int runs = 0;
    int dismissals = 0;
    int dismissalsAtRun = -1;
};

TEST_F(ActionMenuChain, OpensSubmenusAfterAPauseAndClosesThemOnOtherRows)
{
    QPointer<ActionMenuPanel> root = new ActionMenuPanel(entries(), Style::Context);
    root->present(QPointF(150, 150));
    root->hoverRow(root->rows()[0]);
    EXPECT_TRUE(root->isSubmenuPending());
    EXPECT_EQ(root->childPanel(), nullptr);
    // Moving to another submenu row within 0.15 s cancels the first opening.
    root->hoverRow(root->rows()[3]);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return root->childPanel() != nullptr; }, 1000));
    EXPECT_EQ(root->childPanel()->entries().first().title, QStringLiteral("X"));
    EXPECT_EQ(root->childPanel()->geometry().left(), root->geometry().right() + 1 + 2);
    EXPECT_EQ(root->childPanel()->geometry().top(), root->rows()[3]->mapToGlobal(QPoint(0, 0)).y() - 6);

    // A row without a submenu closes the open one at once; a disabled row is never highlighted.
    root->hoverRow(root->rows()[2]);
    EXPECT_EQ(root->childPanel(), nullptr);
    EXPECT_FALSE(root->rows()[2]->isHighlighted());
    root->chooseRow(root->rows()[2]);
    EXPECT_EQ(runs, 0);

    // Clicking a row with a submenu opens it without waiting.
    root->chooseRow(root->rows()[0]);
    ASSERT_NE(root->childPanel(), nullptr);
    EXPECT_TRUE(root->rows()[0]->isHighlighted());
    root->dismissChain();
}

TEST_F(ActionMenuChain, ChoosingADeepCommandClosesTheWholeChainFirst)
{
    QPointer<ActionMenuPanel> root = new ActionMenuPanel(entries(), Style::Context);
    root->onDismiss = [this] { ++dismissals; };
    root->present(QPointF(150, 150));
    root->chooseRow(root->rows()[0]);
    QPointer<ActionMenuPanel> child = root->childPanel();
    ASSERT_TRUE(child);
    child->chooseRow(child->rows()[0]);
    QPointer<ActionMenuPanel> grandchild = child->childPanel();
    ASSERT_TRUE(grandchild);
    grandchild->chooseRow(grandchild->rows()[0]);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(dismissalsAtRun, 1) << "the command runs after the chain has closed";
    EXPECT_TRUE(root->isDismissing() && child->isDismissing() && grandchild->isDismissing());
    EXPECT_FALSE(root->isVisible() || child->isVisible() || grandchild->isVisible());
    // Dismissed panels delete themselves.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!root && !child && !grandchild);
}

TEST_F(ActionMenuChain, EscapeAndOutsideClicksCloseTheChainInsideClicksDoNot)
{
    QPointer<ActionMenuPanel> root = new ActionMenuPanel(entries(), Style::Context);
    root->present(QPointF(150, 150));
    // A right click inside, and a click on a separator, do nothing.
    const QPoint inside = root->mapToGlobal(QPoint(20, 10));
    click(root->contentView(), inside, Qt::RightButton);
    const QRect band = root->rows()[1]->geometry();
    click(root->contentView(), root->contentView()->mapToGlobal(QPoint(30, band.bottom() + 4)));
    EXPECT_FALSE(root->isDismissing());
    EXPECT_EQ(runs, 0);

    // A left click on a row chooses it.
    click(root->rows()[1], root->rows()[1]->mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(root->isDismissing());

    root = new ActionMenuPanel(entries(), Style::Context);
    root->present(QPointF(150, 150));
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&window, &other);
    EXPECT_FALSE(root->isDismissing());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &escape);
    EXPECT_TRUE(root->isDismissing());

    root = new ActionMenuPanel(entries(), Style::Context);
    root->present(QPointF(150, 150));
    root->chooseRow(root->rows()[0]);
    QPointer<ActionMenuPanel> child = root->childPanel();
    // A click elsewhere in the application closes the chain and still reaches its target.
    int windowClicks = 0;
    struct Counter : QObject {
        int *count;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::MouseButtonPress)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &windowClicks;
    window.installEventFilter(&counter);
    click(&window, window.mapToGlobal(QPoint(390, 290)));
    EXPECT_TRUE(root->isDismissing());
    EXPECT_TRUE(child->isDismissing());
    EXPECT_EQ(windowClicks, 1);
    window.removeEventFilter(&counter);
}

TEST_F(ActionMenuChain, RunsOnDismissOnceAndOnlyForAShownPanel)
{
    auto *never = new ActionMenuPanel(entries(), Style::Context);
    never->onDismiss = [this] { ++dismissals; };
    never->dismissChain();
    EXPECT_EQ(dismissals, 0);

    auto *context = new ActionMenuPanel(entries(), Style::Context);
    context->onDismiss = [this] { ++dismissals; };
    context->present(QPointF(150, 150));
    context->dismissChain();
    context->dismissChain();
    EXPECT_EQ(dismissals, 1) << "at once, and once";

    // The "more" menu fades out first and reports 0.27 s later.
    auto *more = new ActionMenuPanel(entries(), Style::More);
    more->onDismiss = [this] { ++dismissals; };
    more->presentBelowToolbar(QPointF(600, 100));
    EXPECT_TRUE(more->contentEffect()->layer().animation(QStringLiteral("tobrel.moreMenuEntrance")));
    more->dismissChain();
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(more->contentEffect()->layer().animation(QStringLiteral("tobrel.moreMenuExitOpacity")));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return dismissals == 2; }, 2000));

    ReduceMotion still(true);
    auto *quiet = new ActionMenuPanel(entries(), Style::More);
    quiet->onDismiss = [this] { ++dismissals; };
    quiet->presentBelowToolbar(QPointF(600, 100));
    EXPECT_FALSE(quiet->contentEffect()->layer().hasAnimations());
    quiet->dismissChain();
    EXPECT_EQ(dismissals, 3);
}

TEST(ActionMenuPanel, PresentsTheMoreMenuBelowItsButtonAndAnimatesThePress)
{
    auto *more = new ActionMenuPanel({ActionMenuEntry::item(QStringLiteral("A"))}, Style::More);
    more->presentBelowToolbar(QPointF(600, 100));
    EXPECT_EQ(more->geometry().topLeft(), QPoint(600 - 216, 108));
    const auto entrance = more->contentEffect()->layer().animation(QStringLiteral("tobrel.moreMenuEntrance"));
    ASSERT_TRUE(entrance);
    EXPECT_EQ(entrance->keyTimes, (QList<double>{0, 0.380952380952381, 1}));
    more->dismissChain();

    const KeyframeAnimation press = ActionMenuPanel::moreButtonPressAnimation();
    ASSERT_EQ(press.values.size(), 101);
    EXPECT_DOUBLE_EQ(press.duration, 0.38);
    EXPECT_DOUBLE_EQ(press.values.first().toDouble(), 1.0);
    EXPECT_NEAR(press.keyTimes[50], 0.16 / 0.38, 1e-12);
    EXPECT_NEAR(press.values[50].toDouble(), 0.84 + (1 - 0.84) * 0 + (0.84 - 1.0) * (1.0006 - 1), 1e-9);
    double lowest = 2, highest = 0;
    for (const QVariant &value : press.values) {
        lowest = std::min(lowest, value.toDouble());
        highest = std::max(highest, value.toDouble());
    }
    EXPECT_NEAR(lowest, 1 - 0.16 * 1.1084, 1e-9) << "shrinks to about 0.82";
    EXPECT_NEAR(highest, 0.84 + 0.16 * 1.1084, 1e-9) << "rises to about 1.02";

    QWidget button;
    ActionMenuPanel::animateMoreButtonPress(&button);
    EXPECT_TRUE(LayerEffect::of(&button)->layer().animation(QStringLiteral("tobrel.moreButtonPress")));
}
