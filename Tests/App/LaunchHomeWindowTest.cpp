#include "ControllerFixture.h"

// The unit tests have no tray: the home window is the way in, shown a moment after launch.
namespace {

class LaunchHomeWindowTest : public ControllerTest {
protected:
    // A launch of its own for each case (the fixture's launch is ended first).
    void relaunch()
    {
        delegate.reset();
        windows.homes.clear();
        windows.inspectors.clear();
        ControllerTest::SetUp();
    }
    bool homeShown() const
    {
        return std::any_of(windows.homes.begin(), windows.homes.end(),
                           [](FakeHome *home) { return home->window()->isVisible(); });
    }
};

} // namespace

TEST_F(LaunchHomeWindowTest, ComesUpOnlyWhenNothingIsOpenOrOnItsWay)
{
    // Nothing asked for: the home window comes up.
    ASSERT_TRUE(settle([&] { return delegate->didFinishInitialLaunch(); }));
    EXPECT_TRUE(settle([&] { return homeShown(); }));

    const QString picture =
        TestEnvironment::writeFile(TestEnvironment::home() + QStringLiteral("/launch/photo.png"), "fixture");
    // A press right after launch whose picture is open before the home window's moment, and one whose selection is
    // still being read then.
    for (const int readMs : {0, 900}) {
        SCOPED_TRACE(readMs);
        relaunch();
        select(picture, readMs);
        press();
        ASSERT_TRUE(settle([&] { return !windows.inspectors.isEmpty(); }));
        ASSERT_TRUE(settle([&] { return delegate->didFinishInitialLaunch(); }));
        pause(100);
        EXPECT_FALSE(homeShown());
        EXPECT_TRUE(windows.inspectors.first()->window()->isVisible());
    }
}
