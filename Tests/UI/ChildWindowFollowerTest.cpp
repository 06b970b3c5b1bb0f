#include "UI/ChildWindowFollower.h"
#include "UI/RoundedWindowShape.h"

#include "Support/TestEnvironment.h"

#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

using TestEnvironment::waitFor;

namespace {

struct Windows {
    QWidget parent;
    QWidget child{nullptr, Qt::Tool | Qt::FramelessWindowHint};
    ChildWindowFollower *follower = new ChildWindowFollower(&child);

    Windows()
    {
        parent.setGeometry(100, 100, 400, 300);
        child.setGeometry(150, 150, 100, 80);
        parent.show();
        child.show();
        follower->attachTo(&parent);
    }
};

} // namespace

TEST(ChildWindowFollower, MovesHidesAndClosesWithItsParent)
{
    Windows w;
    EXPECT_EQ(w.follower->parentWindow(), &w.parent);
    waitFor([] { return false; }, 50);
    const QPoint before = w.child.pos();
    w.parent.move(w.parent.pos() + QPoint(60, 30));
    ASSERT_TRUE(waitFor([&] { return w.child.pos() == before + QPoint(60, 30); }, 2000)) << w.child.pos().x();

    w.parent.hide();
    EXPECT_FALSE(w.child.isVisible());

    w.parent.show();
    w.child.show();
    bool childClosed = false;
    struct CloseSpy : QObject {
        bool *flag;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Close)
                *flag = true;
            return false;
        }
    } spy;
    spy.flag = &childClosed;
    w.child.installEventFilter(&spy);
    w.parent.close();
    EXPECT_TRUE(waitFor([&] { return childClosed; }, 2000));
    EXPECT_FALSE(w.child.isVisible());
}

TEST(ChildWindowFollower, LetsGoWhenDetached)
{
    Windows w;
    w.follower->detach();
    EXPECT_EQ(w.follower->parentWindow(), nullptr);
    const QPoint before = w.child.pos();
    w.parent.move(300, 300);
    w.parent.hide();
    waitFor([] { return false; }, 50);
    EXPECT_EQ(w.child.pos(), before);
    EXPECT_TRUE(w.child.isVisible());
}

TEST(RoundedWindowShape, CutsAnOpaqueWindowToItsCornersWithoutACompositor)
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    auto *shape = new RoundedWindowShape(&window, 16);
    window.resize(200, 100);
    ASSERT_FALSE(shape->isTranslucent()); // the offscreen platform has no compositor
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(window.mask().contains(QPoint(100, 50)));
    EXPECT_TRUE(window.mask().contains(QPoint(199, 50)));
    window.resize(300, 100);
    EXPECT_TRUE(window.mask().contains(QPoint(290, 50)));
    shape->setCornerRadius(0);
    EXPECT_TRUE(window.mask().isEmpty());
}
